// The replikat-company command as a user runs it.
#include "stockdata/companystore.h"
#include "testsupport.h"
#include "useradmincases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

namespace {

using Run = replikat::test::AdminRun;

Run run(const QStringList& args, const QByteArray& input = QByteArray()) {
    return replikat::test::RunAdminCommand(args, input);
}

} // namespace

class TestCompanyCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void help();
    void version();
    void usageErrors_data();
    void usageErrors();
    void createAddUserImportShowExport();
    void failuresExitNonZero();
    void generate();
    void unknownSchemeRefusedEverywhere_data();
    void unknownSchemeRefusedEverywhere();
    void userAdministration();
    void commandHelp_data();
    void commandHelp();
    void nearestCommand_data();
    void nearestCommand();
    void checksInReadingOrder_data();
    void checksInReadingOrder();
    void unknownCopyColumn();
    void changesSayWhatWasDone();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();
    void addressWithAPasswordIsRefused_data();
    void addressWithAPasswordIsRefused();

private:
    QTemporaryDir dir_;
};

void TestCompanyCommand::help() {
    const Run r = run({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    for (const char* command :
         {"create", "add-user", "import", "export", "show", "demo", "generate"})
        QVERIFY2(r.out.contains(command), command);
}

void TestCompanyCommand::version() {
    const Run r = run({QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("replikat-company " REPLIKAT_VERSION "\n"));
}

void TestCompanyCommand::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("create without name") << QStringList{"create", "x"};
    QTest::newRow("create bad places")
        << QStringList{"create", "x", "--name", "X", "--qty-dp", "two"};
    QTest::newRow("unknown option") << QStringList{"demo", "x", "--fast"};
    QTest::newRow("show without code") << QStringList{"show", "x"};
    QTest::newRow("generate without records") << QStringList{"generate", "x"};
    QTest::newRow("password on the command line") << QStringList{"add-user", "x", "U", "secret"};
}

void TestCompanyCommand::usageErrors() {
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("replikat-company:"));
}

void TestCompanyCommand::createAddUserImportShowExport() {
    const QString company = dir_.filePath(QStringLiteral("made"));
    Run r = run({"create", company, "--name", "Made Ltd", "--qty-dp", "3", "--unit-dp", "4",
                 "--data-version", "11"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(ReadCompanyInfo(company).dataVersion, QStringLiteral("11"));

    // Standard input is not a terminal here: the first line is the password.
    r = run({"add-user", company, "BOB"}, "p@ss word\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(!r.out.contains("p@ss"));
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(company, QStringLiteral("bob"), QStringLiteral("p@ss word")),
             qPrintable(store->LastError()));
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_UNITDP")), QStringLiteral("4"));
    store->Disconnect();

    const QString csv = dir_.filePath(QStringLiteral("in.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("STOCK_CODE,DESCRIPTION,MEMO\r\nK1,Kit,\"a\\b\nc\"\r\n");
    f.close();
    r = run({"import", company, csv});
    QVERIFY2(r.exitCode == 0, r.err.constData());

    r = run({"show", company, "K1"});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.first(), QByteArray("STOCK_CODE=K1"));
    QVERIFY(lines.contains("DESCRIPTION=Kit"));
    QVERIFY(lines.contains("MEMO=a\\\\b\\nc"));
    QVERIFY(lines.contains("COMPONENT_QTY_50=0"));

    r = run({"export", company});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("STOCK_CODE,DESCRIPTION,"));
    QVERIFY(r.out.contains("K1,Kit,"));
    const QString out = dir_.filePath(QStringLiteral("out.csv"));
    r = run({"export", company, out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFile::exists(out));
}

void TestCompanyCommand::failuresExitNonZero() {
    const QString missing = dir_.filePath(QStringLiteral("missing"));
    Run r = run({"show", missing, "X"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("does not exist"));

    const QString company = dir_.filePath(QStringLiteral("demo"));
    QCOMPARE(run({"demo", company}).exitCode, 0);
    r = run({"demo", company});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("already holds a company"));
    r = run({"show", company, "NO-SUCH"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("not found"));

    const QString csv = dir_.filePath(QStringLiteral("bad.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("STOCK_CODE,SALES_PRICE\r\nOK1,1\r\nBAD,cheap\r\n");
    f.close();
    r = run({"import", company, csv});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("Line 3"));
    QCOMPARE(run({"show", company, "OK1"}).exitCode, 1); // nothing of the file was added
    r = run({"import", company, dir_.filePath(QStringLiteral("none.csv"))});
    QCOMPARE(r.exitCode, 1);
    r = run({"add-user", company, "MANAGER"}, "x\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("already exists"));
}

void TestCompanyCommand::generate() {
    const QString company = dir_.filePath(QStringLiteral("gen"));
    const Run r = run({"generate", company, "--records", "200", "--seed", "5"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    auto store = CreateCompanyStore();
    QVERIFY(store->Connect(company, QStringLiteral("MANAGER"), QString()));
    QCOMPARE(store->StockCount(), QStringLiteral("200"));
}

// An address of a scheme no store speaks is refused by every command the same way, and
// never taken for a folder (which would make "mysql:" in the current folder).
void TestCompanyCommand::unknownSchemeRefusedEverywhere_data() {
    QTest::addColumn<QStringList>("args");
    const QString a = QStringLiteral("mysql://db.example/shop");
    QTest::newRow("create") << QStringList{"create", a, "--name", "Shop"};
    QTest::newRow("add-user") << QStringList{"add-user", a, "ANNA"};
    QTest::newRow("import") << QStringList{"import", a, "stock.csv"};
    QTest::newRow("export") << QStringList{"export", a, "out.csv"};
    QTest::newRow("show") << QStringList{"show", a, "BENCH"};
    QTest::newRow("check") << QStringList{"check", a};
    QTest::newRow("log") << QStringList{"log", a};
    QTest::newRow("demo") << QStringList{"demo", a};
    QTest::newRow("generate") << QStringList{"generate", a, "--records", "10"};
    QTest::newRow("duplicate") << QStringList{"duplicate", a, "BENCH"};
}

void TestCompanyCommand::unknownSchemeRefusedEverywhere() {
    QFETCH(QStringList, args);
    QTemporaryDir cwd;
    {
        QFile csv(cwd.filePath(QStringLiteral("stock.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("STOCK_CODE,DESCRIPTION\r\nBENCH,Garden bench\r\n");
    }
    QProcess p;
    p.setWorkingDirectory(cwd.path());
    p.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company")),
        args);
    QVERIFY(p.waitForStarted());
    p.write("pw\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("\"mysql\", which this program cannot open")),
             qPrintable(err));
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("stock.csv")});
}

void TestCompanyCommand::userAdministration() {
    const QString company = dir_.filePath(QStringLiteral("users"));
    QCOMPARE(run({"demo", company}).exitCode, 0);
    replikat::test::CheckUserAdministration(company);
}

void TestCompanyCommand::commandHelp_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("flag");
    for (const char* command :
         {"create", "add-user", "passwd", "remove-user", "users", "import", "export", "show",
          "check", "demo", "generate", "duplicate", "log"}) {
        QTest::addRow("%s --help", command) << command << "--help";
        QTest::addRow("%s -h", command) << command << "-h";
    }
}

// COMMAND --help prints that command's usage and nothing is checked, read or asked.
void TestCompanyCommand::commandHelp() {
    QFETCH(QString, command);
    QFETCH(QString, flag);
    const Run r = run({command, dir_.filePath(QStringLiteral("none")), flag}, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QByteArray("Usage: replikat-company " + command.toUtf8() + ' ')),
             r.out.constData());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("none"))));
}

void TestCompanyCommand::nearestCommand_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("hint");
    QTest::newRow("a letter short") << "creat"
                                    << "create";
    QTest::newRow("letters swapped") << "dmeo"
                                     << "demo";
    QTest::newRow("a letter more") << "exports"
                                   << "export";
    QTest::newRow("capitals") << "USERS"
                              << "users";
    QTest::newRow("far from all") << "frobnicate"
                                  << "";
}

