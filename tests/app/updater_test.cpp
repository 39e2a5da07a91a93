// The update check against a small HTTP server on 127.0.0.1 that each test starts itself.
#include "app/about_window.h"
#include "app/updater.h"
#include "app_test_support.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace ferlin::app {
namespace {

using test::FakeDialogs;

// Answers every request with one fixed status and body, and remembers the request lines.
class VersionServer {
 public:
  // Accepts each pending connection and collects what it sends until the blank line that ends the
  // HTTP header. It then records only the request line, answers once with the fixed status and a
  // Content-Length matching the body, and hangs up. Each socket deletes itself once disconnected.
  // Listening without a port lets the system choose a free one, which Port() reports.
  VersionServer(QByteArray status, QByteArray body) : status_(std::move(status)), body_(std::move(body)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // Data may arrive in pieces, so nothing is answered before the closing \r\n\r\n of the
          // header is in the buffer.
          if (!request_.contains("\r\n\r\n")) return;
          requests_ << request_.left(request_.indexOf("\r\n"));
          request_.clear();
          // Connection: close plus the disconnect lets the client find the end of the answer, so
          // each connection carries a single request.
          socket->write("HTTP/1.1 " + status_ + "\r\nContent-Type: text/html\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
  }
  int Port() const { return server_.serverPort(); }
  const QList<QByteArray>& Requests() const { return requests_; }

 private:
  QTcpServer server_;
  QByteArray status_;
  QByteArray body_;
  QByteArray request_;
  QList<QByteArray> requests_;
};

// A port on which nothing listens: taken from a server that is closed again.
int ClosedPort() {
  // Binding without a port makes the system hand out a free one. Closing the server straight away
  // leaves that port with no listener, so a connection to it is refused.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  const int port = probe.serverPort();
  probe.close();
  return port;
}

const QUrl kDownload(QStringLiteral("http://127.0.0.1/divx/SoftwareFerlin.html"));
// Given without a leading slash; the request line checked below shows that the updater puts one in
// front.
const QString kVersionPath = QStringLiteral("divx/Versions/FerlinVersion.html");

TEST(UpdaterTest, AnswersEveryVersionFile) {
  struct Case {
    const char* label;
    QByteArray status;
    QByteArray body;
    QStringList messages;
    QStringList questions;
  };
  // Each row is one server answer and the dialogs it must cause. The version text is compared
  // exactly with the running 1.9, so "1.9\r\n" counts as new and is quoted raw in the question. An
  // empty body raises nothing. Any 404 is reported with the standard reason phrase, whatever
  // wording the server used, and a 500 is reported as being offline.
  const Case cases[] = {
      {"same version", "200 OK", "1.9", {"No updates found."}, {}},
      {"newer version", "200 OK", "2.0", {}, {"Update Found. Version :2.0\rUpdate Now ?"}},
      {"same version with a line end", "200 OK", "1.9\r\n", {}, {"Update Found. Version :1.9\r\n\rUpdate Now ?"}},
      {"empty file", "200 OK", "", {}, {}},
      {"missing file", "404 Not Found", "<html>gone</html>", {"Server Down. Retry later. Error : 404 Not Found"}, {}},
      {"missing file, other wording", "404 File not found", "", {"Server Down. Retry later. Error : 404 Not Found"}, {}},
      {"server failure", "500 Internal Server Error", "",
       {"You are Offline. Connect to internet and retry. Error : 500 Internal Server Error"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh server for each row, so Requests() holds only this row's traffic.
    VersionServer server(c.status, c.body);
    FakeDialogs dialogs;
    // FakeDialogs has no queued answers here, so the newer-version questions are answered No.
    TUpdater updater(dialogs, 10000);
    updater.CheckVersion(QStringLiteral("1.9"), QStringLiteral("127.0.0.1"), server.Port(), kDownload, kVersionPath);
    EXPECT_EQ(dialogs.messages, c.messages);
    EXPECT_EQ(dialogs.questions, c.questions);
    EXPECT_TRUE(dialogs.opened.isEmpty()) << "answering No opens nothing";
    // Every row, failures included, expects exactly one GET for the version path.
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0], QByteArray("GET /divx/Versions/FerlinVersion.html HTTP/1.1"));
  }
}

TEST(UpdaterTest, YesOpensTheDownloadPage) {
  VersionServer server("200 OK", "2.1");
  FakeDialogs dialogs;
  // Queues a Yes for the question raised by 2.1, which is newer than 1.9. The updater then opens
  // the download address exactly as it was passed in.
  dialogs.answers.push_back(true);
  TUpdater updater(dialogs, 10000);
  updater.CheckVersion(QStringLiteral("1.9"), QStringLiteral("127.0.0.1"), server.Port(), kDownload, kVersionPath);
  EXPECT_EQ(dialogs.opened, QList<QUrl>{kDownload});
}

TEST(UpdaterTest, NoServerMeansOffline) {
  FakeDialogs dialogs;
  TUpdater updater(dialogs, 10000);
  // FetchPage is called directly. With the connection refused, it returns an empty page and
  // reports once through the dialogs.
  EXPECT_TRUE(updater.FetchPage(QStringLiteral("127.0.0.1"), kVersionPath, ClosedPort()).isEmpty());
  ASSERT_EQ(dialogs.messages.size(), 1);
  const QString prefix = QStringLiteral("You are Offline. Connect to internet and retry. Error : ");
  EXPECT_TRUE(dialogs.messages[0].startsWith(prefix)) << dialogs.messages[0].toStdString();
  EXPECT_GT(dialogs.messages[0].size(), prefix.size()) << "the client's error text follows";
}

TEST(UpdaterTest, SilentServerTimesOut) {
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  FakeDialogs dialogs;
  // A wait of 300 instead of 10000 keeps the test short. Since the server never answers, FetchPage
  // must give up on its own and report being offline.
  TUpdater updater(dialogs, 300);
  EXPECT_TRUE(updater.FetchPage(QStringLiteral("127.0.0.1"), kVersionPath, silent.serverPort()).isEmpty());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("You are Offline.")));
}

