#include "core/numbertext.h"

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>

using namespace replikat;

class TestNumberText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void format_data();
    void format();
    void formatNeverNegativeZero();
    void leading_data();
    void leading();
    void leadingNeverInfinite_data();
    void leadingNeverInfinite();
    void strict_data();
    void strict();
    void general_data();
    void general();
    void generalIgnoresLocale();
    void generalRoundTrips_data();
    void generalRoundTrips();
    void roundToDecimals_data();
    void roundToDecimals();
};

void TestNumberText::format_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two places pad") << 3.0 << 2 << "3.00";
    QTest::newRow("zero places trailing point") << 12.0 << 0 << "12.";
    QTest::newRow("zero places rounds") << 12.5 << 0 << "13.";
    QTest::newRow("1.005 half up on the decimal") << 1.005 << 2 << "1.01";
    QTest::newRow("2.675 half up on the decimal") << 2.675 << 2 << "2.68";
    QTest::newRow("-0.125 half away from zero") << -0.125 << 2 << "-0.13";
    QTest::newRow("1.004 down") << 1.004 << 2 << "1.00";
    QTest::newRow("0.0033 to zero") << 0.0033 << 2 << "0.00";
    QTest::newRow("fraction keeps integer digit") << 0.5 << 3 << "0.500";
    QTest::newRow("carry across point") << 9.995 << 2 << "10.00";
    QTest::newRow("carry to new digit") << 999.9999 << 2 << "1000.00";
    QTest::newRow("no thousands separator") << 1234567.891 << 2 << "1234567.89";
    QTest::newRow("negative") << -14.5 << 2 << "-14.50";
    QTest::newRow("zero") << 0.0 << 2 << "0.00";
    QTest::newRow("negative decimals clamp to 0") << 7.4 << -3 << "7.";
    QTest::newRow("absurd decimals clamp to 15") << 0.5 << 400 << "0.500000000000000";
    QTest::newRow("large value") << 1e20 << 2 << "100000000000000000000.00";
    QTest::newRow("tiny value") << 1e-20 << 2 << "0.00";
    QTest::newRow("infinity is 0") << std::numeric_limits<double>::infinity() << 2 << "0.00";
    QTest::newRow("nan is 0") << std::numeric_limits<double>::quiet_NaN() << 1 << "0.0";
    QTest::newRow("three places") << 1.0005 << 3 << "1.001";
}

void TestNumberText::format() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(value, decimals), expected);
}

void TestNumberText::formatNeverNegativeZero() {
    QCOMPARE(FormatNumber(-0.001, 2), QStringLiteral("0.00"));
    QCOMPARE(FormatNumber(-0.0, 2), QStringLiteral("0.00"));
    QCOMPARE(FormatNumber(-0.4, 0), QStringLiteral("0."));
}

void TestNumberText::leading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("unit after number") << " 12.5kg" << 12.5;
    QTest::newRow("second point ends") << "1.2.3" << 1.2;
    QTest::newRow("minus point") << "-.5" << -0.5;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("minus space digit") << "- 5" << 0.0;
    QTest::newRow("trailing point") << "12." << 12.0;
    QTest::newRow("negative") << "-14.50" << -14.5;
    QTest::newRow("currency sign first") << "£12" << 0.0;
    QTest::newRow("comma ends") << "1,234.50" << 1.0;
    QTest::newRow("tab is not a space") << "\t5" << 0.0;
    QTest::newRow("plus is not a sign") << "+5" << 0.0;
    QTest::newRow("long zero fraction") << "0." + QString(1000, '0') + "1" << 0.0;
}

void TestNumberText::leading() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(LeadingNumber(text), expected);
}

void TestNumberText::leadingNeverInfinite_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("a thousand nines") << QString(1000, '9') << DBL_MAX;
    QTest::newRow("a thousand nines negative") << "-" + QString(1000, '9') << -DBL_MAX;
    QTest::newRow("leading zeros then digits") << QString(500, '0') + "42" << 42.0;
}

void TestNumberText::leadingNeverInfinite() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double v = LeadingNumber(text);
    QVERIFY(std::isfinite(v));
    QCOMPARE(v, expected);
}

void TestNumberText::strict_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "250" << true << 250.0;
    QTest::newRow("decimal") << "2.5" << true << 2.5;
    QTest::newRow("spaces around") << " 7 " << true << 7.0;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("unit") << "12kg" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("overflow") << QString(400, '9') << false << 0.0;
}

void TestNumberText::strict() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    const auto v = StrictNumber(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, expected);
}

void TestNumberText::general_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << 2.0 << "2";
    QTest::newRow("trailing zero dropped") << 12.50 << "12.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -1.5 << "-1.5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("15 digits") << 123456789.012345 << "123456789.012345";
    QTest::newRow("large no exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("small no exponent") << 0.000015 << "0.000015";
}

void TestNumberText::general() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(GeneralNumber(value), expected);
}

void TestNumberText::generalIgnoresLocale() {
    // A German desktop must not turn 12.5 into "12,5" in the store.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QCOMPARE(GeneralNumber(12.5), QStringLiteral("12.5"));
    QCOMPARE(FormatNumber(12.5, 2), QStringLiteral("12.50"));
    QCOMPARE(LeadingNumber(QStringLiteral("12.5")), 12.5);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
}

void TestNumberText::generalRoundTrips_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("price") << 19.99;
    QTest::newRow("quantity") << 0.333;
    QTest::newRow("negative cost") << -1234.5678;
    QTest::newRow("big") << 98765432109.5;
}

void TestNumberText::generalRoundTrips() {
    QFETCH(double, value);
    QCOMPARE(LeadingNumber(GeneralNumber(value)), value);
    QCOMPARE(*StrictNumber(GeneralNumber(value)), value);
}

void TestNumberText::roundToDecimals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("0.0033 to 0") << 0.0033 << 2 << 0.0;
    QTest::newRow("1.005 to 1.01") << 1.005 << 2 << 1.01;
    QTest::newRow("negative half") << -2.5 << 0 << -3.0;
}

void TestNumberText::roundToDecimals() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(RoundToDecimals(value, decimals), expected);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
