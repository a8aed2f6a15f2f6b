// The about, please-wait and news-feed windows.
#include "windowtestsupport.h"

#include "ui/windows/frmabout.h"
#include "ui/windows/frmgetrss.h"
#include "ui/windows/frmpleasewait.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace replikat;
using namespace replikat::test;

namespace {

// Answers every request with one fixed HTTP response, so the feed check runs without the
// internet.
class FeedServer : public QObject {
public:
    // Listens on a free localhost port chosen by the system; every accepted socket gets its own
    // readyRead handler that answers the request.
    explicit FeedServer(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A read whose data lacks the blank line that ends HTTP headers is dropped without
                // a reply; only the read that holds it triggers the response.
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // Counts answered requests, so a test can prove that no fetch reached the server.
                ++requests;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n"
                              "Content-Length: " +
                              QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                // The connection is closed right after the one response, so each socket serves a
                // single request.
                socket->disconnectFromHost();
            });
        });
    }
    // The port is only known after listen, so the address is built on demand from serverPort.
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(server_.serverPort());
    }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_;
};

// Builds a two-item feed: the first item takes the given title and the second always names version
// 0.1. With a newer first title, a result of 99.1.2 shows the older entry did not win.
QByteArray Feed(const char* title) {
    return QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>"
                      "<item><title>") +
           title + "</title></item><item><title>Replikat 0.1</title></item></channel></rss>";
}

// Stores each value passed to the exit hook, in order, so a test can check both the result and how
// many times the hook fired. The hook captures this, so the recorder must outlive the check.
struct ExitRecorder {
    QList<bool> calls;
    FrmGetRss::ExitHook hook() {
        return [this](bool available) { calls.append(available); };
    }
};

} // namespace

class TestOtherWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void about();
    void aboutEulaButton();
    void pleaseWait();
    void newsCheckWithoutFeed();
    void newsCheckWithNoInternet();
    void newsCheckRefusesOtherSchemes_data();
    void newsCheckRefusesOtherSchemes();
    void newsCheckFindsNewerVersion();
    void newsCheckSameVersion();
    void newsCheckClosedWhileReading();
};