TEST(AboutWindowTest, ShowsItsTextsAndChecksTheConfiguredServer) {
  // The server answers 1.9, the version the window shows, so clicking the check button ends in "No
  // updates found."
  VersionServer server("200 OK", "1.9");
  WebAddresses web;
  web.UpdateHost = QStringLiteral("127.0.0.1");
  web.UpdatePort = server.Port();
  web.OfficialSite = QStringLiteral("ferlin.test");
  FakeDialogs dialogs;
  TForm2 about(dialogs, web);
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.size(), QSize(314, 439));
  EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(about.LabelVersion->text(), QStringLiteral("1.9"));
  EXPECT_EQ(about.Label3->text(), QStringLiteral("Current version :"));
  EXPECT_EQ(about.Label4->text(), QStringLiteral("Ferlin Uses :"));
  EXPECT_EQ(about.Label6->text(), QStringLiteral("DivXMux"));
  EXPECT_EQ(about.Label5->text(), QStringLiteral("Vantrel"));
  EXPECT_EQ(about.ButtonVisitOfficialSite->text(), QStringLiteral("Visit the official site ferlin.test"));
  EXPECT_EQ(about.ButtonCheckVersion->text(), QStringLiteral("Check for new version"));
  EXPECT_TRUE(about.Label1->text().startsWith(QStringLiteral("Ferlin is an freeware tool")));
  const QStringList memo = about.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(memo.size(), 9);
  EXPECT_EQ(memo[0], QStringLiteral("Usage : "));
  EXPECT_EQ(memo[3], QStringLiteral("width of every textual subtitle in order to fit it on the video "));
  EXPECT_EQ(memo[8], QStringLiteral("The convertion takes only 5min !!!"));
  EXPECT_TRUE(about.Memo1->isReadOnly());

  about.ButtonCheckVersion->click();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("No updates found.")});
  // The button is usable again once the check has finished.
  EXPECT_TRUE(about.ButtonCheckVersion->isEnabled());

  about.ButtonVisitOfficialSite->click();
  about.Label6Click();
  about.ImageDonateClick();
  // DivxMuxPage and DonatePage were left unset, so these two links open the defaults of
  // WebAddresses.
  ASSERT_EQ(dialogs.opened.size(), 3);
  EXPECT_EQ(dialogs.opened[0], QUrl(QStringLiteral("http://ferlin.test")));
  EXPECT_EQ(dialogs.opened[1], QUrl(web.DivxMuxPage));
  EXPECT_EQ(dialogs.opened[2], QUrl(web.DonatePage));
}

TEST(AboutWindowTest, AddressesComeFromTheSettings) {
  QTemporaryDir dir;
  // UpdatePort2 is not a key the reader uses, and TimeoutMs=5 is rejected, as the expectations
  // below show.
  const QString ini = test::WriteFile(QDir(dir.path()), QStringLiteral("s.ini"),
                                      "[Web]\nUpdateHost=mirror.test\nUpdatePort=8080\nUpdatePort2=x\n"
                                      "DonatePage=https://pay.test/give\nTimeoutMs=5\n");
  QSettings settings(ini, QSettings::IniFormat);
  const WebAddresses web = ReadWebAddresses(settings);
  EXPECT_EQ(web.UpdateHost, QStringLiteral("mirror.test"));
  EXPECT_EQ(web.UpdatePort, 8080);
  EXPECT_EQ(web.DonatePage, QStringLiteral("https://pay.test/give"));
  EXPECT_EQ(web.TimeoutMs, WebAddresses().TimeoutMs) << "an unusable timeout keeps the default";
  // The download address joins the configured host and port with the fixed page path.
  // VersionFilePath is absent from the file and keeps its default.
  EXPECT_EQ(web.DownloadPageUrl(), QStringLiteral("http://mirror.test:8080/divx/SoftwareFerlin.html"));
  EXPECT_EQ(web.VersionFilePath, QStringLiteral("divx/Versions/FerlinVersion.html"));
}

}  // namespace
}  // namespace ferlin::app
