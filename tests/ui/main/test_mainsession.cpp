/*
 * Tests the main window's log-on, user-change and company-change paths against a fake stock store
 * and scripted dialogs. Each test builds its own MainFixture. f.prepare seeds the FakeStockData
 * with records and faults before load runs, so those faults hit load's own connect; faults added
 * on f.store after load only hit later commands. Answers queued on f.windows are used in order by
 * the login, path and options dialogs. Afterwards the test compares the dialog log, the message
 * boxes, the store's call log and the window's panels.
 */
#include "mainfixture.h"

#include "stockdata/companybuilder.h"
#include "support/programsupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace replikat;
using namespace replikat::test;

// Registers the enum with the meta-type system, so QTest::addColumn<StoreErrorKind> and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(replikat::StoreErrorKind)

namespace {

// The raw refusal text the fake returns for a user-in-use fault.
const QString kInUse = QStringLiteral("Sage user MANAGER is already logged in (23)");
// The text the message box is expected to show for that kind: the raw refusal, a blank line, then
// an explanation joined by CRLF breaks.
const QString kExplained = QStringLiteral("Sage user MANAGER is already logged in (23)\r\n\r\n"
                                          "The Sage User Name that you use for this\r\n"
                                          "add-on must not be in use anywhere else\r\n"
                                          "and that includes the copy of Sage that\r\n"
                                          "is running on this computer.");

// Creates a company under the temporary directory and returns its path. Creation failure stops the
// run with the creator's error, so no test goes on against a missing company.
QString makeCompany(QTemporaryDir& dir, const QString& folder, const QString& name,
                    const QString& version = QStringLiteral("12")) {
    const QString path = dir.filePath(folder);
    QString error;
    if (!CreateCompany(path, name, 2, 2, version, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// The next `count` log-ons are refused. (A fault counts the calls made after it was added,
// and a call one fault refuses is not seen by the next.)
void failNextConnects(FakeStockData& s, int count) {
    // With count 2, load's connect and the next one are refused and the third succeeds;
    // otherRefusalShownAsIs counts those three calls.
    for (int i = 0; i < count; ++i)
        s.failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
}

} // namespace

// Slots ending in _data supply rows to the slot of the same name. No state passes between slots,
// since each one makes a fresh fixture.
class TestMainSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alreadyConnected();
    void refusedThenCancelled();
    void userInUseExplained();
    void otherRefusalShownAsIs();
    void companyThatCannotBeOpenedBeforeAnyLogin_data();
    void companyThatCannotBeOpenedBeforeAnyLogin();
    void loginUntilSuccess();
    void alternateUser_data();
    void alternateUser();
    void decimalPlaces_data();
    void decimalPlaces();

    void userNameCancelledAtOnce();
    void userNameWrongPasswordThenSuccess();
    void userNameRefusedTwiceShowsMessage();
    void userNameCancelAfterFailureReloads();
    void samePath();
    void anotherCompany();
    void anotherCompanyOptionsNotReady_data();
    void anotherCompanyOptionsNotReady();
    void pathCancelled();
    void readOnlyCompany();
};

void TestMainSession::alreadyConnected() {
    MainFixture f;
    frmMain& w = f.load();
    // Clearing the call log and putting a marker in the user panel lets the test prove a second
    // connect while connected reaches no store call, opens no dialog and leaves the panel alone.
    f.store->clearCalls();
    f.c().panel[2]->setText(QStringLiteral("UNCHANGED"));
    QVERIFY(w.ConnectToSage());
    QCOMPARE(f.store->calls().size(), 0);
    QVERIFY(f.windows.log.isEmpty());
    QCOMPARE(f.userPanel(), QStringLiteral("UNCHANGED"));
}

void TestMainSession::refusedThenCancelled() {
    MainFixture f;
    // Load's first connect is refused silently, and the queued cancel ends the login, so the list
    // stays empty.
    f.prepare = [](FakeStockData& s) {
        s.failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    };
    f.windows.queueLoginCancel();
    frmMain& w = f.load();
    QVERIFY(!f.session.SageConnected);
    QCOMPARE(f.windows.log, QStringList({"Login"})); // no message box at all
    QCOMPARE(f.userPanel(), QString());
    QCOMPARE(f.status(), QStringLiteral("Loaded 0 Products"));
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 0);
    // The earlier fault was used up by load's connect, so a new one is needed to refuse this call.
    f.store->failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    QVERIFY(!w.ConnectToSage()); // refused, and the unscripted login window is cancelled
    QCOMPARE(f.windows.log, QStringList({"Login", "Login"}));
}

void TestMainSession::userInUseExplained() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        // With repeat set, every connect is refused. Load's refusal is silent. The queued MANAGER
        // login is refused and reported with the explanation added, and the queued cancel then
        // ends the loop.
        FakeStockData::Fault fault;
        fault.op = QStringLiteral("Connect");
        fault.nth = 1;
        fault.repeat = true;
        fault.error = kInUse;
        fault.kind = StoreErrorKind::UserInUse;
        s.addFault(fault);
    };
    f.windows.queueLogin(QStringLiteral("MANAGER"), QString());
    f.windows.queueLoginCancel();
    f.load();
    QCOMPARE(f.windows.log, QStringList({"Login", "Message:Sage Login Failed", "Login"}));
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt, kExplained);
    QCOMPARE(f.windows.messages[0].title, QStringLiteral("Sage Login Failed"));
    QCOMPARE(f.windows.messages[0].style, int(StyleCritical));
    // The message box was given an owner window.
    QVERIFY(f.windows.messages[0].hadOwner);
    QVERIFY(!f.session.SageConnected);
}

