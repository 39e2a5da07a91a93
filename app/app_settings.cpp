/*
 * Locates and opens the INI settings file and converts the Web group to and from a WebAddresses
 * value. Each default is kept whenever a stored value is empty, malformed or out of range.
 * ReadFlag interprets the yes/no words the file holds for checkboxes.
 */
#include "app/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ferlin::app {

QString SettingsFilePath() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kSettingsFileName);
  // Only an existing regular file beside the program wins; a folder of that name does not.
  if (QFileInfo(beside).isFile()) return beside;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return QDir(folder).filePath(kSettingsFileName);
}

std::unique_ptr<QSettings> OpenSettings() {
  return std::make_unique<QSettings>(SettingsFilePath(), QSettings::IniFormat);
}

QString WebAddresses::DownloadPageUrl() const {
  return QStringLiteral("http://%1:%2/%3").arg(UpdateHost).arg(UpdatePort).arg(DownloadPagePath);
}

WebAddresses ReadWebAddresses(QSettings& settings) {
  WebAddresses web;
  settings.beginGroup(QStringLiteral("Web"));
  auto text = [&](const char* key, QString& field) {
    const QString value = settings.value(QLatin1String(key)).toString().trimmed();
    // Values are trimmed first, so a key holding only spaces also keeps the default.
    if (!value.isEmpty()) field = value;
  };
  auto number = [&](const char* key, int& field, int low, int high) {
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    // A value that is not an integer or lies outside [low, high] is ignored. For example,
    // TimeoutMs 50 leaves 30000 and UpdatePort 0 leaves 80.
    if (ok && value >= low && value <= high) field = value;
  };
  text("UpdateHost", web.UpdateHost);
  number("UpdatePort", web.UpdatePort, 1, 65535);
  text("VersionFilePath", web.VersionFilePath);
  text("DownloadPagePath", web.DownloadPagePath);
  text("OfficialSite", web.OfficialSite);
  text("DivxMuxPage", web.DivxMuxPage);
  text("ForumThread", web.ForumThread);
  text("DonatePage", web.DonatePage);
  number("TimeoutMs", web.TimeoutMs, 100, 600000);
  settings.endGroup();
  return web;
}

// Writes every field, defaults included, into the same Web group the reader uses.
void WriteWebAddresses(QSettings& settings, const WebAddresses& web) {
  settings.beginGroup(QStringLiteral("Web"));
  settings.setValue(QStringLiteral("UpdateHost"), web.UpdateHost);
  settings.setValue(QStringLiteral("UpdatePort"), web.UpdatePort);
  settings.setValue(QStringLiteral("VersionFilePath"), web.VersionFilePath);
  settings.setValue(QStringLiteral("DownloadPagePath"), web.DownloadPagePath);
  settings.setValue(QStringLiteral("OfficialSite"), web.OfficialSite);
  settings.setValue(QStringLiteral("DivxMuxPage"), web.DivxMuxPage);
  settings.setValue(QStringLiteral("ForumThread"), web.ForumThread);
  settings.setValue(QStringLiteral("DonatePage"), web.DonatePage);
  settings.setValue(QStringLiteral("TimeoutMs"), web.TimeoutMs);
  settings.endGroup();
}

bool ReadFlag(const QVariant& value, bool fallback) {
  // The text is trimmed and upper-cased first, so " yes " reads as true, while "1" or an empty
  // value returns fallback.
  const QString text = value.toString().trimmed().toUpper();
  if (text == QLatin1String("TRUE") || text == QLatin1String("YES") || text == QLatin1String("Y")) return true;
  if (text == QLatin1String("FALSE") || text == QLatin1String("NO") || text == QLatin1String("N")) return false;
  return fallback;
}

}  // namespace ferlin::app