void TestCompanyCommand::nearestCommand() {
    QFETCH(QString, typed);
    QFETCH(QString, hint);
    const Run r = run({typed, "x"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QByteArray("unknown command " + typed.toUtf8())), r.err.constData());
    if (hint.isEmpty())
        QVERIFY2(!r.err.contains("did you mean"), r.err.constData());
    else
        QVERIFY2(r.err.contains(QByteArray("(did you mean " + hint.toUtf8() + "?)")),
                 r.err.constData());
}

void TestCompanyCommand::checksInReadingOrder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("notExpected");
    // A file that is wrong in its own way, to show it is not looked at first.
    QTest::newRow("import: the company before the file")
        << QStringList{"import", "MISSING", "BAD_CSV"} << "does not exist"
        << "unknown column";
    QTest::newRow("duplicate: the template before the password")
        << QStringList{"duplicate", "DEMO", "NOPE"} << "NOPE was not found"
        << "password";
    QTest::newRow("duplicate: the company before the file")
        << QStringList{"duplicate", "MISSING", "BENCH", "--from", "BAD_CSV"} << "does not exist"
        << "unknown column";
    QTest::newRow("duplicate: the template before the file")
        << QStringList{"duplicate", "DEMO", "NOPE", "--from", "BAD_CSV"} << "NOPE was not found"
        << "unknown column";
    QTest::newRow("add-user: a taken name before the password")
        << QStringList{"add-user", "DEMO", "manager"} << "already exists"
        << "password";
    QTest::newRow("add-user: the company before the password")
        << QStringList{"add-user", "MISSING", "ANNA"} << "does not exist"
        << "password";
}