void TestMainSession::otherRefusalShownAsIs() {
    MainFixture f;
    // The first refusal comes during load and is silent. The second follows "guess" and is shown
    // unchanged, because its kind adds no explanation. "right" then connects.
    f.prepare = [](FakeStockData& s) { failNextConnects(s, 2); };
    f.windows.queueLogin(QStringLiteral("MANAGER"), QStringLiteral("guess"));
    f.windows.queueLogin(QStringLiteral("MANAGER"), QStringLiteral("right"));
    f.load();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Invalid password"));
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.store->countOf(QStringLiteral("Connect")), 3);
}

// A log-on refused for the company itself (damaged, missing, out of reach) shows the reason
// at once: no login window, since no user name or password mends it. Refused credentials
// still ask.
void TestMainSession::companyThatCannotBeOpenedBeforeAnyLogin_data() {
    QTest::addColumn<StoreErrorKind>("kind");
    QTest::addColumn<QStringList>("windows");
    // For these kinds the message box is the only dialog, even though a login cancel is queued.
    const QStringList reasonFirst{"Message:Sage Login Failed"};
    QTest::newRow("damaged") << StoreErrorKind::Damaged << reasonFirst;
    QTest::newRow("missing") << StoreErrorKind::NotFound << reasonFirst;
    QTest::newRow("server out of reach") << StoreErrorKind::ConnectionLost << reasonFirst;
    QTest::newRow("wrong password") << StoreErrorKind::WrongCredentials << QStringList{"Login"};
    QTest::newRow("unknown kind") << StoreErrorKind::Other << QStringList{"Login"};
}

void TestMainSession::companyThatCannotBeOpenedBeforeAnyLogin() {
    QFETCH(StoreErrorKind, kind);
    QFETCH(QStringList, windows);
    const QString reason = QStringLiteral("The company in /x cannot be opened: it is damaged");
    MainFixture f;
    // Captured by reference; prepare runs inside load, while reason and kind are still alive.
    f.prepare = [&](FakeStockData& s) {
        s.failCall(QStringLiteral("Connect"), 1, reason, QString(), kind);
    };
    f.windows.queueLoginCancel();
    f.load();
    QVERIFY(!f.session.SageConnected);
    QCOMPARE(f.windows.log, windows);
    // Only the message-box rows have a prompt to check.
    if (windows.first().startsWith(QLatin1String("Message"))) {
        QCOMPARE(f.windows.messages[0].prompt, reason);
        QCOMPARE(f.windows.messages[0].style, int(StyleCritical));
    }
}

