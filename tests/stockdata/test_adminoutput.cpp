// replikat-company against lost output and missing input: a full disk, a full device, a file
// that may only grow so far, standard input that ends early.
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace replikat;

namespace {

// Result of one command run; exitCode stays -1 when the program does not start, does not finish
// within 60 seconds, or ends by a signal rather than a normal exit.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct Options {
    QByteArray input;
    QString stdoutFile;        // standard output goes here instead of a pipe
    // A value of -1 leaves the limit unset, so the command may write as much as the device allows.
    qint64 fileSizeLimit = -1; // bytes any file the command writes may grow to (a full disk)
};

// Starts replikat-company from the test binary's own folder, feeds it the whole input and then
// closes standard input, waits for it to end, and collects both output streams.
Run run(const QStringList& args, const Options& o = {}) {
    QProcess p;
    p.setProgram(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company")));
    p.setArguments(args);
    if (!o.stdoutFile.isEmpty())
        p.setStandardOutputFile(o.stdoutFile);
    if (o.fileSizeLimit >= 0) {
        const auto limit = static_cast<rlim_t>(o.fileSizeLimit);
        // The modifier runs in the child between fork and exec, so the size limit binds only the
        // command and never the test process itself.
        p.setChildProcessModifier([limit] {
            // Past the limit write() fails with EFBIG, as on a full disk, instead of a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit l{limit, limit};
            setrlimit(RLIMIT_FSIZE, &l);
        });
    }
    p.start();
    Run r;
    if (!p.waitForStarted())
        return r;
    p.write(o.input);
    // Closing the channel gives the child end of input; with an empty input it sees end of file at
    // once, which the "no input at all" row relies on.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A file that cannot be opened reads as an empty array, so it compares unequal to any non-empty
// expected content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAdminOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lostOutput_data();
    void lostOutput();
    void password_data();
    void password();

private:
    QTemporaryDir dir_;
    QString company_;
};

// One demo company serves every lostOutput row; the password rows each create their own company
// instead.
void TestAdminOutput::initTestCase() {
    QVERIFY(dir_.isValid());
    company_ = dir_.filePath(QStringLiteral("demo"));
    const Run r = run({QStringLiteral("demo"), company_});
    QVERIFY2(r.exitCode == 0, r.err.constData());
}

void TestAdminOutput::lostOutput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stdoutFile"); // "OUT" stands for a file in the test folder
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("message");
    // The company's own -shm file (32 KiB) must still fit; the export (about 90 KB) must not.
    const qint64 kFullDisk = 40000;
    const QString co = QStringLiteral("CO");
    const QString out = QStringLiteral("OUT");
    QTest::newRow("export >/dev/full")
        << QStringList{"export", co} << "/dev/full" << qint64(-1) << QByteArray("No space left");
    QTest::newRow("show >/dev/full") << QStringList{"show", co, "BENCH-001"} << "/dev/full"
                                     << qint64(-1) << QByteArray("standard output");
    QTest::newRow("help >/dev/full")
        << QStringList{"--help"} << "/dev/full" << qint64(-1) << QByteArray("standard output");
    QTest::newRow("export > file on a full disk")
        << QStringList{"export", co} << out << kFullDisk << QByteArray("File too large");
    QTest::newRow("export FILE on a full disk")
        << QStringList{"export", co, out} << QString() << kFullDisk << QByteArray("File too large");
    QTest::newRow("export /dev/full") << QStringList{"export", co, "/dev/full"} << QString()
                                      << qint64(-1) << QByteArray("No space left");
    QTest::newRow("export FILE from no company")
        << QStringList{"export", "NOCO", out} << QString() << qint64(-1) << QByteArray("NOCO");
}

void TestAdminOutput::lostOutput() {
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, message);
    // Each row gets its own folder, so the leftover-file check below sees only what this row
    // wrote.
    QTemporaryDir folder;
    const QString outFile = folder.filePath(QStringLiteral("stock.csv"));
    // A good earlier export that a failed one must not damage.
    const QByteArray good = "STOCK_CODE\r\nKEEP\r\n";
    {
        QFile f(outFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(good);
    }
    // The placeholders become real paths here because those paths are known only at run time:
    // company_ comes from initTestCase and outFile from this row's folder.
    for (QString& a : args) {
        if (a == QLatin1String("CO"))
            a = company_;
        else if (a == QLatin1String("NOCO"))
            a = dir_.filePath(QStringLiteral("NOCO"));
        else if (a == QLatin1String("OUT"))
            a = outFile;
    }
    Options o;
    o.stdoutFile = stdoutFile == QLatin1String("OUT") ? outFile : stdoutFile;
    o.fileSizeLimit = limit;
    const Run r = run(args, o);
    // Every row is a failure, so each must exit with 1 and name its cause on standard error.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    // Only when the command writes a file itself is there a promise to keep: the earlier export
    // must be unchanged byte for byte, and no other file, hidden temporaries included, may remain.
    // A redirected standard output is opened by the test and truncated before the command runs, so
    // it is not checked.
    if (stdoutFile.isEmpty()) {
        QCOMPARE(readAll(outFile), good);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("stock.csv")});
    }
}

void TestAdminOutput::password_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message"); // expected on standard error
    // An empty string also serves the failing row, where BOB must not exist at all.
    QTest::addColumn<QString>("password");   // the password BOB then has, when added
    QTest::newRow("no input at all")
        << QByteArray() << 1 << QByteArray("no password given") << QString();
    QTest::newRow("an empty line")
        << QByteArray("\n") << 0 << QByteArray("empty password") << QString();
    QTest::newRow("an empty line with CR")
        << QByteArray("\r\n") << 0 << QByteArray("empty password") << QString();
    QTest::newRow("a line without its end")
        << QByteArray("s3cret") << 0 << QByteArray() << QStringLiteral("s3cret");
    QTest::newRow("only the first line counts")
        << QByteArray("one\ntwo\n") << 0 << QByteArray() << QStringLiteral("one");
}

void TestAdminOutput::password() {
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(QString, password);
    QTemporaryDir folder;
    const QString company = folder.filePath(QStringLiteral("co"));
    // Each row starts from a fresh company, so BOB is never already present from an earlier row.
    QCOMPARE(run({"create", company, "--name", "Pw Ltd"}).exitCode, 0);
    Options o;
    o.input = input;
    const Run r = run({"add-user", company, "BOB"}, o);
    QCOMPARE(r.exitCode, exitCode);
    if (message.isEmpty())
        QCOMPARE(r.err, QByteArray());
    else
        QVERIFY2(r.err.contains(message), r.err.constData());
    // The library checks what add-user stored. After a success, BOB must log in with the expected
    // password, for example "one" when the input is "one\ntwo\n". After a failure, BOB must also
    // be refused with an empty password.
    auto store = CreateCompanyStore();
    const bool in = store->Connect(company, QStringLiteral("BOB"), password);
    QCOMPARE(in, exitCode == 0);
    if (in)
        store->Disconnect();
    else
        QVERIFY(!store->Connect(company, QStringLiteral("BOB"), QString()));
}

QTEST_GUILESS_MAIN(TestAdminOutput)
#include "test_adminoutput.moc"
