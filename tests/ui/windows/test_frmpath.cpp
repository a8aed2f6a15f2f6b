#include "windowtestsupport.h"

#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/datapath.h"
#include "ui/seam/windowseam.h"
#include "ui/windows/frmpath.h"
#include "ui/windows/windowrules.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

using namespace replikat;
using namespace replikat::test;

namespace {

// A program folder with the two bundled companies and two more companies elsewhere, made
// once for all tests (no test changes them).
struct Companies {
    QTemporaryDir dir;
    QString companies = dir.filePath("program/companies");
    QString demo = companies + "/demo";
    QString practice = companies + "/practice";
    QString alpha = dir.filePath("data/alpha");
    QString beta = dir.filePath("data/beta");
    QString error;
    bool made = CreateCompany(demo, "Demo Ltd", 2, 2, "12", &error) &&
                CreateCompany(practice, "Practice Ltd", 2, 2, "11", &error) &&
                CreateCompany(alpha, "Alpha Ltd", 2, 2, "12", &error) &&
                CreateCompany(beta, "Beta Ltd", 0, 3, "13", &error);
};

const Companies& Shared() {
    static const Companies companies;
    return companies;
}

struct PathFixture : WindowFixture {
    QString companies = Shared().companies;
    QString demo = Shared().demo;
    QString practice = Shared().practice;
    QString alpha = Shared().alpha;
    QString beta = Shared().beta;
};

QLineEdit* Box(QWidget& w, const char* name) {
    return w.findChild<QLineEdit*>(name);
}
QTreeWidget* List(QWidget& w) {
    return w.findChild<QTreeWidget*>("lviMain");
}
QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A reader that knows one server company, "Acme Ltd" on db.example.com, and folders as usual.
// With `password` set the server takes only that one.
struct ServerReader {
    QStringList asked;
    bool reachable = true;
    QString password;
    CompanyInfoReader reader() {
        return [this](const QString& target) {
            if (!target.startsWith(QLatin1String("postgresql://")))
                return ReadCompanyInfo(target);
            asked.append(target);
            CompanyInfo info;
            const DataPath address = ParseDataPath(target);
            if (reachable && !password.isEmpty() && address.password != password) {
                info.error = QStringLiteral("The server db.example.com refused the user name "
                                            "clerk or its password");
                info.kind = StoreErrorKind::WrongCredentials;
                return info;
            }
            info.ok = reachable && address.host == QLatin1String("db.example.com") &&
                      address.database == QLatin1String("acme");
            if (info.ok) {
                info.name = QStringLiteral("Acme Ltd");
                info.dataVersion = QStringLiteral("12");
            } else {
                info.error = QStringLiteral("could not connect: Connection refused");
            }
            return info;
        };
    }
};

// The data path window shown on company alpha, reading addresses through a ServerReader and
// recording its messages.
struct ServerPathWindow {
    PathFixture f;
    ServerReader server;
    MessageRecorder messages;
    FrmPath w{f.session, *f.settings, f.companies};
    explicit ServerPathWindow(bool reachable = true) {
        f.session.SageDataPath = f.alpha;
        server.reachable = reachable;
        w.setCompanyInfoReader(server.reader());
        w.setMessageHook(messages.hook());
        w.Reload();
        w.show();
    }
};

} // namespace

class TestFrmPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(Shared().made, qPrintable(Shared().error)); }
    void controls();
    void showsSessionCompany();
    void companyFollowsPath();
    void demoAndPractice();
    void installedDemoIsTheUsersCopy();
    void copyThatCannotBeMadeKeepsThePath();
    void last();
    void browse_data();
    void browse();
    void okRefusesNonCompanies_data();
    void okRefusesNonCompanies();
    void okSetsSessionAndStores();
    void okTakesTheDatabaseFile();
    void cancelStoresNothing();
    void addToQuickAccessList();
    void addRefusesNonCompany();
    void quickAccessListKeptOnlyOnOk();
    void clickingAnEntryUsesIt();
    void deleteRemovesAnEntry();
    void getAll();
    void noQuikListHidesTheList();
    void serverAddressShowsCompany();
    void okKeepsServerAddressWithoutPassword();
    void cancelStoresNoServerPassword();
    void okRefusesServerThatCannotBeReached();
    void refusedPasswordIsAskedForAlone();
    void passwordAskedForAfterStart();
    void serverEntriesInTheList();
    void screenshot();
};

