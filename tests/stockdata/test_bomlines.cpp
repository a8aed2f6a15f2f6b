// The compact copy of a record's BOM slots both stores keep: what is packed unpacks to the
// same slots, codes and quantities, and a text that is not in the format is refused.
#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace replikat;
using namespace replikat::store;

namespace {

struct Slot {
    int slot;
    QString code;
    double quantity;
};

QByteArray pack(const QVector<Slot>& slots) {
    return PackBomLines(
        [&](int slot) {
            for (const Slot& s : slots) {
                if (s.slot == slot)
                    return QStringView(s.code);
            }
            return QStringView();
        },
        [&](int slot) {
            for (const Slot& s : slots) {
                if (s.slot == slot)
                    return s.quantity;
            }
            return 0.0;
        });
}

} // namespace

class TestBomLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void slotsAboveTheLimitAreLeftOut();
    void malformedTextIsRefused_data();
    void malformedTextIsRefused();
    void numbersOfEveryLength_data();
    void numbersOfEveryLength();
};

void TestBomLines::roundTrip_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("quantity");
    QTest::newRow("whole") << "PART1" << 12.0;
    QTest::newRow("tenth") << "PART1" << 0.1;
    QTest::newRow("every digit") << "PART1" << 0.1 + 0.2;
    QTest::newRow("third") << "PART1" << 1.0 / 3;
    QTest::newRow("tiny") << "PART1" << 1e-7;
    QTest::newRow("huge") << "PART1" << 1.2345678901234568e+17;
    QTest::newRow("near the largest") << "PART1" << 1.5e308;
    QTest::newRow("negative") << "PART1" << -2.5;
    QTest::newRow("zero") << "PART1" << 0.0;
    QTest::newRow("spaces kept") << "  P 1  " << 1.0;
    QTest::newRow("digits and spaces as a code") << "12 3 4 " << 5.0;
    QTest::newRow("beyond ASCII") << QString::fromUtf8("Ä-€-\xF0\x9F\x94\xA9") << 2.0;
    QTest::newRow("line break in a code") << "A\nB" << 1.0;
    QTest::newRow("thirty characters") << QString(30, QChar(0x20AC)) << 3.0;
}

void TestBomLines::roundTrip() {
    QFETCH(QString, code);
    QFETCH(double, quantity);
    const QVector<Slot> slots{{1, "FIRST", 1}, {7, code, quantity}, {50, "LAST", 0.5}};
    const QByteArray packed = pack(slots);
    std::vector<BomLineView> lines;
    QVERIFY2(UnpackBomLines(packed, 50, &lines), packed.constData());
    QCOMPARE(lines.size(), size_t(3));
    for (size_t i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].slot, slots[int(i)].slot);
        QCOMPARE(lines[i].code.toString(), slots[int(i)].code);
        // Exactly the double written, not one near it.
        QCOMPARE(std::memcmp(&lines[i].quantity, &slots[int(i)].quantity, sizeof(double)), 0);
    }
}

void TestBomLines::slotsAboveTheLimitAreLeftOut() {
    const QByteArray packed = pack({{3, "A", 1}, {10, "B", 2}, {11, "C", 3}, {50, "D", 4}});
    std::vector<BomLineView> lines;
    QVERIFY(UnpackBomLines(packed, 10, &lines));
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[1].code.toString(), QStringLiteral("B"));
    QVERIFY(UnpackBomLines(QByteArray(), 50, &lines));
    QVERIFY(lines.empty());
    QCOMPARE(pack({{1, "", 5}}), QByteArray()); // a slot without a code is no line
}

void TestBomLines::malformedTextIsRefused_data() {
    QTest::addColumn<QByteArray>("packed");
    QTest::newRow("no quantity") << QByteArray("1 5 PART1\n");
    QTest::newRow("length past the end") << QByteArray("1 2 9 PART1\n");
    QTest::newRow("length short of the code") << QByteArray("1 2 3 PART1\n");
    QTest::newRow("no line end") << QByteArray("1 2 5 PART1");
    QTest::newRow("negative length") << QByteArray("1 2 -5 PART1\n");
    QTest::newRow("not a number") << QByteArray("1 x 5 PART1\n");
    QTest::newRow("cut short") << QByteArray("1 2 5 PART1\n3 4");
    QTest::newRow("a slot beyond any") << QByteArray("1234567890 2 5 PART1\n");
    QTest::newRow("a sign before the slot") << QByteArray("+1 2 5 PART1\n");
}

void TestBomLines::malformedTextIsRefused() {
    QFETCH(QByteArray, packed);
    std::vector<BomLineView> lines;
    QVERIFY(!UnpackBomLines(packed, 50, &lines));
}

// Short numbers are read several digits at a time; each length, and each distance from the
// end of the text (where fewer than eight bytes are left), must read as the long way does.
void TestBomLines::numbersOfEveryLength_data() {
    QTest::addColumn<QByteArray>("number");
    for (const char* n : {"0", "7", "42", "305", "1009", "54321", "123456", "9999999", "10000000",
                          "123456789", "007"})
        QTest::newRow(n) << QByteArray(n);
}

void TestBomLines::numbersOfEveryLength() {
    QFETCH(QByteArray, number);
    const double value = number.toDouble();
    for (int codeBytes = 1; codeBytes <= 9; ++codeBytes) {
        const QByteArray code(codeBytes, 'C');
        QByteArray packed =
            number + ' ' + number + ' ' + QByteArray::number(codeBytes) + ' ' + code + '\n';
        packed = "2 " + number + " 1 X\n" + packed; // and the same quantity after another line
        std::vector<BomLineView> lines;
        QVERIFY2(UnpackBomLines(packed, std::numeric_limits<int>::max(), &lines),
                 packed.constData());
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].quantity, value);
        QCOMPARE(lines[1].slot, int(value));
        QCOMPARE(lines[1].quantity, value);
        QCOMPARE(lines[1].code.size(), qsizetype(codeBytes));
    }
}

QTEST_GUILESS_MAIN(TestBomLines)
#include "test_bomlines.moc"
