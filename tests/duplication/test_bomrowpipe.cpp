// Rows handed from a store's read to a reader on another thread: all of them, whole and in the
// order read, whether their lines come packed or not; what the reader throws stops the read;
// a read given up half-way leaves no thread behind.
#include "duplication/bomrowpipe.h"
#include "stockdata/shared/bomlines.h"

#include <QTest>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace replikat;

namespace {

// What a reader saw, one text per row, so that two reads compare as lists.
class Recorder final : public BomRecordReader {
public:
    // The index of the row at which take throws before recording anything; -1 never throws.
    // Because seen grows by one per row, its size is the number of rows recorded so far.
    int throwAt = -1;
    QStringList seen;
    std::thread::id thread;
    void take(const BomRecordRow& row) override {
        thread = std::this_thread::get_id();
        if (seen.size() == throwAt)
            throw std::runtime_error("the reader failed");
        // Code, description, prices and every line's slot:code:quantity are joined with '|'. Two
        // reads compare equal only when all of these match, row for row.
        QString text = row.code.toString() + QLatin1Char('|') + row.description.toString() +
                       QLatin1Char('|') + QString::number(row.lastPurchasePrice) +
                       QLatin1Char('|') + QString::number(row.salesPrice);
        for (int i = 0; i < row.lineCount; ++i)
            text += QStringLiteral("|%1:%2:%3")
                        .arg(row.lines[i].slot)
                        .arg(row.lines[i].code.toString())
                        .arg(row.lines[i].quantity);
        seen << text;
    }
};

// The rows of a read, kept alive for as long as the views into them are handed over.
struct Rows {
    // Owns every string the BomRecordRow views point into. Returning Rows moves the vectors'
    // buffers, not the strings in them, so the views stay valid.
    std::vector<std::string> codes, descriptions, packed;
    std::vector<std::vector<std::string>> lineCodes;
    std::vector<std::vector<BomLineView>> lines;
    std::vector<BomRecordRow> rows;
};

// `count` rows of `linesEach` lines; every `packEvery`-th row (0: none) packed; row `bigAt`
// with a description larger than a batch's room.
Rows makeRows(int count, int linesEach, int packEvery, int bigAt = -1) {
    Rows r;
    r.codes.resize(size_t(count));
    r.descriptions.resize(size_t(count));
    r.packed.resize(size_t(count));
    r.lineCodes.resize(size_t(count));
    r.lines.resize(size_t(count));
    r.rows.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto at = size_t(i);
        r.codes[at] = "CODE" + std::to_string(i);
        // Row bigAt gets a description of 3 << 20 = 3,145,728 bytes.
        r.descriptions[at] = i == bigAt ? std::string(3 << 20, 'd') : "Item " + std::to_string(i);
        BomRecordRow& row = r.rows[at];
        row.code = QUtf8StringView(r.codes[at].data(), qsizetype(r.codes[at].size()));
        row.description =
            QUtf8StringView(r.descriptions[at].data(), qsizetype(r.descriptions[at].size()));
        row.lastPurchasePrice = i * 0.25;
        row.salesPrice = i;
        // With packEvery 2, rows 0, 2, 4 and so on are packed; row 0 is packed whenever packEvery
        // > 0.
        const bool packed = packEvery > 0 && i % packEvery == 0;
        QByteArray text;
        for (int k = 0; k < linesEach; ++k) {
            r.lineCodes[at].push_back("PART" + std::to_string((i + k) % 97));
            const std::string& code = r.lineCodes[at].back();
            const QUtf8StringView view(code.data(), qsizetype(code.size()));
            store::AppendBomLine(&text, k + 1, view, k + 0.5);
        }
        // The line views are taken only after lineCodes for this row is complete. An earlier
        // push_back may have moved short strings held inline, which would leave views into them
        // dangling.
        for (int k = 0; k < linesEach; ++k) {
            const std::string& code = r.lineCodes[at][size_t(k)];
            r.lines[at].push_back(
                {k + 1, QUtf8StringView(code.data(), qsizetype(code.size())), k + 0.5});
        }
        if (packed) {
            r.packed[at] = text.toStdString();
            row.packed = true;
            row.packedLines = QByteArrayView(r.packed[at].data(), qsizetype(r.packed[at].size()));
            row.packedSlots = 50;
        } else {
            row.lineCount = linesEach;
            row.lines = r.lines[at].data();
        }
    }
    return r;
}

// Builds the expected list on this thread without a pipe. Every row is forced unpacked with its
// own line views, so a packed row must decode through the pipe to the same text as its plain
// lines.
QStringList direct(const Rows& rows) {
    Recorder recorder;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        BomRecordRow row = rows.rows[i];
        row.packed = false;
        row.lineCount = int(rows.lines[i].size());
        row.lines = rows.lines[i].data();
        recorder.take(row);
    }
    return recorder.seen;
}

} // namespace

class TestBomRowPipe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRowInOrder_data();
    void everyRowInOrder();
    void aFailingReaderStopsTheRead_data();
    void aFailingReaderStopsTheRead();
    void damagedPackedLinesNameTheRecord();
    void aReadGivenUpLeavesNoThread();
};