void TestFrmPath::controls() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    QCOMPARE(w.objectName(), QStringLiteral("frmPath"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Sage Line 50 Data Path"));
    QCOMPARE(w.findChild<QLabel*>("lblPath")->text(), QStringLiteral("Sage Path"));
    QCOMPARE(w.findChild<QLabel*>("lblCompany")->text(), QStringLiteral("Company"));
    QCOMPARE(w.findChild<QLabel*>("lblVer")->text(), QStringLiteral("Version"));
    QCOMPARE(w.findChild<QLabel*>("lblQAL")->text(), QStringLiteral("Quick Access List"));
    QVERIFY(Box(w, "txtPath") && Box(w, "txtCompany") && Box(w, "txtVer"));
    QVERIFY(Box(w, "txtCompany")->isReadOnly());
    QVERIFY(Box(w, "txtVer")->isReadOnly());
    QTreeWidget* list = List(w);
    QVERIFY(list);
    QCOMPARE(list->columnCount(), 3);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Company Name"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Version"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("Data Path"));

    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"cmdBrowse", "Browse", "Click this button to browse for the Sage data path."},
        {"cmdDemo", "Demo", "Click this button to load the path to the Sage Demo Data."},
        {"cmdPractice", "Practice",
         "Click this button to load the path to the Sage Practice Data."},
        {"cmdLast", "Last",
         "Click this button to load the path to the Last Company that was accessed by Sage on "
         "this computer."},
        {"cmdAll", "Get All",
         "Click this button to add all your companies to the quick access company selection "
         "list"},
        {"cmdAdd", "Add", ""},
        {"cmdOk", "OK", "Click this button to use the path entered above."},
        {"cmdCancel", "Cancel",
         "Click this button to exit this dialog without making any changes."},
    };
    for (const auto& b : buttons) {
        auto* button = w.findChild<QPushButton*>(b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromLatin1(b.caption));
        QCOMPARE(button->toolTip(), QString::fromLatin1(b.tip));
    }
    // Each filter in the form the file dialog reads: what it shows, then what it matches.
    QVERIFY(FrmPath::BrowseFilters().contains("Sage Data Files (Setup.dta) (setup.dta)"));
    for (const QString& filter : FrmPath::BrowseFilters())
        QVERIFY2(QRegularExpression(QStringLiteral("^.+ \\([^()|]+\\)$")).match(filter).hasMatch(),
                 qPrintable(filter));
    QVERIFY(FrmPath::BrowseFilters().contains("Replikat Company (company.sqlite)"));
}

void TestFrmPath::showsSessionCompany() {
    PathFixture f;
    f.session.SageDataPath = f.alpha;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.alpha));
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Alpha Ltd"));
    QCOMPARE(Box(w, "txtVer")->text(), QStringLiteral("12"));
}

void TestFrmPath::companyFollowsPath() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    Box(w, "txtPath")->setText(f.beta);
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Beta Ltd"));
    QCOMPARE(Box(w, "txtVer")->text(), QStringLiteral("13"));
    Box(w, "txtPath")->setText(f.dir.filePath("nowhere"));
    QCOMPARE(Box(w, "txtCompany")->text(), QString());
    QCOMPARE(Box(w, "txtVer")->text(), QString());
    Box(w, "txtPath")->clear();
    QCOMPARE(Box(w, "txtCompany")->text(), QString());
}

void TestFrmPath::demoAndPractice() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    w.cmdDemo_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.demo));
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Demo Ltd"));
    w.cmdPractice_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.practice));
    QCOMPARE(Box(w, "txtVer")->text(), QStringLiteral("11"));
}