void TestMainSession::loginUntilSuccess() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    };
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("pw"));
    // The init-capture copies the old prepare before f.prepare is reassigned, so the new function
    // adds records on top of the fault without calling itself.
    f.prepare = [prev = f.prepare](FakeStockData& s) {
        prev(s);
        MainFixture::addPlainRecords(s, 2);
    };
    f.load();
    QVERIFY(f.session.SageConnected);
    QVERIFY(f.windows.messages.isEmpty()); // the first refusal is silent
    // The panel shows the user code in upper case: "clerk" becomes "CLERK".
    QCOMPARE(f.userPanel(), QStringLiteral("CLERK"));
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0001"));
    // The password is masked as *** in the call log; the last connect is the one that succeeded.
    QCOMPARE(f.store->callLog({"Connect"}).last(),
             QStringLiteral("Connect(%1, clerk, ***)").arg(f.session.SageDataPath));
}

void TestMainSession::alternateUser_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("alternate");
    QTest::addColumn<bool>("alternateRefused");
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QString>("panel");
    // Going by these rows: a user code beginning with "velor", in any case, connects first as the
    // stored alternate user if one is set. When the alternate is refused it retries with its own
    // code. Codes shorter than five letters and other users use their own code. The panel shows
    // the code in upper case.
    QTest::newRow("lower-case velor, alternate set")
        << "velor-shop"
        << "ALTUSER" << false << QStringList{"ALTUSER"} << "ALTUSER";
    QTest::newRow("upper-case VELOR, alternate set")
        << "VELOR2"
        << "altuser" << false << QStringList{"altuser"} << "ALTUSER";
    QTest::newRow("velor, no alternate") << "velorx"
                                         << "" << false << QStringList{"velorx"} << "VELORX";
    QTest::newRow("velor, alternate refused")
        << "Velor1"
        << "ALTUSER" << true << QStringList{"ALTUSER", "Velor1"} << "VELOR1";
    QTest::newRow("shorter than five letters")
        << "velo"
        << "ALTUSER" << false << QStringList{"velo"} << "VELO";
    QTest::newRow("other user") << "Manager"
                                << "ALTUSER" << false << QStringList{"Manager"} << "MANAGER";
}

void TestMainSession::alternateUser() {
    QFETCH(QString, user);
    QFETCH(QString, alternate);
    QFETCH(bool, alternateRefused);
    QFETCH(QStringList, logins);
    QFETCH(QString, panel);
    MainFixture f;
    // The user code and alternate are written to settings before load, which is where the connect
    // reads them.
    QVERIFY(f.settings->Write(QStringLiteral("UserCode"), user));
    if (!alternate.isEmpty())
        QVERIFY(f.settings->Write(QLatin1String(kAlternateUserKey), alternate));
    // Only the refused row adds a fault, and only the first connect fails, so the second try as
    // the user's own code succeeds.
    f.prepare = [&](FakeStockData& s) {
        if (alternateRefused)
            s.failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid user"));
    };
    f.load();
    QStringList users;
    // The user is the second argument of each recorded Connect.
    for (const auto& call : f.store->callsOf(QStringLiteral("Connect")))
        users << call.args.value(1);
    QCOMPARE(users, logins);
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.userPanel(), panel);
    QCOMPARE(f.session.SageUserCode.toUpper(), panel);
    // None of these rows opens a login dialog, including the refused one, which recovers without
    // asking.
    QVERIFY(f.windows.log.isEmpty());
}

