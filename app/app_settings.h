// Where the window program keeps its settings, and the web addresses it uses.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace ferlin::app {

inline constexpr char kSettingsFileName[] = "Ferlin_Settings.ini";

/// The settings file: "Ferlin_Settings.ini" beside the program when such a file exists
/// there (portable use), otherwise the one in the per-user configuration folder.
QString SettingsFilePath();

/// Opens the settings file in INI format.
std::unique_ptr<QSettings> OpenSettings();

/// The web addresses of the About window and the update check. Every one is a setting
/// (group "Web" of the settings file), host and port included, so a mirror or a test
/// server can stand in for the real site.
struct WebAddresses {
  QString UpdateHost = QStringLiteral("ferlin.example.org");  ///< update server
  int UpdatePort = 80;
  QString VersionFilePath = QStringLiteral("divx/Versions/FerlinVersion.html");
  QString DownloadPagePath = QStringLiteral("divx/SoftwareFerlin.html");
  QString OfficialSite = QStringLiteral("ferlin.example.org");  ///< host of the official site
  QString DivxMuxPage = QStringLiteral("https://ferlin.example.org/divx/divxmux.html");
  QString ForumThread = QStringLiteral("https://ferlin.example.org/forum/vantrel.html");
  QString DonatePage = QStringLiteral("https://ferlin.example.org/donate.html");
  int TimeoutMs = 30000;  ///< the update check gives up after this long

  /// The download page as the update question opens it.
  QString DownloadPageUrl() const;
};

/// Reads the addresses from group "Web" of `settings`; a missing key keeps its default.
/// Written back too, so a user finds every key in the file to edit.
WebAddresses ReadWebAddresses(QSettings& settings);
void WriteWebAddresses(QSettings& settings, const WebAddresses& web);

/// Reads a remembered flag the way the settings file has always written it: "TRUE",
/// "YES", "Y" are true and "FALSE", "NO", "N" false, in any case; anything else leaves
/// `fallback`.
bool ReadFlag(const QVariant& value, bool fallback);

}  // namespace ferlin::app