void TestFrmPath::installedDemoIsTheUsersCopy() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    const QString user = f.dir.filePath("user/companies");
    w.setUserCompaniesFolder(user);
    w.Reload();

    w.cmdDemo_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(user + "/demo"));
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Demo Ltd"));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].style, int(StyleInformation));
    QVERIFY(messages.shown[0].prompt.contains(Native(user + "/demo")));

    // The copy is made once; later the user's copy is simply taken.
    Box(w, "txtPath")->clear();
    w.cmdDemo_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(user + "/demo"));
    QCOMPARE(messages.shown.size(), 1);

    w.cmdPractice_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(user + "/practice"));
    QCOMPARE(Box(w, "txtVer")->text(), QStringLiteral("11"));
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(w.DemoFolder(), user + "/demo");
}

void TestFrmPath::copyThatCannotBeMadeKeepsThePath() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    QFile blocker(f.dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.setUserCompaniesFolder(f.dir.filePath("blocker/companies"));
    w.Reload();
    Box(w, "txtPath")->setText(Native(f.alpha));

    w.cmdDemo_Click();
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.alpha));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].style, int(StyleExclamation));
}

void TestFrmPath::last() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    w.cmdLast_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].style, int(StyleInformation));
    QCOMPARE(Box(w, "txtPath")->text(), QString());

    QVERIFY(f.settings->Write("DataPath", f.beta));
    w.cmdLast_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.beta));
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Beta Ltd"));
}

void TestFrmPath::browse_data() {
    QTest::addColumn<QString>("chosen"); // relative to the fixture folder; "" = cancelled
    QTest::addColumn<QString>("shown");
    QTest::newRow("database file") << "data/alpha/company.sqlite"
                                   << "data/alpha";
    QTest::newRow("folder") << "data/beta"
                            << "data/beta";
    QTest::newRow("other file") << "data/beta/notes.txt"
                                << "data/beta";
    QTest::newRow("cancelled") << ""
                               << "data/alpha";
}

void TestFrmPath::browse() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    PathFixture f;
    f.session.SageDataPath = f.alpha;
    FrmPath w(f.session, *f.settings, f.companies);
    QString startFolder;
    QStringList filters;
    w.setBrowseHook([&](QWidget*, const QString& start, const QStringList& nameFilters) {
        startFolder = start;
        filters = nameFilters;
        return chosen.isEmpty() ? QString() : Shared().dir.filePath(chosen);
    });
    w.Reload();
    w.cmdBrowse_Click();
    QCOMPARE(startFolder, f.alpha);
    QCOMPARE(filters, FrmPath::BrowseFilters());
    QCOMPARE(Box(w, "txtPath")->text(), Native(Shared().dir.filePath(shown)));
}

void TestFrmPath::okRefusesNonCompanies_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // a part of the message
    QTest::newRow("empty") << "empty"
                           << "Please enter the data path of a company.";
    QTest::newRow("missing folder") << "missing"
                                    << "does not exist.";
    QTest::newRow("a file") << "file"
                            << "is a file, not a company folder.";
    QTest::newRow("not a company") << "plain"
                                   << "";
    QTest::newRow("Sage 50 data") << "sage"
                                  << "holds Sage 50 data (setup.dta)";
    QTest::newRow("unreadable database") << "garbage"
                                         << "";
}

void TestFrmPath::okRefusesNonCompanies() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    PathFixture f;
    f.session.SageDataPath = f.alpha;
    QVERIFY(f.settings->Write("DataPath", f.alpha));
    const QString target = f.dir.filePath("target");
    if (kind != "missing" && kind != "empty" && kind != "file")
        QVERIFY(QDir().mkpath(target));
    if (kind == "file") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    } else if (kind == "sage") {
        QFile file(target + "/SETUP.DTA");
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "garbage") {
        QFile file(target + "/company.sqlite");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'z'));
    }

    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    w.show();
    Box(w, "txtPath")->setText(kind == "empty" ? QString() : target);
    w.cmdOk_Click();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].prompt.contains(message), qPrintable(messages.shown[0].prompt));
    QVERIFY(!messages.shown[0].prompt.isEmpty());
    QCOMPARE(messages.shown[0].title, QStringLiteral("Sage Line 50 Data Path"));
    QVERIFY(w.isVisible());
    QCOMPARE(f.session.SageDataPath, f.alpha);
    QCOMPARE(f.settings->Read("DataPath"), f.alpha);
}