void TestCompanyCommand::checksInReadingOrder() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QFETCH(QString, notExpected);
    const QString demo = dir_.filePath(QStringLiteral("order-demo"));
    if (!QFileInfo::exists(demo))
        QCOMPARE(run({"demo", demo}).exitCode, 0);
    const QString bad = dir_.filePath(QStringLiteral("bad-header.csv"));
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("NO_SUCH_FIELD,DESCRIPTON\r\nx,y\r\n");
    }
    args.replaceInStrings(QStringLiteral("MISSING"), dir_.filePath(QStringLiteral("missing")));
    args.replaceInStrings(QStringLiteral("DEMO"), demo);
    args.replaceInStrings(QStringLiteral("BAD_CSV"), bad);
    // No password on standard input: asking for one would fail with "no password given".
    const Run r = run(args, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(expected.toUtf8()), r.err.constData());
    QVERIFY2(!r.err.contains(notExpected.toUtf8()), r.err.constData());
}

// A misspelt column of a list of copies is said as an unknown column, before the password.
void TestCompanyCommand::unknownCopyColumn() {
    const QString demo = dir_.filePath(QStringLiteral("column-demo"));
    QCOMPARE(run({"demo", demo}).exitCode, 0);
    const QString list = dir_.filePath(QStringLiteral("copies.csv"));
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("DESCRIPTON,SALES_PRICE\r\nNew name,10\r\n");
    }
    Run r = run({"duplicate", demo, "BENCH", "--from", list}, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("line 1: unknown column \"DESCRIPTON\""), r.err.constData());
    QVERIFY2(r.err.contains("DESCRIPTION, SALES_PRICE, MEMO"), r.err.constData());
    QVERIFY2(!r.err.contains("is not a number"), r.err.constData());
    QVERIFY2(!r.err.contains("password"), r.err.constData());

    // Component columns that are stock codes are known, on the template's BOM or not.
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("DESCRIPTION,SALES_PRICE\r\nNew name,10\r\n");
    }
    r = run({"duplicate", demo, "BENCH", "--from", list}, "\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.out.contains("BENCH-"), r.out.constData());
}