void TestMainSession::decimalPlaces_data() {
    QTest::addColumn<QString>("qtyDp");
    QTest::addColumn<QString>("unitDp");
    QTest::addColumn<int>("qty");
    QTest::addColumn<int>("unit");
    // Setup texts are read as numbers and rounded: "1.6" gives 2, "2.4" gives 2. Text that is not
    // a number gives 0. Results are held in 0..15, so "40" gives 15 and "-3" gives 0.
    QTest::newRow("2 and 3") << "2"
                             << "3" << 2 << 3;
    QTest::newRow("rounded") << "1.6"
                             << "2.4" << 2 << 2;
    QTest::newRow("none") << "0"
                          << "0" << 0 << 0;
    QTest::newRow("not a number reads as 0") << "abc"
                                             << "" << 0 << 0;
    QTest::newRow("beyond what texts show") << "40"
                                            << "-3" << 15 << 0;
}

void TestMainSession::decimalPlaces() {
    QFETCH(QString, qtyDp);
    QFETCH(QString, unitDp);
    QFETCH(int, qty);
    QFETCH(int, unit);
    MainFixture f;
    frmMain& w = f.create();
    // prepare is set after create and before the direct Form_Load call, so these setup fields are
    // the ones that load sees.
    f.prepare = [&](FakeStockData& s) {
        s.setSetupField(QStringLiteral("STOCK_QTYDP"), qtyDp);
        s.setSetupField(QStringLiteral("STOCK_UNITDP"), unitDp);
    };
    w.Form_Load();
    QCOMPARE(w.QtyDecimals(), qty);
    QCOMPARE(w.UnitDecimals(), unit);
}

// ---- User Name ----

void TestMainSession::userNameCancelledAtOnce() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    // With the call log cleared, a zero count shows that cancelling the User command's first
    // dialog disconnects nothing.
    f.store->clearCalls();
    f.windows.queueLoginCancel();
    w.mnuUser_Click();
    QCOMPARE(f.store->calls().size(), 0);
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 3);
    QCOMPARE(f.userPanel(), QStringLiteral("MANAGER"));
    QVERIFY(!f.session.Busy);
}

void TestMainSession::userNameWrongPasswordThenSuccess() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    f.store->clearCalls();
    f.store->failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    bool busyInLogin = false;
    // A custom login step: it records Busy while the dialog is open, then answers with a wrong
    // password.
    f.windows.logins.enqueue([&] {
        busyInLogin = f.session.Busy;
        f.session.SageUserCode = QStringLiteral("clerk");
        f.session.SagePassword = QStringLiteral("wrong");
        f.session.LoginCancelled = false;
    });
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("right"));
    w.mnuUser_Click();
    QVERIFY(busyInLogin);
    QCOMPARE(f.windows.log, QStringList({"Login", "Login"}));
    QVERIFY(f.windows.messages.isEmpty()); // the refused first attempt is silent
    // One Disconnect, then two connects as clerk, and no StartStockScan, because the session was
    // connected both before and after.
    QCOMPARE(f.store->callLog({"Disconnect", "Connect", "StartStockScan"}),
             QStringList({"Disconnect()",
                          QStringLiteral("Connect(%1, clerk, ***)").arg(f.session.SageDataPath),
                          QStringLiteral("Connect(%1, clerk, ***)").arg(f.session.SageDataPath)}));
    // Connected before and after: the list is not reloaded.
    QCOMPARE(f.userPanel(), QStringLiteral("CLERK"));
    // Busy is cleared again once the command ends.
    QVERIFY(!f.session.Busy);
}

void TestMainSession::userNameRefusedTwiceShowsMessage() {
    MainFixture f;
    frmMain& w = f.load();
    // Added after load, so these faults refuse the command's connects, not load's.
    failNextConnects(*f.store, 2);
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("wrong"));
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("wrong again"));
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("right"));
    w.mnuUser_Click();
    // The first refusal is silent. The second is reported before the third dialog, whose answer
    // connects.
    QCOMPARE(f.windows.log, QStringList({"Login", "Login", "Message:Sage Login Failed", "Login"}));
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Invalid password"));
    QCOMPARE(f.windows.messages[0].style, int(StyleCritical));
    QVERIFY(f.session.SageConnected);
}

