// The copy rules every door shares: decimals from the setup, slots, BOM totals, templates.
#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace replikat;

class TestCopyRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decimalPlaces_data();
    void decimalPlaces();
    void slotCount_data();
    void slotCount();
    void bomTotals_data();
    void bomTotals();
    void bomTotalIsTheRoundedRunningSum_data();
    void bomTotalIsTheRoundedRunningSum();
    void salesPrice_data();
    void salesPrice();
    void templateOrCopy_data();
    void templateOrCopy();
};

// The setup text is read by its leading number, rounded to nearest, and then kept between 0 and
// kMaxDecimals.
void TestCopyRules::decimalPlaces_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("places");
    QTest::newRow("two") << "2" << 2;
    QTest::newRow("none") << "0" << 0;
    // Rounded, not cut: a setup of 2.6 shows three places as the window always did.
    QTest::newRow("rounded up") << "2.6" << 3;
    QTest::newRow("rounded down") << "2.4" << 2;
    QTest::newRow("leading spaces and a tail") << "  3 places" << 3;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("clamped") << "99" << kMaxDecimals;
    QTest::newRow("huge") << "1e400" << 1; // the leading-number rule stops at the "e"
}

void TestCopyRules::decimalPlaces() {
    QFETCH(QString, setup);
    QFETCH(int, places);
    QCOMPARE(int(DecimalPlaces(setup)), places);
}

// The slot count is 50 when the version's number is at least 12 and 10 otherwise. 11.99 stays
// below 12, and "v12" has no leading number, so both give 10.
void TestCopyRules::slotCount_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("slots");
    QTest::newRow("12") << "12" << 50;
    QTest::newRow("13.5") << "13.5" << 50;
    QTest::newRow("11") << "11" << 10;
    QTest::newRow("11.99") << "11.99" << 10;
    QTest::newRow("empty") << "" << 10;
    QTest::newRow("text") << "v12" << 10;
}

void TestCopyRules::slotCount() {
    QFETCH(QString, version);
    QFETCH(int, slots);
    QCOMPARE(BomSlotCount(version), slots);
}

// Worked rows: 4 × 3.25 + 1 × 12.5 = 13.00 + 12.50 = 25.50. With no decimals, each 1.5 line rounds
// to 2, so the total is "4.", not 3. At three decimals, 0.9999 becomes 1.000 and 0.001 stays
// 0.001, giving 1.001. 2 × -1.255 rounds away from zero to -2.51.
void TestCopyRules::bomTotals_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<double>>("costs");
    QTest::addColumn<QString>("shown"); // the sum of the shown line totals
    QTest::addColumn<QString>("saved"); // the running total a save writes
    QTest::newRow("plain") << 2 << QList<double>{4, 1} << QList<double>{3.25, 12.5} << "25.50"
                           << "25.50";
    // Each 0.0033 is shown as 0.00 and the save's running total rounds back to 0 each time.
    QTest::newRow("small lines vanish")
        << 2 << QList<double>{0.33, 0.33, 0.33} << QList<double>{0.01, 0.01, 0.01} << "0.00"
        << "0.00";
    QTest::newRow("halves away from zero")
        << 2 << QList<double>{1} << QList<double>{1.005} << "1.01"
        << "1.01";
    QTest::newRow("no decimals") << 0 << QList<double>{1.5, 1.5} << QList<double>{1, 1} << "4."
                                 << "4.";
    QTest::newRow("three decimals")
        << 3 << QList<double>{3, 2} << QList<double>{0.3333, 0.0005} << "1.001"
        << "1.001";
    QTest::newRow("no lines") << 2 << QList<double>{} << QList<double>{} << "0.00"
                              << "0.00";
    QTest::newRow("negative cost") << 2 << QList<double>{2} << QList<double>{-1.255} << "-2.51"
                                   << "-2.51";
}

