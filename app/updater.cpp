/*
 * Checks for a newer version by fetching a plain text file over HTTP and comparing it exactly with
 * the running version's text. FetchPage waits in a local event loop until the reply finishes or
 * the transfer timeout passes, reports any failure through the dialogs and returns an empty
 * string. CheckVersion then says there is no update, or asks and opens the download page.
 */
#include "app/updater.h"

#include "app/dialogs.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace ferlin::app {

TUpdater::TUpdater(Dialogs& dialogs, int timeoutMs) : dialogs_(dialogs), timeoutMs_(timeoutMs) {}

QString TUpdater::FetchPage(const QString& host, const QString& path, int port) {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(host);
  url.setPort(port);
  // The path is given without its leading slash: "ver.txt" becomes "/ver.txt".
  url.setPath(QLatin1Char('/') + path);

  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs_);
  std::unique_ptr<QNetworkReply> reply(http_.get(request));
  QEventLoop wait;
  QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
  // The loop is entered only when the reply is still pending. A reply that finished before the
  // connect would never quit the loop.
  if (!reply->isFinished()) wait.exec(QEventLoop::ExcludeUserInputEvents);

  // Valid only when a server answered.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (reply->error() == QNetworkReply::NoError) return QString::fromUtf8(reply->readAll());

  // A server that answers tells its status line; a missing version file means the site
  // is being changed, every other failure that the user cannot reach it.
  QString error = reply->errorString();
  if (status.isValid()) {
    QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    // A 404 always reads "404 Not Found", whatever phrase the server sent.
    if (status.toInt() == 404) reason = QStringLiteral("Not Found");
    error = QString::number(status.toInt()) + QLatin1Char(' ') + reason;
  }
  if (status.isValid() && status.toInt() == 404) {
    dialogs_.Information(QStringLiteral("Server Down. Retry later. Error : %1").arg(error));
  } else {
    dialogs_.Information(QStringLiteral("You are Offline. Connect to internet and retry. Error : %1").arg(error));
  }
  return QString();
}

void TUpdater::CheckVersion(const QString& currentVersion, const QString& host, int port, const QUrl& downloadPage,
                            const QString& versionFilePath) {
  const QString body = FetchPage(host, versionFilePath, port);
  // An empty body ends the check silently. It is either a failure already reported or an empty
  // version file.
  if (body.isEmpty()) return;
  // Compared exactly: the version file holds nothing but the newest version's text.
  if (body == currentVersion) {
    dialogs_.Information(QStringLiteral("No updates found."));
    return;
  }
  if (dialogs_.Question(QStringLiteral("Update Found. Version :") + body + QLatin1Char('\r') +
                        QStringLiteral("Update Now ?"))) {
    dialogs_.OpenUrl(downloadPage);
  }
}

}  // namespace ferlin::app