void TestMainSession::userNameCancelAfterFailureReloads() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 3);
    FakeStockData::Fault fault;
    fault.op = QStringLiteral("Connect");
    fault.nth = 1;
    // Every connect from here on is refused.
    fault.repeat = true;
    fault.error = QStringLiteral("Invalid password");
    f.store->addFault(fault);
    f.windows.queueLogin(QStringLiteral("clerk"), QStringLiteral("wrong"));
    // ConnectToSage's own login window is cancelled; the command reports the failure and
    // asks again; the user cancels there too.
    f.windows.queueLoginCancel();
    // The second cancel answers the command's renewed prompt.
    f.windows.queueLoginCancel();
    w.mnuUser_Click();
    QCOMPARE(f.windows.log, QStringList({"Login", "Login", "Message:Sage Login Failed", "Login"}));
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Invalid password"));
    // The old session is gone, so the list is reloaded and finds no session.
    QVERIFY(!f.session.SageConnected);
    // The reload after the failed change finds no session: 0 rows and a 0-product status.
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 0);
    QCOMPARE(f.status(), QStringLiteral("Loaded 0 Products"));
    QCOMPARE(f.userPanel(), QString());
    QVERIFY(!f.session.Busy);
}

// ---- Sage Path ----

void TestMainSession::samePath() {
    MainFixture f;
    f.session.SageDataPath =
        makeCompany(f.dir, QStringLiteral("first"), QStringLiteral("First Ltd"));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    QCOMPARE(f.c().lblCompany->text(), QStringLiteral("First Ltd"));
    f.store->clearCalls();
    bool busyInPath = false;
    // The same path with extra spaces around it. The command treats it as unchanged, so no
    // Disconnect and no reload happen.
    const QString same = QStringLiteral("  ") + f.session.SageDataPath + QStringLiteral(" ");
    // The custom path step records Busy while the path dialog is open.
    f.windows.paths.enqueue([&] {
        busyInPath = f.session.Busy;
        f.session.SageDataPath = same;
    });
    w.mnuPath_Click();
    QVERIFY(busyInPath);
    QCOMPARE(f.store->calls().size(), 0); // no Disconnect, no reload
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.c().lblCompany->text(), QStringLiteral("First Ltd"));
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 3);
    QVERIFY(!f.session.Busy);
}

void TestMainSession::anotherCompany() {
    MainFixture f;
    f.session.SageDataPath =
        makeCompany(f.dir, QStringLiteral("first"), QStringLiteral("First Ltd"));
    // The second company is created at version "11", so the switch can be seen in the session's
    // version and its BOM limit.
    const QString second = makeCompany(f.dir, QStringLiteral("second"),
                                       QStringLiteral("Second Ltd"), QStringLiteral("11"));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    f.store->clearCalls();
    QString companyAtConnect;
    f.windows.queuePath(second);
    w.mnuPath_Click();
    QCOMPARE(f.store->callLog({"Disconnect", "Connect", "StartStockScan"}),
             QStringList({"Disconnect()", QStringLiteral("Connect(%1, Manager, )").arg(second),
                          "StartStockScan(, )"}));
    QCOMPARE(f.c().lblCompany->text(), QStringLiteral("Second Ltd"));
    QCOMPARE(f.session.SageDataVersion, QStringLiteral("11"));
    // For version "11" the limit is 10 components.
    QCOMPARE(f.session.maxBomComponents(), 10);
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0001"));
    // The options were valid, so no ownerless options dialog was opened.
    QVERIFY(!f.windows.log.contains(QStringLiteral("Options(no owner)")));
    QVERIFY(!f.session.Busy);
}