// Checks the names and texts the about window shows, then shows that Exit hides it without setting
// CloseAfterAbout.
void TestOtherWindows::about() {
    WindowFixture f;
    FrmAbout w(f.session, *f.settings);
    QCOMPARE(w.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(w.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Replikat"));
    QCOMPARE(w.findChild<QLabel*>("lblVersion")->text(),
             QStringLiteral("Version: " REPLIKAT_VERSION));
    auto* eula = w.findChild<QPushButton*>("cmdEula");
    QCOMPARE(eula->text(), QStringLiteral("EULA"));
    QCOMPARE(eula->toolTip(),
             QStringLiteral("Click this button to view the End User Licence Agreement (EULA)"));
    auto* ok = w.findChild<QPushButton*>("cmdOK");
    QCOMPARE(ok->text(), QStringLiteral("Exit"));
    QCOMPARE(ok->toolTip(), QStringLiteral("Click this button to close the About dialog"));
    QVERIFY(w.findChild<QLabel*>("lblSettings")->text().contains("settings.ini"));
    w.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(!f.session.CloseAfterAbout);
}

void TestOtherWindows::aboutEulaButton() {
    WindowFixture f;
    FrmAbout w(f.session, *f.settings);
    QWidget* owner = nullptr;
    int shown = 0;
    // Replaces the EULA display with a recorder, so the click can be checked without opening
    // another window.
    w.setShowEula([&](QWidget* o) {
        owner = o;
        ++shown;
    });
    QTest::mouseClick(w.findChild<QPushButton*>("cmdEula"), Qt::LeftButton);
    QCOMPARE(shown, 1);
    QCOMPARE(owner, &w);
}

// The blink timer runs only while the window is visible, and each tick swaps the label between its
// text and empty.
void TestOtherWindows::pleaseWait() {
    FrmPleaseWait w;
    QCOMPARE(w.objectName(), QStringLiteral("frmPleaseWait"));
    QCOMPARE(w.lblText()->objectName(), QStringLiteral("lblText"));
    QCOMPARE(w.lblText()->text(), QStringLiteral(">> Please Wait <<"));
    QCOMPARE(w.Timer1()->objectName(), QStringLiteral("Timer1"));
    QVERIFY(!w.Timer1()->isActive());
    w.show();
    QVERIFY(w.Timer1()->isActive());
    // Three ticks give empty, text, empty; hiding then stops the timer and puts the text back
    // anyway.
    w.Timer1_Timer();
    QCOMPARE(w.lblText()->text(), QString());
    w.Timer1_Timer();
    QCOMPARE(w.lblText()->text(), QStringLiteral(">> Please Wait <<"));
    w.Timer1_Timer();
    w.hide();
    QVERIFY(!w.Timer1()->isActive());
    QCOMPARE(w.lblText()->text(), QStringLiteral(">> Please Wait <<"));
}

// With no NewsFeed setting, StartCheck reports false at once, inside the call, and no check stays
// running.
void TestOtherWindows::newsCheckWithoutFeed() {
    WindowFixture f;
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    QCOMPARE(exits.calls, QList<bool>{false});
    QVERIFY(!w.Checking());
    QVERIFY(f.session.NewVersionText.isEmpty());
}

void TestOtherWindows::newsCheckWithNoInternet() {
    WindowFixture f;
    FeedServer server(Feed("Replikat 99.0"));
    QVERIFY(f.settings->Write("NewsFeed", server.url()));
    // The global NoInternet flag must stop the check before any connection, even though a working
    // feed is configured.
    QVERIFY(f.settings->WriteGlobal("NoInternet", "1"));
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    QCOMPARE(exits.calls, QList<bool>{false});
    // Waits long enough for a stray request to arrive, so a request count of zero means something.
    QTest::qWait(50);
    QCOMPARE(server.requests, 0);
}

void TestOtherWindows::newsCheckRefusesOtherSchemes_data() {
    // Rows cover a local file, a non-HTTP scheme, an HTTP address with no host and text that is
    // not a URL.
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://example.org/feed";
    QTest::newRow("no host") << "http:///feed";
    QTest::newRow("not a url") << "::::";
}

void TestOtherWindows::newsCheckRefusesOtherSchemes() {
    QFETCH(QString, address);
    WindowFixture f;
    QVERIFY(f.settings->Write("NewsFeed", address));
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    // Each address is refused inside StartCheck, so the hook has already fired when the call
    // returns.
    QCOMPARE(exits.calls, QList<bool>{false});
    QVERIFY(!w.Checking());
}

void TestOtherWindows::newsCheckFindsNewerVersion() {
    WindowFixture f;
    FeedServer server(Feed("Replikat 99.1.2 released"));
    QVERIFY(f.settings->Write("NewsFeed", server.url()));
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    QVERIFY(w.Checking());
    // The result arrives through the event loop, so QTRY_COMPARE keeps processing events until the
    // hook fires with true.
    QTRY_COMPARE(exits.calls, QList<bool>{true});
    // The version is cut out of the title, so "Replikat 99.1.2 released" yields 99.1.2.
    QCOMPARE(f.session.NewVersionText, QStringLiteral("99.1.2"));
    QCOMPARE(f.settings->Read("NewRssVer"), QStringLiteral("99.1.2"));
    QCOMPARE(f.settings->Read("LastVerCheck").size(), 10);
    QVERIFY(w.StatusText().contains("99.1.2"));
}

void TestOtherWindows::newsCheckSameVersion() {
    WindowFixture f;
    FeedServer server(Feed("Replikat " REPLIKAT_VERSION));
    QVERIFY(f.settings->Write("NewsFeed", server.url()));
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    // A feed naming the running version ends with false and leaves NewVersionText empty.
    QTRY_COMPARE(exits.calls, QList<bool>{false});
    QVERIFY(f.session.NewVersionText.isEmpty());
}

void TestOtherWindows::newsCheckClosedWhileReading() {
    WindowFixture f;
    // A server that accepts and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(f.settings->Write("NewsFeed",
                              QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    FrmGetRss w(f.session, *f.settings);
    ExitRecorder exits;
    w.StartCheck(exits.hook());
    w.show();
    QTest::qWait(20);
    QVERIFY(exits.calls.isEmpty());
    // Exit must end the pending check and report false at once.
    w.cmdExit_Click();
    QCOMPARE(exits.calls, QList<bool>{false});
    // The second wait gives the abandoned request time to report as well, which would add a second
    // call.
    QTest::qWait(20);
    QCOMPARE(exits.calls.size(), 1); // never twice
}

QTEST_MAIN(TestOtherWindows)
#include "test_frmabout.moc"