// Every command that changes something says what it did, in one line on standard output.
void TestCompanyCommand::changesSayWhatWasDone() {
    const QString made = dir_.filePath(QStringLiteral("said"));
    const QString demo = dir_.filePath(QStringLiteral("said-demo"));
    const QString csv = dir_.filePath(QStringLiteral("said.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("STOCK_CODE,DESCRIPTION\r\nS1,One\r\nS2,Two\r\n");
    }
    const struct {
        QStringList args;
        QByteArray input;
        QByteArray said;
    } steps[] = {
        {{"create", made, "--name", "Said Ltd"}, {}, "Created the company Said Ltd in "},
        {{"add-user", made, "ANNA"}, "pw\n", "Added user ANNA\n"},
        {{"passwd", made, "ANNA"}, "pw2\n", "Changed the password of user ANNA\n"},
        {{"import", made, csv}, {}, "Imported 2 stock records into "},
        {{"demo", demo}, {}, "Made the demo company in "},
        {{"export", made, dir_.filePath(QStringLiteral("said-out.csv"))},
         {},
         "Exported the stock records of "},
    };
    for (const auto& step : steps) {
        const Run r = run(step.args, step.input);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(r.out.startsWith(step.said), r.out.constData());
        QCOMPARE(r.out.count('\n'), 1);
    }
}

// A password line is taken as bytes, up to a limit: what cannot be the password meant is
// refused with a reason, not cut short or stored as something else.
void TestCompanyCommand::passwordFromStandardInput_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stored"); // the password that logs in, when the user was added
    QTest::addColumn<QByteArray>("message");
    const QByteArray utf16("h\0u\0n\0t\0e\0r\0"
                           "2\0\n\0",
                           16);
    QTest::newRow("plain") << QByteArray("hunter2\n") << 0 << "hunter2" << QByteArray();
    QTest::newRow("CRLF line") << QByteArray("hunter2\r\n") << 0 << "hunter2" << QByteArray();
    QTest::newRow("no line break at the end")
        << QByteArray("hunter2") << 0 << "hunter2" << QByteArray();
    QTest::newRow("UTF-8 letters")
        << QByteArray("p\xc3\xa4ss\xf0\x9f\x94\x91\n") << 0
        << QString::fromUtf8("p\xc3\xa4ss\xf0\x9f\x94\x91") << QByteArray();
    QTest::newRow("only the first line") << QByteArray("one\ntwo\n") << 0 << "one" << QByteArray();
    QTest::newRow("1024 bytes") << QByteArray(1024, 'k') + '\n'
                                << 0 << QString(1024, 'k') << QByteArray();
    QTest::newRow("empty line warns") << QByteArray("\n") << 0 << "" << QByteArray("warning");
    QTest::newRow("UTF-16") << utf16 << 1 << "" << QByteArray("NUL byte");
    QTest::newRow("leading NUL") << QByteArray("\0abc\n", 5) << 1 << "" << QByteArray("NUL byte");
    QTest::newRow("endless zeros")
        << QByteArray(4 << 20, '\0') << 1 << "" << QByteArray("longer than 1024 bytes");
    QTest::newRow("1025 bytes") << QByteArray(1025, 'k') + '\n'
                                << 1 << "" << QByteArray("longer than 1024 bytes");
    QTest::newRow("Latin-1") << QByteArray("p\xe4ss\n") << 1 << "" << QByteArray("not valid UTF-8");
    QTest::newRow("no input") << QByteArray() << 1 << "" << QByteArray("no password given");
}