// Each line from BomTotal must format like the raw product, and the total shown on screen must
// match the total a save builds through AddToSavedTotal.
void TestCopyRules::bomTotals() {
    QFETCH(int, decimals);
    QFETCH(QList<double>, quantities);
    QFETCH(QList<double>, costs);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    BomTotal total(decimals);
    double running = 0;
    for (int i = 0; i < quantities.size(); ++i) {
        const double line = total.addLine(quantities[i], costs[i]);
        QCOMPARE(FormatNumber(line, decimals), FormatNumber(quantities[i] * costs[i], decimals));
        running = AddToSavedTotal(running, quantities[i], costs[i], decimals);
    }
    QCOMPARE(FormatNumber(total.value(), decimals), shown);
    QCOMPARE(FormatNumber(running, decimals), saved);
}

// The total is kept in whole units of the last decimal while it can be; it must stay exactly,
// bit for bit, the running sum rounded after every line, across the point where it stops
// counting and for lines handed over as shown texts or not.
void TestCopyRules::bomTotalIsTheRoundedRunningSum_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("scale");      // of the unit costs
    QTest::addColumn<bool>("shownCosts");   // costs already at the unit decimals
    QTest::addColumn<bool>("asLineTotals"); // through addLineTotal instead of addLine
    // Fifty lines of one each at just under 5e13 units: lines that round without the text
    // whose sum passes the 15 digits the text keeps.
    QTest::addColumn<bool>("longSums");
    QTest::newRow("cents") << 2 << 100.0 << true << false << false;
    QTest::newRow("cents, raw costs") << 2 << 100.0 << false << false << false;
    QTest::newRow("whole units") << 0 << 1000.0 << false << false << false;
    QTest::newRow("three decimals") << 3 << 10.0 << false << false << false;
    QTest::newRow("fifteen decimals") << 15 << 0.01 << false << false << false;
    QTest::newRow("past the counting range") << 2 << 2e11 << true << false << false;
    QTest::newRow("huge") << 2 << 1e14 << false << false << false;
    QTest::newRow("shown line totals") << 2 << 100.0 << true << true << false;
    QTest::newRow("line totals not shown") << 3 << 100.0 << false << true << false;
    QTest::newRow("line totals past the range") << 1 << 1e12 << true << true << false;
    QTest::newRow("long sums") << 2 << 4.9e11 << true << false << true;
}

void TestCopyRules::bomTotalIsTheRoundedRunningSum() {
    QFETCH(int, decimals);
    QFETCH(double, scale);
    QFETCH(bool, shownCosts);
    QFETCH(bool, asLineTotals);
    QFETCH(bool, longSums);
    // A fixed seed makes the 3000 random BOMs repeat run to run, so any failure can be reproduced.
    QRandomGenerator random(20261213);
    // Requiring matching sign bits means a -0.0 total fails against a 0.0 expectation, which ==
    // alone would accept.
    const auto same = [](double a, double b) {
        return a == b && std::signbit(a) == std::signbit(b);
    };
    for (int bom = 0; bom < 3000; ++bom) {
        BomTotal total(decimals);
        double running = 0;
        const int lines = longSums ? kMaxBomSlots : static_cast<int>(random.bounded(30));
        for (int i = 0; i < lines; ++i) {
            // A third of quantities are hundredths up to 9.99 and the rest are whole numbers from
            // 1 to 19. Costs span -0.4 to 1.6 times the scale, so some are negative.
            double quantity =
                random.bounded(3) == 0 ? random.bounded(1000) / 100.0 : random.bounded(1, 20);
            double cost = (random.generateDouble() * 2 - 0.4) * scale;
            if (longSums) {
                quantity = 1;
                cost = (0.9 + random.generateDouble() / 10) * scale;
            }
            if (random.bounded(8) == 0) // just at a half of the last decimal
                cost = (std::floor(cost * DecimalPower(decimals)) + 0.5) / DecimalPower(decimals);
            if (shownCosts)
                cost = RoundToDecimals(cost, decimals);
            // Line totals go straight into the total, and the expected sum rounds after each one,
            // just as for computed lines.
            if (asLineTotals) {
                total.addLineTotal(cost);
                running = RoundToDecimals(running + cost, decimals);
                continue;
            }
            const double line = total.addLine(quantity, cost);
            const double expectedLine = RoundToDecimals(quantity * cost, decimals);
            QVERIFY2(same(line, expectedLine), qPrintable(QStringLiteral("line %1 x %2: %3, not %4")
                                                              .arg(quantity)
                                                              .arg(cost, 0, 'g', 17)
                                                              .arg(line, 0, 'g', 17)
                                                              .arg(expectedLine, 0, 'g', 17)));
            running = RoundToDecimals(running + expectedLine, decimals);
        }
        QVERIFY2(same(total.value(), running), qPrintable(QStringLiteral("BOM %1: %2, not %3")
                                                              .arg(bom)
                                                              .arg(total.value(), 0, 'g', 17)
                                                              .arg(running, 0, 'g', 17)));
    }
}