void TestFrmPath::okSetsSessionAndStores() {
    PathFixture f;
    f.session.SageDataPath = f.alpha;
    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    w.show();
    Box(w, "txtPath")->setText("  " + Native(f.beta) + "/ ");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.session.SageDataPath, f.beta);
    QCOMPARE(f.session.SageDataVersion, QStringLiteral("13"));
    SettingsStore again(f.SettingsFile(), f.secrets);
    QCOMPARE(again.Read("DataPath"), f.beta);
}

void TestFrmPath::okTakesTheDatabaseFile() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    Box(w, "txtPath")->setText(f.alpha + "/company.sqlite");
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Alpha Ltd"));
    w.cmdOk_Click();
    QCOMPARE(f.session.SageDataPath, f.alpha);
}

void TestFrmPath::cancelStoresNothing() {
    PathFixture f;
    f.session.SageDataPath = f.alpha;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    w.show();
    Box(w, "txtPath")->setText(f.beta);
    w.cmdAdd_Click();
    QTest::mouseClick(w.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.session.SageDataPath, f.alpha);
    QCOMPARE(f.settings->Read("DataPath"), QString());
    QCOMPARE(f.settings->Read("SageCoyMax"), QString());
    // Shown again, the window has forgotten the edits.
    w.Reload();
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.alpha));
    QCOMPARE(List(w)->topLevelItemCount(), 0);
}

void TestFrmPath::addToQuickAccessList() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    Box(w, "txtPath")->setText(f.alpha);
    w.cmdAdd_Click();
    Box(w, "txtPath")->setText(f.beta);
    w.cmdAdd_Click();
    Box(w, "txtPath")->setText(f.alpha + "/"); // the same company again
    w.cmdAdd_Click();
    QTreeWidget* list = List(w);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Alpha Ltd"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("12"));
    QCOMPARE(list->topLevelItem(0)->text(2), Native(f.alpha));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Beta Ltd"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("13"));

    w.cmdOk_Click(); // OK with alpha in the path box
    QCOMPARE(f.settings->Read("SageCoyMax"), QStringLiteral("2"));
    QCOMPARE(f.settings->Read("SageCoyPth1"), f.alpha);
    QCOMPARE(f.settings->Read("SageCoyNam1"), QStringLiteral("Alpha Ltd"));
    QCOMPARE(f.settings->Read("SageCoyPth2"), f.beta);
    QCOMPARE(f.settings->Read("SageCoyNam2"), QStringLiteral("Beta Ltd"));

    // Shown again, the stored list is back.
    FrmPath again(f.session, *f.settings, f.companies);
    again.Reload();
    QCOMPARE(List(again)->topLevelItemCount(), 2);
    QCOMPARE(List(again)->topLevelItem(1)->text(0), QStringLiteral("Beta Ltd"));
}

void TestFrmPath::addRefusesNonCompany() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    Box(w, "txtPath")->setText(f.dir.filePath("nowhere"));
    w.cmdAdd_Click();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].prompt.contains("does not exist"));
    QCOMPARE(List(w)->topLevelItemCount(), 0);
}

void TestFrmPath::quickAccessListKeptOnlyOnOk() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    Box(w, "txtPath")->setText(f.alpha);
    w.cmdAdd_Click();
    w.cmdAll_Click();
    QVERIFY(List(w)->topLevelItemCount() > 1);
    QCOMPARE(f.settings->Read("SageCoyMax"), QString());
    w.cmdCancel_Click();
    QCOMPARE(f.settings->Read("SageCoyMax"), QString());
}

void TestFrmPath::clickingAnEntryUsesIt() {
    PathFixture f;
    QVERIFY(SaveCompanyList(*f.settings, QuickAccessKeys(), {{f.alpha, "A"}, {f.beta, "B"}}));
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    QTreeWidget* list = List(w);
    QCOMPARE(list->topLevelItemCount(), 2);
    // The name comes from the company itself when it can be read.
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Beta Ltd"));
    w.lviMain_ItemClick(list->topLevelItem(1));
    QCOMPARE(Box(w, "txtPath")->text(), Native(f.beta));
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Beta Ltd"));
}