void TestMainSession::anotherCompanyOptionsNotReady_data() {
    QTest::addColumn<bool>("fixedInWindow");
    QTest::newRow("set up in the options window") << true;
    QTest::newRow("still not set up") << false;
}

void TestMainSession::anotherCompanyOptionsNotReady() {
    QFETCH(bool, fixedInWindow);
    MainFixture f;
    const QString second =
        makeCompany(f.dir, QStringLiteral("second"), QStringLiteral("Second Ltd"));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    DuplicationOptions none = f.settings->LoadOptions();
    // An empty suffix delimiter makes the saved options not ready, so the path change opens the
    // options dialog without an owner.
    none.suffixDelimiter.clear();
    QVERIFY(f.settings->SaveOptions(none));
    f.windows.queuePath(second);
    f.windows.options.enqueue([&] {
        if (fixedInWindow)
            f.settings->SaveOptions(DuplicationOptions::defaults());
    });
    w.mnuPath_Click();
    QCOMPARE(f.windows.log.mid(0, 2), QStringList({"Path", "Options(no owner)"}));
    if (fixedInWindow) {
        QCOMPARE(f.programEnds, 0);
        QVERIFY(f.session.SageConnected);
        QCOMPARE(w.options().suffixDelimiter, QStringLiteral("-"));
        QCOMPARE(f.c().lviMain->topLevelItemCount(), 3);
    } else {
        // The options stay unready, so the program is ended once.
        QCOMPARE(f.programEnds, 1);
        // The company's session is not left open behind the ended program.
        QVERIFY(!f.session.SageConnected);
        // The store is released, and no second connect follows the one made by load.
        QCOMPARE(f.storesReleased, 1);
        QCOMPARE(f.store->countOf(QStringLiteral("Connect")), 1);
    }
}

void TestMainSession::pathCancelled() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    f.store->clearCalls();
    // The fake cancels when nothing is queued, so only the Path dialog opens and the store gets no
    // call.
    w.mnuPath_Click(); // nothing queued: Cancel
    QCOMPARE(f.store->calls().size(), 0);
    QCOMPARE(f.windows.log, QStringList({"Path"}));
    QVERIFY(!f.session.Busy);
}

void TestMainSession::readOnlyCompany() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.create();
    QStringList asked;
    // The read-only check is installed before load, which calls it once with the company path.
    // Returning true marks the company read-only.
    w.setReadOnlyCheck([&asked](const QString& path) {
        asked << path;
        return true;
    });
    f.load();
    QCOMPARE(asked, QStringList{f.session.SageDataPath});
    // Shown where it can be seen: on the progress bar, which covers panel 1.
    QVERIFY(f.c().ProgressBar->isTextVisible());
    QCOMPARE(f.c().ProgressBar->text(), QStringLiteral("Read-only"));
    QVERIFY(f.c().panel[0]->text().isEmpty());
    QVERIFY(!w.SelectedCode().isEmpty());
    // While read-only, New still answers a click: it shows a "Duplicating Product" message and
    // adds no stock.
    QVERIFY(f.c().cmdNew->isEnabled()); // products can still be viewed; New explains
    QTest::mouseClick(f.c().cmdNew, Qt::LeftButton);
    QCOMPARE(f.windows.messages.size(), 1);
    QVERIFY(f.windows.messages[0].prompt.contains(QStringLiteral("read-only")));
    QCOMPARE(f.windows.messages[0].title, QStringLiteral("Duplicating Product"));
    QCOMPARE(f.c().cmdNew->text(), QStringLiteral("New"));
    QVERIFY(!w.ProductEditable());
    QVERIFY(f.store->callsOf(QStringLiteral("AddStock")).isEmpty());
    // Closing the session hides the progress-bar text and clears the read-only state.
    w.CloseSession();
    QVERIFY(!f.c().ProgressBar->isTextVisible());
    QVERIFY(!w.CompanyReadOnly());
}

QTEST_MAIN(TestMainSession)
#include "test_mainsession.moc"