// 14.5 × 1.5 = 21.75, and 1/3 rounds to 0.33. A zero or negative multiplier returns false and must
// leave the out value untouched.
void TestCopyRules::salesPrice_data() {
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<QString>("price");
    QTest::newRow("one and a half") << 14.5 << 1.5 << true << "21.75";
    QTest::newRow("rounded") << 1.0 << (1.0 / 3.0) << true << "0.33";
    QTest::newRow("zero keeps the stored price") << 10.0 << 0.0 << false << "";
    QTest::newRow("negative keeps the stored price") << 10.0 << -2.0 << false << "";
}

void TestCopyRules::salesPrice() {
    QFETCH(double, cost);
    QFETCH(double, multiplier);
    QFETCH(bool, applies);
    QFETCH(QString, price);
    double result = -1;
    QCOMPARE(SalesPriceFromCost(cost, multiplier, 2, &result), applies);
    if (applies)
        QCOMPARE(FormatNumber(result, 2), price);
    else
        QCOMPARE(result, -1.0);
}

// A code is a copy when the part after its last delimiter is a suffix, so BENCH-001-002 is a copy
// of BENCH-001. A-B stays a template. With "/" as the delimiter, BENCH-001 is a template. Prefix
// lists may contain spaces after commas.
void TestCopyRules::templateOrCopy_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("refusal"); // "" for a template; else a part of the message
    QTest::newRow("template") << "BENCH"
                              << ""
                              << "-"
                              << "";
    QTest::newRow("copy") << "BENCH-001"
                          << ""
                          << "-"
                          << "copy of the template BENCH";
    QTest::newRow("copy of a copy") << "BENCH-001-002"
                                    << ""
                                    << "-"
                                    << "copy of the template BENCH-001";
    QTest::newRow("delimiter inside a template") << "A-B"
                                                 << ""
                                                 << "-"
                                                 << "";
    QTest::newRow("other delimiter") << "BENCH-001"
                                     << ""
                                     << "/"
                                     << "";
    QTest::newRow("copy with its own delimiter") << "BENCH/007"
                                                 << ""
                                                 << "/"
                                                 << "copy of the template BENCH";
    QTest::newRow("outside the prefix") << "LEG"
                                        << "BE"
                                        << "-"
                                        << "Template Prefix \"BE\"";
    QTest::newRow("one of several prefixes") << "TOP"
                                             << "BE, TO"
                                             << "-"
                                             << "";
    QTest::newRow("no delimiter makes no copies") << "BENCH001"
                                                  << ""
                                                  << ""
                                                  << "";
}

// Starts from the defaults so that only the prefix and delimiter vary. NotATemplate's reason and
// IsTemplateCode must agree on every row.
void TestCopyRules::templateOrCopy() {
    QFETCH(QString, code);
    QFETCH(QString, prefix);
    QFETCH(QString, delimiter);
    QFETCH(QString, refusal);
    DuplicationOptions options = DuplicationOptions::defaults();
    options.templatePrefix = prefix;
    options.suffixDelimiter = delimiter;
    const QString why = NotATemplate(code, options);
    QCOMPARE(why.isEmpty(), refusal.isEmpty());
    QCOMPARE(IsTemplateCode(code, options), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestCopyRules)
#include "test_copyrules.moc"