void TestFrmPath::deleteRemovesAnEntry() {
    PathFixture f;
    QVERIFY(SaveCompanyList(*f.settings, QuickAccessKeys(), {{f.alpha, "A"}, {f.beta, "B"}}));
    f.session.SageDataPath = f.alpha;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    w.show();
    QTreeWidget* list = List(w);
    list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(2), Native(f.beta));
    w.cmdOk_Click();
    QCOMPARE(LoadCompanyList(*f.settings, QuickAccessKeys()).size(), 1);
    QCOMPARE(f.settings->Read("SageCoyMax"), QStringLiteral("1"));
    QCOMPARE(f.settings->Read("SageCoyPth2"), QString()); // nothing left behind
}

void TestFrmPath::getAll() {
    PathFixture f;
    QVERIFY(f.settings->Write("DataPath", f.beta));
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    // Opening alpha once makes it one of the companies opened before.
    Box(w, "txtPath")->setText(f.alpha);
    w.cmdOk_Click();
    QVERIFY(f.settings->Write("DataPath", f.beta));
    w.Reload();
    QCOMPARE(List(w)->topLevelItemCount(), 0);
    w.cmdAll_Click();
    QStringList names;
    for (int i = 0; i < List(w)->topLevelItemCount(); ++i)
        names << List(w)->topLevelItem(i)->text(0);
    QCOMPARE(names, QStringList({"Demo Ltd", "Practice Ltd", "Beta Ltd", "Alpha Ltd"}));
    // Twice adds nothing twice.
    w.cmdAll_Click();
    QCOMPARE(List(w)->topLevelItemCount(), 4);
}

void TestFrmPath::noQuikListHidesTheList() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    w.Reload();
    w.show();
    QVERIFY(List(w)->isVisible());
    QVERIFY(f.settings->WriteGlobal("NoQuikList", "1"));
    w.Reload();
    QVERIFY(!List(w)->isVisible());
    QVERIFY(!w.findChild<QLabel*>("lblQAL")->isVisible());
    QVERIFY(!w.findChild<QPushButton*>("cmdAll")->isVisible());
    QVERIFY(!w.findChild<QPushButton*>("cmdAdd")->isVisible());
    QVERIFY(f.settings->WriteGlobal("NoQuikList", "0"));
    w.Reload();
    QVERIFY(List(w)->isVisible());
}

// Only when asked for (REPLIKAT_SCREENSHOT=<file.png>): the window as the README shows it.
void TestFrmPath::serverAddressShowsCompany() {
    PathFixture f;
    FrmPath w(f.session, *f.settings, f.companies);
    ServerReader server;
    w.setCompanyInfoReader(server.reader());
    w.Reload();
    // Typed key by key: the password leaves the address as soon as its "@" shows where it
    // ends, into the password box, which never shows it in clear.
    QTest::keyClicks(Box(w, "txtPath"), "postgresql://clerk:pw@");
    QCOMPARE(Box(w, "txtPath")->text(), QStringLiteral("postgresql://clerk@"));
    QCOMPARE(Box(w, "txtPassword")->text(), QStringLiteral("pw"));
    QCOMPARE(Box(w, "txtPassword")->echoMode(), QLineEdit::Password);
    QTest::keyClicks(Box(w, "txtPath"), "db.example.com/acme");
    QCOMPARE(Box(w, "txtPath")->text(), QStringLiteral("postgresql://clerk@db.example.com/acme"));
    // The server is asked once, when typing pauses, with the password.
    QCOMPARE(Box(w, "txtCompany")->text(), QString());
    QTRY_COMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Acme Ltd"));
    QCOMPARE(Box(w, "txtVer")->text(), QStringLiteral("12"));
    QCOMPARE(server.asked.size(), 1);
    QCOMPARE(ParseDataPath(server.asked[0]).password, QStringLiteral("pw"));
    QCOMPARE(ParseDataPath(server.asked[0]).path,
             QStringLiteral("postgresql://clerk@db.example.com/acme"));

    // A malformed address is never sent; its reason is on the company box.
    Box(w, "txtPath")->setText("postgresql://db.example.com:0/acme");
    w.ShowCompanyInfoNow();
    QCOMPARE(Box(w, "txtCompany")->text(), QString());
    QVERIFY(Box(w, "txtCompany")->toolTip().contains("port"));
    QCOMPARE(server.asked.size(), 1);

    // A password given as an option leaves the address the same way.
    Box(w, "txtPath")
        ->setText("postgresql://db.example.com/acme?password=s%26cret&sslmode=require");
    QCOMPARE(Box(w, "txtPath")->text(),
             QStringLiteral("postgresql://db.example.com/acme?sslmode=require"));
    QCOMPARE(Box(w, "txtPassword")->text(), QStringLiteral("s&cret"));

    // Browse looks for folders; an address is no place to start from.
    QString startFolder = QStringLiteral("unset");
    w.setBrowseHook([&](QWidget*, const QString& start, const QStringList&) {
        startFolder = start;
        return QString();
    });
    w.cmdBrowse_Click();
    QCOMPARE(startFolder, QString());
}

