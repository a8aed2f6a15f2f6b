// Copies in bulk and the log of copies, through replikat-company as a user runs it.
#include "duplication/bulkcopies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace replikat;

namespace {

// exitCode stays -1 when the process does not start, does not finish within the wait, or does not
// exit normally. The tests expect the program itself to exit with 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs replikat-company from the test binary's own folder. The input, by default the password
// line, is written to stdin, and stdin is then closed so that any further read sees end of input.
Run run(const QStringList& args, const QByteArray& input = "secret\n") {
    QProcess p;
    p.setProgram(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company")));
    p.setArguments(args);
    p.start();
    Run r;
    if (!p.waitForStarted())
        return r;
    p.write(input);
    p.closeWriteChannel();
    // A run waits at most 60 seconds, then gives up with exitCode -1.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// TABLE (LEG x 4, TOP x 1, sales price 100) with its copy TABLE-002; LEG 3.25, TOP 12.50,
// SCREW 0.05. User MANAGER, password "secret".
QString makeCompany(const QString& dir) {
    QString error;
    // TABLE's cost is 4 * 3.25 (LEG) + 12.5 (TOP) = 25.5, the AVERAGE_COST_PRICE the copies are
    // checked for. TABLE-002 already exists, so the next free "-" suffix is 003.
    const QByteArray csv =
        "STOCK_CODE,DESCRIPTION,SALES_PRICE,LAST_PURCHASE_PRICE,MEMO,CUSTOM_1,COMPONENT_CODE_1,"
        "COMPONENT_QTY_1,COMPONENT_CODE_2,COMPONENT_QTY_2,DISC_ALEVEL_1_QTY,DISC_ALEVEL_1_RATE\r\n"
        "TABLE,Garden table,100,0,Teak,Oak,LEG,4,TOP,1,5,2.5\r\n"
        "TABLE-002,Garden table green,100,0,,Oak,LEG,4,TOP,1,,\r\n"
        "LEG,Table leg,0,3.25,,,,,,,,\r\n"
        "TOP,Table top,0,12.5,,,,,,,,\r\n"
        "SCREW,Brass screw,0,0.05,,,,,,,,\r\n";
    // Any failure stops the whole test run through qFatal, since no test can work without its
    // company.
    if (!CreateCompany(dir, QStringLiteral("Bulk Ltd"), 2, 2, QStringLiteral("12"), &error) ||
        !AddUser(dir, QStringLiteral("MANAGER"), QStringLiteral("secret"), &error) ||
        !ImportCsvData(dir, csv, &error))
        qFatal("company: %s", qPrintable(error));
    return dir;
}

// "<missing>" means the record could not be read, and "<no field>" means the record has no such
// field. Both differ from a field that is present but empty.
QString field(const QString& dir, const QString& code, const QString& name) {
    QVector<QPair<QString, QString>> fields;
    QString error;
    if (!ReadStockRecord(dir, code, &fields, &error))
        return QStringLiteral("<missing>");
    for (const auto& [n, v] : fields) {
        if (n == name)
            return v;
    }
    return QStringLiteral("<no field>");
}

// A failed read is only warned about and gives an empty list, so the test's own size check fails
// instead of the run stopping.
QVector<CopyLogEntry> copyLog(const QString& dir) {
    QVector<CopyLogEntry> rows;
    QString error;
    if (!ReadCompanyCopyLog(dir, QDateTime(), &rows, &error))
        qWarning("log: %s", qPrintable(error));
    return rows;
}

// True only when the file opens and every byte of data is written.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestBulkCopies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identicalCopies();
    void copiesFromAList();
    void multiplierPricesFromTheCost();
    void badRows_data();
    void badRows();
    void userLoggedInElsewhere();
    void wrongPassword();
    void listHeaderErrors_data();
    void listHeaderErrors();
    void unknownColumnMakesNothing_data();
    void unknownColumnMakesNothing();
    void logCommand();
    void onlyTemplatesAreCopied_data();
    void onlyTemplatesAreCopied();
    void twoRunsAtOnceBothFinish();
    void bulkInput_data();
    void bulkInput();

private:
    // Each call makes a fresh company in its own subfolder (c1, c2, ...), so no test sees
    // another's copies. made_ also numbers the list files.
    QString company() { return makeCompany(dir_.filePath(QStringLiteral("c%1").arg(++made_))); }
    QTemporaryDir dir_;
    int made_ = 0;
};

void TestBulkCopies::identicalCopies() {
    const QString dir = company();
    // With TABLE-002 taken, two copies get 003 and 004. Each copy prints one line to stdout,
    // followed by a summary line.
    const Run r = run({"duplicate", dir, "TABLE", "--count", "2"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("TABLE-003 Garden table\nTABLE-004 Garden table\n"
                                   "2 copies of TABLE made\n"));
    // Every field of the template is carried over, including MEMO, CUSTOM_1 and the discount rate.
    for (const char* code : {"TABLE-003", "TABLE-004"}) {
        QCOMPARE(field(dir, code, "DESCRIPTION"), QStringLiteral("Garden table"));
        QCOMPARE(field(dir, code, "COMPONENT_CODE_1"), QStringLiteral("LEG"));
        QCOMPARE(field(dir, code, "COMPONENT_QTY_1"), QStringLiteral("4"));
        QCOMPARE(field(dir, code, "COMPONENT_CODE_2"), QStringLiteral("TOP"));
        QCOMPARE(field(dir, code, "AVERAGE_COST_PRICE"), QStringLiteral("25.5"));
        QCOMPARE(field(dir, code, "SALES_PRICE"), QStringLiteral("100"));
        QCOMPARE(field(dir, code, "CUSTOM_1"), QStringLiteral("Oak"));
        QCOMPARE(field(dir, code, "DISC_ALEVEL_1_RATE"), QStringLiteral("2.5"));
        QCOMPARE(field(dir, code, "MEMO"), QStringLiteral("Teak"));
        QCOMPARE(field(dir, code, "ASSEMBLY_LEVEL"), QStringLiteral("1"));
    }
    const auto log = copyLog(dir);
    QCOMPARE(log.size(), 2);
    // log[1] is the second copy made, and its cost is the template's 25.5 with 2 BOM lines.
    QCOMPARE(log[1].newCode, QStringLiteral("TABLE-004"));
    QCOMPARE(log[1].user, QStringLiteral("MANAGER"));
    QCOMPARE(log[1].cost, 25.5);
    QCOMPARE(log[1].bomLines, 2);
}

// Changed quantities, a dropped and an added component, prices, memos, a quoted comma.
void TestBulkCopies::copiesFromAList() {
    const QString dir = company();
    const QString list = dir_.filePath(QStringLiteral("list.csv"));
    // The quoted cell keeps its comma. Four lines follow the header, and the expected output lists
    // three copies.
    QVERIFY(writeFile(list, "DESCRIPTION,SALES_PRICE,LEG,SCREW,MEMO\r\n"
                            "\"Table, oak\",,6,24,Oiled\r\n"
                            "Small table,80,0,,\r\n"
                            "\r\n"
                            ",,,,\r\n"));
    // With delimiter "/" no TABLE/ code exists yet, so numbering starts at 1 and is padded to 4
    // digits.
    const Run r = run(
        {"duplicate", dir, "TABLE", "--from", list, "--delimiter", "/", "--suffix-length", "4"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("TABLE/0001 Table, oak\nTABLE/0002 Small table\n"
                                   "TABLE/0003 Garden table\n3 copies of TABLE made\n"));
    // LEG 6 (changed), TOP 1 (kept), SCREW 24 added at the end: 19.5 + 12.5 + 1.2.
    QCOMPARE(field(dir, "TABLE/0001", "COMPONENT_CODE_1"), QStringLiteral("LEG"));
    QCOMPARE(field(dir, "TABLE/0001", "COMPONENT_QTY_1"), QStringLiteral("6"));
    QCOMPARE(field(dir, "TABLE/0001", "COMPONENT_CODE_2"), QStringLiteral("TOP"));
    QCOMPARE(field(dir, "TABLE/0001", "COMPONENT_CODE_3"), QStringLiteral("SCREW"));
    QCOMPARE(field(dir, "TABLE/0001", "COMPONENT_QTY_3"), QStringLiteral("24"));
    QCOMPARE(field(dir, "TABLE/0001", "AVERAGE_COST_PRICE"), QStringLiteral("33.2"));
    // An empty SALES_PRICE cell keeps the template's 100.
    QCOMPARE(field(dir, "TABLE/0001", "SALES_PRICE"), QStringLiteral("100"));
    QCOMPARE(field(dir, "TABLE/0001", "MEMO"), QStringLiteral("Oiled"));
    // LEG dropped: TOP moves to slot 1.
    QCOMPARE(field(dir, "TABLE/0002", "COMPONENT_CODE_1"), QStringLiteral("TOP"));
    // An emptied slot reads back as an empty string, not "<no field>".
    QCOMPARE(field(dir, "TABLE/0002", "COMPONENT_CODE_2"), QString());
    QCOMPARE(field(dir, "TABLE/0002", "AVERAGE_COST_PRICE"), QStringLiteral("12.5"));
    QCOMPARE(field(dir, "TABLE/0002", "SALES_PRICE"), QStringLiteral("80"));
    // An empty MEMO cell keeps the template's "Teak".
    QCOMPARE(field(dir, "TABLE/0002", "MEMO"), QStringLiteral("Teak"));
    // An empty row is a copy identical to the template.
    QCOMPARE(field(dir, "TABLE/0003", "AVERAGE_COST_PRICE"), QStringLiteral("25.5"));
    QCOMPARE(copyLog(dir).size(), 3);
}

void TestBulkCopies::multiplierPricesFromTheCost() {
    const QString dir = company();
    // The sales price is the cost times the multiplier: 25.5 * 2 = 51.
    const Run r = run({"duplicate", dir, "TABLE", "--multiplier", "2"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(field(dir, "TABLE-003", "SALES_PRICE"), QStringLiteral("51"));
}

void TestBulkCopies::badRows_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("message");
    QTest::newRow("price not a number")
        << QByteArray("DESCRIPTION,SALES_PRICE,LEG\r\nOne,1,1\r\nTwo,abc,1\r\nThree,1,1\r\n")
        << "line 3: SALES_PRICE \"abc\" is not a number";
    QTest::newRow("negative quantity")
        << QByteArray("DESCRIPTION,LEG\r\nOne,1\r\nTwo,-1\r\n") << "line 3: the quantity of LEG";
    QTest::newRow("cells missing")
        << QByteArray("DESCRIPTION,LEG\r\nOne,1\r\nTwo\r\n") << "line 3: 1 cells where";
    // 61 'x' characters, one more than the 60 allowed.
    QTest::newRow("description too long")
        << QByteArray("DESCRIPTION\r\nOne\r\n" + QByteArray(61, 'x') + "\r\n")
        << "line 3: DESCRIPTION is longer than 60";
}

// The rows before a bad one are made and listed; nothing of the bad row or after it is.
void TestBulkCopies::badRows() {
    QFETCH(QByteArray, list);
    QFETCH(QString, message);
    const QString dir = company();
    const QString file = dir_.filePath(QStringLiteral("bad%1.csv").arg(made_));
    QVERIFY(writeFile(file, list));
    const Run r = run({"duplicate", dir, "TABLE", "--from", file});
    // Exit code 1 with the first row already made. The summary "1 copy of TABLE made" goes to
    // stderr, and stdout holds only the made copy's line.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains("1 copy of TABLE made"), qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("TABLE-003 One\n"));
    QCOMPARE(field(dir, "TABLE-003", "DESCRIPTION"), QStringLiteral("One"));
    QCOMPARE(field(dir, "TABLE-004", "DESCRIPTION"), QStringLiteral("<missing>"));
    QCOMPARE(copyLog(dir).size(), 1);
}

void TestBulkCopies::userLoggedInElsewhere() {
    const QString dir = company();
    // This session stays connected as MANAGER while the command runs. The command is given the
    // user in lower case and must still refuse and make nothing.
    auto session = CreateCompanyStore();
    QVERIFY(session->Connect(dir, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    const Run r = run({"duplicate", dir, "TABLE", "--user", "manager"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("(23)"), qPrintable(r.err));
    QCOMPARE(field(dir, "TABLE-003", "DESCRIPTION"), QStringLiteral("<missing>"));
}

void TestBulkCopies::wrongPassword() {
    const QString dir = company();
    // The password comes only from stdin. The check that stderr lacks "wrong" is case-sensitive,
    // so it tests that the typed password is not echoed while the message's "Wrong" may appear.
    Run r = run({"duplicate", dir, "TABLE"}, "wrong\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Wrong user name or password"), qPrintable(r.err));
    // The password is not on the command line and never printed.
    QVERIFY(!r.err.contains("wrong"));
    // Empty stdin gives no password at all, which must also fail without any copy in the log.
    r = run({"duplicate", dir, "TABLE"}, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY(copyLog(dir).isEmpty());
}

void TestBulkCopies::listHeaderErrors_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << "header row";
    QTest::newRow("column without a name") << QByteArray("DESCRIPTION,,LEG\r\n") << "line 1";
    QTest::newRow("column twice") << QByteArray("LEG,DESCRIPTION,LEG\r\n") << "LEG is named twice";
    QTest::newRow("open quote") << QByteArray("DESCRIPTION\r\n\"open\r\n") << "line 2";
}

// A list that is wrong as a whole makes nothing at all.
void TestBulkCopies::listHeaderErrors() {
    QFETCH(QByteArray, list);
    QFETCH(QString, message);
    QVector<CopyChanges> rows;
    QString error;
    // The list is parsed directly, without running the program. The message check ignores case
    // because the errors expected here may say "line" or "Line".
    QVERIFY(!ParseCopyList(list, &rows, &error));
    QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
}

// A column that names neither a field of the list nor a stock record (most often a misspelt
// field) is refused as an unknown column before the password is asked and anything is made.
void TestBulkCopies::unknownColumnMakesNothing_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("column");
    QTest::newRow("misspelt field")
        << QByteArray("DESCRIPTON,LEG\r\nNew name,1\r\n") << "DESCRIPTON";
    QTest::newRow("no such component")
        << QByteArray("DESCRIPTION,GHOST\r\nOne,0\r\nTwo,2\r\n") << "GHOST";
}

void TestBulkCopies::unknownColumnMakesNothing() {
    QFETCH(QByteArray, list);
    QFETCH(QString, column);
    const QString dir = company();
    const QString file = dir_.filePath(QStringLiteral("unknown%1.csv").arg(made_));
    QVERIFY(writeFile(file, list));
    // stdin is empty, so a password prompt would fail. The refusal must therefore come first, and
    // stderr must not mention a password at all.
    const Run r = run({"duplicate", dir, "TABLE", "--from", file}, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("line 1: unknown column \"%1\"").arg(column)),
             qPrintable(r.err));
    // The refusal lists the field columns a list may use.
    QVERIFY2(r.err.contains(QStringLiteral("DESCRIPTION, SALES_PRICE, MEMO")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("password")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QVERIFY(copyLog(dir).isEmpty());
}

void TestBulkCopies::logCommand() {
    const QString dir = company();
    QVERIFY(run({"duplicate", dir, "TABLE", "--count", "2"}).exitCode == 0);
    Run r = run({"log", dir});
    QCOMPARE(r.exitCode, 0);
    // Two copies give two log lines plus the "2 copies" total.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].contains(QStringLiteral("MANAGER  TABLE -> TABLE-003  cost 25.5  sales "
                                              "price 100  2 BOM lines")),
             qPrintable(lines[0]));
    QCOMPARE(lines[2], QStringLiteral("2 copies"));

    // With --csv the log is a header row plus one CRLF record per copy.
    r = run({"log", dir, "--csv"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("WHEN,USER,TEMPLATE_CODE,NEW_CODE,COST,SALES_PRICE,BOM_LINES\r\n"));
    QVERIFY2(r.out.contains(",MANAGER,TABLE,TABLE-004,25.5,100,2\r\n"), qPrintable(r.out));

    // A far-future --since matches nothing. Yesterday's ISO date includes both copies made today,
    // a word date exits with 2, and a missing folder exits with 1.
    r = run({"log", dir, "--since", "2999-01-01"});
    QCOMPARE(r.out, QStringLiteral("0 copies\n"));
    r = run({"log", dir, "--since", QDate::currentDate().addDays(-1).toString(Qt::ISODate)});
    QVERIFY(r.out.endsWith("2 copies\n"));
    QCOMPARE(run({"log", dir, "--since", "yesterday"}).exitCode, 2);
    QCOMPARE(run({"log", dir_.filePath("none")}).exitCode, 1);
}

// The admin command takes the window's rule: a copy is no template, and neither is a code
// outside the Template Prefix; the refusal names what it is.
void TestBulkCopies::onlyTemplatesAreCopied_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("template") << QStringList{} << "TABLE" << 0 << "TABLE-003";
    QTest::newRow("copy") << QStringList{} << "TABLE-002" << 1 << "copy of the template TABLE";
    // Under "/" as the delimiter, TABLE-002 is no copy and is copied itself as TABLE-002/001.
    QTest::newRow("copy under another delimiter")
        << QStringList{"--delimiter", "/"} << "TABLE-002" << 0 << "TABLE-002/001";
    QTest::newRow("outside the prefix")
        << QStringList{"--template-prefix", "TOP"} << "TABLE" << 1 << "Template Prefix \"TOP\"";
}

void TestBulkCopies::onlyTemplatesAreCopied() {
    QFETCH(QStringList, extra);
    QFETCH(QString, code);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const QString dir = company();
    const Run r = run(QStringList{"duplicate", dir, code} + extra);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    // A run without --count makes one copy, so the log holds 1 entry on success and 0 on refusal.
    QCOMPARE(copyLog(dir).size(), exitCode == 0 ? 1 : 0);
}

// Two users copying the same template at once: a code the other took meanwhile moves the
// copy on to the next free one, and both runs finish with all their copies.
void TestBulkCopies::twoRunsAtOnceBothFinish() {
    const QString dir = company();
    const int each = 25;
    QString error;
    // Two extra users with the same password, so each run logs in as a different user.
    for (const char* user : {"ANNA", "BOB"})
        QVERIFY2(AddUser(dir, QString::fromLatin1(user), QStringLiteral("secret"), &error),
                 qPrintable(error));
    QProcess a;
    QProcess b;
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company"));
    int started = 0;
    // Both processes are started before either is waited on, so their copies can be made at the
    // same time.
    for (auto [p, user] : {std::pair<QProcess*, const char*>{&a, "ANNA"}, {&b, "BOB"}}) {
        p->start(program, {"duplicate", dir, "TABLE", "--count", QString::number(each), "--user",
                           QString::fromLatin1(user)});
        if (p->waitForStarted()) {
            p->write("secret\n");
            p->closeWriteChannel();
            ++started;
        }
    }
    QCOMPARE(started, 2);
    QStringList codes;
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // 25 code lines plus the summary line per run.
        QCOMPARE(lines.size(), each + 1);
        QCOMPARE(lines.last(), QStringLiteral("%1 copies of TABLE made").arg(each));
        for (int i = 0; i < each; ++i)
            codes << lines[i].section(' ', 0, 0);
    }
    // 50 distinct codes after removing duplicates means no code was handed out to both runs.
    codes.removeDuplicates();
    QCOMPARE(codes.size(), 2 * each);
    const auto log = copyLog(dir);
    QCOMPARE(log.size(), 2 * each);
    for (const CopyLogEntry& row : log) {
        QVERIFY(codes.contains(row.newCode));
        // Every logged copy exists as a record and still has TOP in slot 2.
        QCOMPARE(field(dir, row.newCode, "COMPONENT_CODE_2"), QStringLiteral("TOP"));
    }
}

// Lists read as a stream, with the import's limits: endless or huge input is refused at the
// line where it goes wrong without being read whole, and text that is no CSV anywhere in a
// file makes nothing.
void TestBulkCopies::bulkInput_data() {
    QTest::addColumn<QByteArray>("list"); // "<zero>": /dev/zero
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("made");
    QByteArray bigTail;
    for (int i = 0; i < 200000; ++i)
        bigTail += "Copy " + QByteArray::number(i) + ",1\r\n";
    const QByteArray clock = "\xF0\x9F\x95\x90"; // U+1F550, two UTF-16 units
    QTest::newRow("endless zeros") << QByteArray("<zero>") << 1 << "longer than" << 0;
    QTest::newRow("no line breaks")
        << "DESCRIPTION\r\n" + QByteArray(8 << 20, 'x') << 1 << "Line 2" << 0;
    QTest::newRow("bad line 2 of a big file") << "DESCRIPTION,SALES_PRICE\r\nTwo,abc\r\n" + bigTail
                                              << 1 << "line 2: SALES_PRICE \"abc\"" << 0;
    QTest::newRow("open quote at the end of a big file")
        << "DESCRIPTION,SALES_PRICE\r\n" + bigTail + "\"open,1\r\n"
        << 1 << "Line 200002" << 0;
    // 60 such characters are 120 UTF-16 units. Accepting 60 and refusing 61 shows that the limit
    // counts characters, not UTF-16 units.
    QTest::newRow("60 characters outside the BMP")
        << "DESCRIPTION\r\n" + clock.repeated(60) + "\r\n"
        << 0 << "" << 1;
    QTest::newRow("61 characters outside the BMP")
        << "DESCRIPTION\r\n" + clock.repeated(61) + "\r\n"
        << 1 << "DESCRIPTION is longer than 60" << 0;
}

void TestBulkCopies::bulkInput() {
    QFETCH(QByteArray, list);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, made);
    const QString dir = company();
    QString file = QStringLiteral("/dev/zero");
    // "<zero>" reads /dev/zero, an endless stream of zero bytes. Any other list is written to a
    // file first.
    if (list != "<zero>") {
        file = dir_.filePath(QStringLiteral("bulk%1.csv").arg(made_));
        QVERIFY(writeFile(file, list));
    }
    const Run r = run({"duplicate", dir, "TABLE", "--from", file});
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(copyLog(dir).size(), made);
    // On success stdout has one line per copy plus the summary. On failure only the lines of
    // copies made appear there.
    QCOMPARE(r.out.count(QLatin1Char('\n')), made + (exitCode == 0 ? 1 : 0));
    // Only the 60-character case makes a copy, and its description must be exactly the 60
    // characters written to the list.
    if (made == 1)
        QCOMPARE(field(dir, "TABLE-003", "DESCRIPTION"),
                 QString::fromUtf8(list.mid(list.indexOf('\n') + 1).trimmed()));
}

QTEST_GUILESS_MAIN(TestBulkCopies)
#include "test_bulkcopies.moc"