void TestBomRowPipe::everyRowInOrder_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("linesEach");
    QTest::addColumn<int>("packEvery");
    QTest::addColumn<int>("bigAt");
    // Each data row is count, linesEach, packEvery and bigAt. With 0 rows the pipe must still
    // finish, and the reader records nothing.
    QTest::newRow("none") << 0 << 3 << 0 << -1;
    QTest::newRow("one batch, taken here") << 10 << 3 << 2 << -1;
    QTest::newRow("just one batch") << 1024 << 2 << 0 << -1;
    QTest::newRow("one past a batch") << 1025 << 2 << 1 << -1;
    QTest::newRow("many batches, mixed") << 9000 << 20 << 3 << -1;
    QTest::newRow("no lines") << 3000 << 0 << 2 << -1;
    QTest::newRow("a row larger than a batch") << 3000 << 5 << 2 << 1500;
}

void TestBomRowPipe::everyRowInOrder() {
    QFETCH(int, count);
    QFETCH(int, linesEach);
    QFETCH(int, packEvery);
    QFETCH(int, bigAt);
    const Rows rows = makeRows(count, linesEach, packEvery, bigAt);
    Recorder recorder;
    std::vector<std::thread::id> progressThreads;
    {
        BomRowPipe pipe(recorder,
                        [&](int) { progressThreads.push_back(std::this_thread::get_id()); });
        for (const BomRecordRow& row : rows.rows)
            pipe.take(row);
        pipe.finish();
        QCOMPARE(pipe.rowsRead(), count);
    }
    QCOMPARE(recorder.seen, direct(rows));
    // Progress is expected once per thousand rows: 9000 rows give 9 calls, 1025 give 1, and 0 give
    // none. Every call must run on the thread that feeds the pipe.
    QCOMPARE(int(progressThreads.size()), count / 1000);
    for (const std::thread::id id : progressThreads)
        QVERIFY(id == std::this_thread::get_id());
}

void TestBomRowPipe::aFailingReaderStopsTheRead_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("throwAt");
    QTest::newRow("in the only batch") << 100 << 50;
    QTest::newRow("on the other thread, early") << 20000 << 10;
    QTest::newRow("on the other thread, late") << 20000 << 15000;
}

void TestBomRowPipe::aFailingReaderStopsTheRead() {
    QFETCH(int, count);
    QFETCH(int, throwAt);
    // 4 lines per row, with every second row packed.
    const Rows rows = makeRows(count, 4, 2);
    Recorder recorder;
    recorder.throwAt = throwAt;
    BomRowPipe pipe(recorder);
    int taken = 0;
    QString failure;
    // The reader's exception may surface from take or from finish. The try covers both, and taken
    // counts the takes that returned normally.
    try {
        for (const BomRecordRow& row : rows.rows) {
            pipe.take(row);
            ++taken;
        }
        pipe.finish();
    } catch (const std::runtime_error& e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, QStringLiteral("the reader failed"));
    // Exactly throwAt rows were recorded: all rows before the failing one and none after it.
    QCOMPARE(recorder.seen.size(), throwAt);
    // The read stops within the few batches that may wait, not at its end.
    if (throwAt < count / 2)
        QVERIFY2(taken < count, qPrintable(QString::number(taken)));
}

void TestBomRowPipe::damagedPackedLinesNameTheRecord() {
    // All 5000 rows are packed. Row 3000's packed text is then replaced with a damaged 9-byte
    // text, and its view is repointed at the new string.
    Rows rows = makeRows(5000, 3, 1);
    rows.packed[3000] = "1 2 99 X\n";
    rows.rows[3000].packedLines = QByteArrayView(rows.packed[3000].data(), 9);
    Recorder recorder;
    BomRowPipe pipe(recorder);
    QString why;
    try {
        for (const BomRecordRow& row : rows.rows)
            pipe.take(row);
        pipe.finish();
    } catch (const DamagedBomRow& damaged) {
        why = damaged.why;
    }
    QVERIFY2(why.contains(QStringLiteral("CODE3000")), qPrintable(why));
    QVERIFY2(why.contains(QStringLiteral("cannot be read")), qPrintable(why));
    // The damaged row is CODE3000, the 3001st row, so at most rows 0 to 2999 can reach the reader.
    QVERIFY(recorder.seen.size() <= 3000);
}

// The store failed half-way: the pipe goes without finish(), and its thread with it.
void TestBomRowPipe::aReadGivenUpLeavesNoThread() {
    const Rows rows = makeRows(20000, 10, 2);
    Recorder recorder;
    {
        // Only 12000 of the 20000 rows are taken, and the pipe is destroyed without finish(). The
        // test relies on the destructor ending the pipe's thread.
        BomRowPipe pipe(recorder);
        for (int i = 0; i < 12000; ++i)
            pipe.take(rows.rows[size_t(i)]);
    }
    QVERIFY(recorder.seen.size() <= 12000);
    const QStringList all = direct(rows);
    // Whatever was recorded must be an unbroken prefix of the rows in feed order.
    QCOMPARE(recorder.seen, all.mid(0, recorder.seen.size()));
}

QTEST_GUILESS_MAIN(TestBomRowPipe)
#include "test_bomrowpipe.moc"