void TestFrmPath::okKeepsServerAddressWithoutPassword() {
    ServerPathWindow window;
    auto& [f, server, messages, w] = window;
    const QString stored = QStringLiteral("postgresql://clerk@db.example.com:5432/acme");
    Box(w, "txtPath")->setText(" postgresql://clerk:Hidden99@DB.example.com:5432/acme ");
    w.cmdAdd_Click();
    w.cmdOk_Click();
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.value(0).prompt));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.session.SageDataPath, stored);
    QCOMPARE(f.session.SageDataVersion, QStringLiteral("12"));
    QCOMPARE(Box(w, "txtPath")->text(), stored);
    QCOMPARE(f.settings->Read("DataPath"), stored);
    QCOMPARE(f.settings->Read("SageCoyPth1"), stored);
    QCOMPARE(f.secrets.readSecret("Replikat/Settings/" + ServerPasswordKey(stored)),
             QStringLiteral("Hidden99"));
    QVERIFY(!f.SettingsFileBytes().contains("Hidden99"));
    QVERIFY(f.SettingsFileBytes().contains("clerk@db.example.com"));
    RememberServerPassword(stored, QString());
}

// Cancel leaves the stored values as they were: a password typed with Add serves this run
// only, and is stored when OK is pressed.
void TestFrmPath::cancelStoresNoServerPassword() {
    ServerPathWindow window;
    auto& [f, server, messages, w] = window;
    const QString stored = QStringLiteral("postgresql://clerk@db.example.com/acme");
    const QString key = "Replikat/Settings/" + ServerPasswordKey(stored);
    Box(w, "txtPath")->setText("postgresql://clerk:Hidden99@db.example.com/acme");
    w.cmdAdd_Click();
    QCOMPARE(Box(w, "txtPath")->text(), stored);
    w.cmdCancel_Click();
    QCOMPARE(f.secrets.readSecret(key), QString());
    QVERIFY(!f.SettingsFileBytes().contains("db.example.com"));

    // Shown again: what was held before is gone, and OK on another company stores nothing.
    w.Reload();
    w.show();
    w.cmdOk_Click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.secrets.readSecret(key), QString());
    QVERIFY(messages.shown.isEmpty());
    RememberServerPassword(stored, QString());
}

void TestFrmPath::okRefusesServerThatCannotBeReached() {
    ServerPathWindow window(/*reachable=*/false);
    auto& [f, server, messages, w] = window;
    Box(w, "txtPath")->setText("postgresql://clerk:Hidden99@db.example.com/acme");
    w.cmdOk_Click();
    QCOMPARE(messages.shown.size(), 1);
    const QString prompt = messages.shown[0].prompt;
    QVERIFY2(prompt.contains("postgresql://clerk@db.example.com/acme"), qPrintable(prompt));
    QVERIFY(prompt.contains("Connection refused"));
    QVERIFY(!prompt.contains("Hidden99"));
    QVERIFY(w.isVisible());
    QCOMPARE(f.session.SageDataPath, f.alpha);
    QVERIFY(!f.SettingsFileBytes().contains("db.example.com"));
    QCOMPARE(f.secrets.readSecret("Replikat/Settings/" +
                                  ServerPasswordKey("postgresql://clerk@db.example.com/acme")),
             QString());
}