void TestCompanyCommand::passwordFromStandardInput() {
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, stored);
    QFETCH(QByteArray, message);
    const QString company = dir_.filePath(QStringLiteral("stdin-") + QTest::currentDataTag());
    QCOMPARE(run({"demo", company}).exitCode, 0);
    const Run r = run({"add-user", company, "BOB"}, input);
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    QVERIFY2(message.isEmpty() == !r.err.contains("replikat-company:") || exitCode == 0,
             r.err.constData());
    if (!message.isEmpty())
        QVERIFY2(r.err.contains(message), r.err.constData());
    if (!input.isEmpty() && input.size() < 100)
        QVERIFY(!r.err.contains(input.trimmed()) || input.trimmed().isEmpty());
    auto store = CreateCompanyStore();
    if (exitCode == 0) {
        QVERIFY2(store->Connect(company, QStringLiteral("BOB"), stored),
                 qPrintable(store->LastError()));
        // The empty-password warning comes whenever the result is empty, and only then.
        QCOMPARE(r.err.contains("warning"), stored.isEmpty());
    } else {
        // Nothing was added: BOB is unknown with any password.
        QVERIFY(!store->Connect(company, QStringLiteral("BOB"), QString()));
        QVERIFY(!store->Connect(company, QStringLiteral("BOB"), QStringLiteral("h")));
    }
}

// Every command refuses an address that names a password, wherever and however it names it,
// before it reads anything or reaches a server, and never repeats the address.
void TestCompanyCommand::addressWithAPasswordIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    const QByteArray refused("Leave the password out");
    const QStringList addresses{
        "postgresql://clerk:Hidden99@127.0.0.1:1/co1",
        "postgresql://127.0.0.1:1/co1?password=Hidden99",
        "postgresql://127.0.0.1:1/co1?sslmode=disable&password=Hidden99",
        "postgresql://127.0.0.1:1/co1?password=Hidden99&password=",
        "postgresql://127.0.0.1:1/co1?password=",
        "postgresql://clerk:@127.0.0.1:1/co1",
        "postgresql://127.0.0.1:1/co1?pass%77ord=Hidden99",
        "postgresql://127.0.0.1:1/co1?PASSWORD=Hidden99",
        "postgresql://[::1/co1?password=Hidden99",
        "postgresql://clerk:Hid/den99@[::1]:1/co1",
        "postgres://clerk:Hidden99@db:99999/co1",
    };
    const QList<QStringList> commands{
        {"create", "A", "--name", "Shop"},
        {"add-user", "A", "ANNA"},
        {"import", "A", "in.csv"},
        {"export", "A"},
        {"show", "A", "X"},
        {"check", "A"},
        {"log", "A"},
        {"duplicate", "A", "T"},
        {"duplicate", "A", "T", "--from", "in.csv"},
    };
    for (const QStringList& command : commands) {
        for (int i = 0; i < addresses.size(); ++i) {
            QStringList args = command;
            args.replace(1, addresses[i]);
            QTest::addRow("%s %s, address %d", qPrintable(command[0]),
                          command.contains(QStringLiteral("--from")) ? "--from" : "", i)
                << args << refused;
        }
    }
    QTest::newRow("address as --from=VALUE")
        << QStringList{"duplicate", "co", "T", "--from=postgresql://u:Hidden99@db/co1"} << refused;
    // A malformed address is refused in the parser's words and goes nowhere either.
    QTest::newRow("show, malformed")
        << QStringList{"show", "postgresql://[::1/co1", "X"} << QByteArray("without its \"]\"");
    QTest::newRow("log, other scheme")
        << QStringList{"log", "mysql://db/co1"} << QByteArray("scheme \"mysql\"");
}

void TestCompanyCommand::addressWithAPasswordIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const Run r = run(args, "pw\n");
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), r.err.constData());
    for (const QByteArray& secret : {QByteArray("Hidden99"), QByteArray("Hid/den99"),
                                     QByteArray("co1"), QByteArray("127.0.0.1")}) {
        QVERIFY2(!r.err.contains(secret), r.err.constData());
        QVERIFY(!r.out.contains(secret));
    }
}

QTEST_GUILESS_MAIN(TestCompanyCommand)
#include "test_companycommand.moc"
