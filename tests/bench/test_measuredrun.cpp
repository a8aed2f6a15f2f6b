// The bench's peak memory of a program is the program's own: a child that holds a known amount
// is reported with that amount over its base, however much its parent held when it started it.
#include "measuredrun.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace replikat::bench;

namespace {

// Every page written, so every page is resident; through volatile, so no write is left out.
std::unique_ptr<char[]> hold(int mb) {
    const size_t bytes = static_cast<size_t>(mb) << 20;
    std::unique_ptr<char[]> block(new char[bytes]);
    volatile char* pages = block.get();
    for (size_t i = 0; i < bytes; i += 4096)
        pages[i] = 0x5a;
    return block;
}

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps a shadow byte for every eight bytes the child writes: its memory too.
constexpr double kHeldPerMb = 1.125;
#else
constexpr double kHeldPerMb = 1.0;
#endif

} // namespace

class TestMeasuredRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void peakIsTheChildsOwn_data();
    void peakIsTheChildsOwn();
    void exitCodeAndTime();
};

void TestMeasuredRun::initTestCase() {
    // LeakSanitizer stops a process's threads through ptrace at exit, which a child already
    // traced by the measuring parent cannot do; the children's leaks are not what is tested.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");
}

void TestMeasuredRun::peakIsTheChildsOwn_data() {
    QTest::addColumn<int>("parentMb");
    QTest::addColumn<int>("childMb");
    QTest::newRow("small parent, 64 MB child") << 0 << 64;
    QTest::newRow("large parent, 64 MB child") << 256 << 64;
    QTest::newRow("large parent, 160 MB child") << 256 << 160;
}

void TestMeasuredRun::peakIsTheChildsOwn() {
    QFETCH(int, parentMb);
    QFETCH(int, childMb);
    const auto parent = hold(parentMb);
    const QString self = QCoreApplication::applicationFilePath();
    const MeasuredRun base = RunMeasured(self, {"--hold-mb", "0"});
    const MeasuredRun grown = RunMeasured(self, {"--hold-mb", QString::number(childMb)});
    QVERIFY(base.ok);
    QVERIFY(grown.ok);
    QVERIFY2(base.peakMb > 0, "no peak read");
    // What the child needs without its block is far below what the parent holds.
    QVERIFY2(base.peakMb < 48, qPrintable(QString::number(base.peakMb)));
    const double growth = grown.peakMb - base.peakMb;
    const double held = childMb * kHeldPerMb;
    QVERIFY2(growth >= held - 1 && growth <= held + 8,
             qPrintable(QStringLiteral("%1 MB over a base of %2 MB for %3 MB held")
                            .arg(growth)
                            .arg(base.peakMb)
                            .arg(childMb)));
    QVERIFY(parentMb == 0 || parent[0] == 0x5a);
}

void TestMeasuredRun::exitCodeAndTime() {
    const QString self = QCoreApplication::applicationFilePath();
    const MeasuredRun failed = RunMeasured(self, {"--exit", "3"});
    QVERIFY(!failed.ok);
    QCOMPARE(failed.exitCode, 3);
    QVERIFY(failed.peakMb > 0);
    const MeasuredRun slept = RunMeasured(self, {"--sleep-ms", "300"});
    QVERIFY(slept.ok);
    QVERIFY2(slept.ms >= 300, qPrintable(QString::number(slept.ms)));
    const MeasuredRun missing = RunMeasured(self + "-missing", {});
    QVERIFY(!missing.ok);
    QCOMPARE(missing.exitCode, 127);
}

int main(int argc, char** argv) {
    // The measured child: holds a block, ends with a code or after a pause. No Qt before it
    // is done, so its base stays small.
    if (argc == 3 && std::strcmp(argv[1], "--hold-mb") == 0) {
        const auto block = hold(std::atoi(argv[2]));
        return block ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--exit") == 0)
        return std::atoi(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--sleep-ms") == 0) {
        QTest::qSleep(std::atoi(argv[2]));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestMeasuredRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_measuredrun.moc"