// After the server refused the password, the address stays and only the password is asked
// for; it is stored when OK succeeds, never in the settings file.
void TestFrmPath::refusedPasswordIsAskedForAlone() {
    ServerPathWindow window;
    auto& [f, server, messages, w] = window;
    server.password = QStringLiteral("Right42");
    const QString address = QStringLiteral("postgresql://clerk@db.example.com/acme");
    const QString key = "Replikat/Settings/" + ServerPasswordKey(address);
    Box(w, "txtPath")->setText("postgresql://clerk:Wrong41@db.example.com/acme");
    w.cmdOk_Click();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].prompt.contains("refused the user name"),
             qPrintable(messages.shown[0].prompt));
    QVERIFY(!messages.shown[0].prompt.contains("Wrong41"));
    QVERIFY(w.isVisible());
    QCOMPARE(Box(w, "txtPath")->text(), address);
    QLineEdit* password = Box(w, "txtPassword");
    QVERIFY(password->isVisible());
    QVERIFY(!password->placeholderText().isEmpty());
    QCOMPARE(f.secrets.readSecret(key), QString());

    password->setText("Right42");
    w.cmdOk_Click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.session.SageDataPath, address);
    QCOMPARE(f.secrets.readSecret(key), QStringLiteral("Right42"));
    QVERIFY(!f.SettingsFileBytes().contains("Right42"));
    QVERIFY(!f.SettingsFileBytes().contains("Wrong41"));
    RememberServerPassword(address, QString());
}

// At start, a stored server password that is refused: the window opens on the address and asks
// for the password alone; Cancel stores nothing.
void TestFrmPath::passwordAskedForAfterStart() {
    ServerPathWindow window;
    auto& [f, server, messages, w] = window;
    server.password = QStringLiteral("Right42");
    const QString address = QStringLiteral("postgresql://clerk@db.example.com/acme");
    w.AskServerPassword(address, QStringLiteral("refused"));
    QCOMPARE(Box(w, "txtPath")->text(), address);
    QVERIFY(Box(w, "txtPassword")->isVisible());
    QCOMPARE(Box(w, "txtPassword")->text(), QString());
    Box(w, "txtPassword")->setText("Right42");
    w.ShowCompanyInfoNow();
    QCOMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Acme Ltd"));
    w.cmdCancel_Click();
    QCOMPARE(f.secrets.readSecret("Replikat/Settings/" + ServerPasswordKey(address)), QString());
    QCOMPARE(f.session.SageDataPath, f.alpha);
}

void TestFrmPath::serverEntriesInTheList() {
    PathFixture f;
    const QString acme = QStringLiteral("postgresql://clerk@db.example.com/acme");
    QVERIFY(SaveCompanyList(*f.settings, QuickAccessKeys(), {{acme, "Acme (stored)"}}));
    FrmPath w(f.session, *f.settings, f.companies);
    ServerReader server;
    w.setCompanyInfoReader(server.reader());
    w.Reload();
    QTreeWidget* list = List(w);
    QCOMPARE(list->topLevelItemCount(), 1);
    // Opening the window asks no server; the stored name stands.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Acme (stored)"));
    QCOMPARE(list->topLevelItem(0)->text(2), acme);
    QVERIFY(server.asked.isEmpty());
    w.lviMain_ItemClick(list->topLevelItem(0));
    QCOMPARE(Box(w, "txtPath")->text(), acme);
    QTRY_COMPARE(Box(w, "txtCompany")->text(), QStringLiteral("Acme Ltd"));
}

void TestFrmPath::screenshot() {
    const QString file = qEnvironmentVariable("REPLIKAT_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("REPLIKAT_SCREENSHOT not set");
    QTemporaryDir program(QDir::tempPath() + "/Replikat-XXXXXX");
    const QString companies = program.filePath("companies");
    QString error;
    QVERIFY2(CreateDemoCompany(companies + "/demo", false, &error), qPrintable(error));
    QVERIFY2(CreateDemoCompany(companies + "/practice", true, &error), qPrintable(error));
    WindowFixture f;
    f.session.SageDataPath = companies + "/demo";
    FrmPath w(f.session, *f.settings, companies);
    w.Reload();
    w.cmdAll_Click();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    QVERIFY(w.grab().save(file));
}

QTEST_MAIN(TestFrmPath)
#include "test_frmpath.moc"
