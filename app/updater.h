// The update check: one HTTP GET of the version file on the update server, compared as
// text with the running version.
#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace ferlin::app {

class Dialogs;

class TUpdater {
 public:
  /// `timeoutMs` bounds one request; every answer and failure goes to `dialogs`.
  TUpdater(Dialogs& dialogs, int timeoutMs);

  /// GETs "http://" + host + ":" + port + "/" + path and returns the body as text. On
  /// failure shows "Server Down. Retry later. Error : %s" when the server answered 404,
  /// "You are Offline. Connect to internet and retry. Error : %s" for every other
  /// failure, and returns an empty text. Waits for the answer while the window keeps
  /// repainting.
  QString FetchPage(const QString& host, const QString& path, int port);

  /// Fetches the version file and tells the user: nothing for an empty file, "No updates
  /// found." when it equals `currentVersion` exactly, otherwise the update question,
  /// which opens `downloadPage` on Yes.
  void CheckVersion(const QString& currentVersion, const QString& host, int port, const QUrl& downloadPage,
                    const QString& versionFilePath);

 private:
  Dialogs& dialogs_;
  int timeoutMs_;
  QNetworkAccessManager http_;
};

}  // namespace ferlin::app
