/*
 * Checks the number-text helpers against fixed tables and against large random sets. FormatNumber
 * is compared with referenceFormat, an independent formatter that rounds the 15-significant-digit
 * decimal form by string arithmetic. RoundToDecimals is compared with the text that FormatNumber
 * produces, read back by LeadingNumber. LeadingNumber, StrictNumber and GeneralNumber have their
 * own tables for partial input, strict input and short output, plus a locale check and round
 * trips. The random generators use fixed seeds, so a failing value recurs on every run.
 */
#include "core/numbertext.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

using namespace replikat;

namespace {

// The same text reached the plain way: the value's 15 significant digits, written at fixed
// precision, rounded half away from zero at `decimals` places by decimal arithmetic.
QString referenceFormat(double value, int decimals) {
    // Infinity and NaN are formatted as zero, matching the "infinity is 0" and "nan is 0" rows.
    if (!std::isfinite(value))
        value = 0;
    char buffer[40];
    // Scientific form with 14 digits after the point gives 15 significant digits, rounded from the
    // exact binary value; the sign is dropped here and put back at the end.
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 14)
                          .ptr;
    const QString sci = QString::fromLatin1(buffer, end - buffer); // d.dddddddddddddde+XX
    // These are the 15 digits without the point: 1.005 yields "1.00500000000000e+00" and so
    // "100500000000000".
    const QString digits = sci.left(1) + sci.mid(2, 14);
    // exp is the number of digits before the decimal point: 1 for 1.005 and -2 for 0.0033
    // (3.3e-03); zero is given 1.
    const int exp = value == 0 ? 1 : sci.mid(sci.indexOf(QLatin1Char('e')) + 1).toInt() + 1;
    // At least one integer place is kept, so a fraction still starts with "0".
    const int intLen = std::max(exp, 1);
    // Place q counts from the first integer place; one more than kept decides the rounding.
    QString kept;
    for (int q = 0; q < intLen + decimals + 1; ++q) {
        // i maps place q to an index into digits, and places before the first significant digit or
        // past the fifteenth read as '0'. For 0.0033 at 2 places the offset is 3, so q = 0..3
        // gives "0003", which then rounds down to "0.00".
        const int i = q - (intLen - exp);
        kept += value != 0 && i >= 0 && i < digits.size() ? digits.at(i) : QLatin1Char('0');
    }
    // Only the digit after the kept places decides. Because the magnitude is what gets rounded,
    // rounding up on 5 or more is half away from zero.
    const bool up = kept.back() >= QLatin1Char('5');
    kept.chop(1);
    if (up) {
        // Trailing 9s become 0 and the carry moves left, and if every place was 9 a new leading 1
        // appears. For 9.995 at 2 places, "9995" rounds up, "999" becomes "000" and then "1000",
        // giving "10.00".
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0 && kept.at(i) == QLatin1Char('9'); --i)
            kept[i] = QLatin1Char('0');
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
        else
            kept[i] = QChar(kept.at(i).unicode() + 1);
    }
    // whole counts the integer places after any carry; with 0 decimals the text ends in the point,
    // as in "13.".
    const int whole = static_cast<int>(kept.size()) - decimals;
    QString text = kept.left(whole) + QLatin1Char('.') + kept.mid(whole);
    // A minus sign is added only when some kept digit is nonzero, so -0.001 at 2 places gives
    // "0.00".
    if (value < 0 && kept.count(QLatin1Char('0')) != kept.size())
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void format_data();
    void format();
    void formatNeverNegativeZero();
    void formatMatchesDecimalArithmetic();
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
    void roundToDecimalsAgreesWithItsText_data();
    void roundToDecimalsAgreesWithItsText();
};

void TestNumberText::format_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two places pad") << 3.0 << 2 << "3.00";
    QTest::newRow("zero places trailing point") << 12.0 << 0 << "12.";
    QTest::newRow("zero places rounds") << 12.5 << 0 << "13.";
    // The double nearest 1.005 lies slightly below it, but its 15-digit form is 1.00500000000000,
    // so it rounds up.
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
    // Decimal counts are clamped to 0..15 before formatting.
    QTest::newRow("negative decimals clamp to 0") << 7.4 << -3 << "7.";
    QTest::newRow("absurd decimals clamp to 15") << 0.5 << 400 << "0.500000000000000";
    QTest::newRow("large value") << 1e20 << 2 << "100000000000000000000.00";
    QTest::newRow("tiny value") << 1e-20 << 2 << "0.00";
    QTest::newRow("infinity is 0") << std::numeric_limits<double>::infinity() << 2 << "0.00";
    QTest::newRow("nan is 0") << std::numeric_limits<double>::quiet_NaN() << 1 << "0.0";
    QTest::newRow("three places") << 1.0005 << 3 << "1.001";
    // As a double the sum is 0.30000000000000004; only 15 significant digits are read, so the
    // noise never reaches the text.
    QTest::newRow("17 digits read as 15") << 0.1 + 0.2 << 15 << "0.300000000000000";
    QTest::newRow("a third") << 1.0 / 3 << 15 << "0.333333333333333";
    QTest::newRow("15 whole digits") << 123456789012345.0 << 2 << "123456789012345.00";
    // Only 15 significant digits survive, so the sixteenth whole digit is written as 0.
    QTest::newRow("16 whole digits") << 1234567890123456.0 << 0 << "1234567890123460.";
    QTest::newRow("eight places") << 0.00000005 << 7 << "0.0000001";
    // The smallest subnormal double is nonzero but rounds to zero even at 15 places.
    QTest::newRow("below the normal range") << 5e-324 << 15 << "0.000000000000000";
}

void TestNumberText::format() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(value, decimals), expected);
}

// Prices of every kind: whole hundredths and the like (the common case), and any bit
// pattern of a double.
void TestNumberText::formatMatchesDecimalArithmetic() {
    QRandomGenerator random(20261213);
    for (int n = 0; n < 60000; ++n) {
        double value;
        // A quarter of the values are raw 64-bit patterns that reach every exponent; the
        // non-finite ones are skipped.
        if (n % 4 == 0) {
            quint64 bits = random.generate64();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                continue;
        } else {
            // The other values are whole numbers below 2e12 divided by 10^0 to 10^11, and the sign
            // is flipped when n is a multiple of 3.
            const double m = static_cast<double>(random.bounded(Q_INT64_C(2000000000000)));
            value = m / std::pow(10.0, random.bounded(12)) * (n % 3 == 0 ? -1 : 1);
        }
        // bounded(16) gives 0 to 15 places, which is the whole clamped range.
        const int decimals = random.bounded(16);
        const QString expected = referenceFormat(value, decimals);
        // The value is printed with 17 significant digits so that the exact double can be
        // reproduced.
        if (FormatNumber(value, decimals) != expected) {
            QFAIL(qPrintable(QStringLiteral("%1 at %2 places: %3, expected %4")
                                 .arg(QString::number(value, 'g', 17))
                                 .arg(decimals)
                                 .arg(FormatNumber(value, decimals), expected)));
        }
    }
}

void TestNumberText::formatNeverNegativeZero() {
    QCOMPARE(FormatNumber(-0.001, 2), QStringLiteral("0.00"));
    QCOMPARE(FormatNumber(-0.0, 2), QStringLiteral("0.00"));
    QCOMPARE(FormatNumber(-0.4, 0), QStringLiteral("0."));
}

void TestNumberText::leading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // A number is read from the start: leading spaces, an optional '-', then digits and at most
    // one point. Reading stops at the first other character, and the result is 0 when no digits
    // were read.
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
    // The comma is not a thousands separator here; it ends the number after "1".
    QTest::newRow("comma ends") << "1,234.50" << 1.0;
    QTest::newRow("tab is not a space") << "\t5" << 0.0;
    QTest::newRow("plus is not a sign") << "+5" << 0.0;
    // The fraction 10^-1001 is below the smallest double, so the exact value is 0.0.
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
    // A thousand nines exceed the double range, and the result is clamped to ±DBL_MAX instead of
    // becoming infinite.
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
    // Apart from surrounding spaces, the whole text must be one number; otherwise the optional
    // comes back empty.
    QTest::newRow("integer") << "250" << true << 250.0;
    QTest::newRow("decimal") << "2.5" << true << 2.5;
    QTest::newRow("spaces around") << " 7 " << true << 7.0;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("unit") << "12kg" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    // LeadingNumber clamps, but here a value past the double range counts as a failure.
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
    // The output is kept short: trailing zeros and the point are dropped, 1e20 and 0.000015 get no
    // exponent, and negative zero is written "0".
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
    // Both the Qt default locale and the C library's numeric locale are switched, since either one
    // could supply a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QCOMPARE(GeneralNumber(12.5), QStringLiteral("12.5"));
    QCOMPARE(FormatNumber(12.5, 2), QStringLiteral("12.50"));
    QCOMPARE(LeadingNumber(QStringLiteral("12.5")), 12.5);
    // Both locales are set back so that later tests read and write a point.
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
    // Each row's value must come back exactly through both parsers.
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

// The rounding takes a short cut past the text where it can; the text decides everywhere, so
// each family of values is checked against it, the near-halves most of all.
void TestNumberText::roundToDecimalsAgreesWithItsText_data() {
    QTest::addColumn<QVector<double>>("values");
    std::mt19937_64 random(20240601);
    QVector<double> lines;
    for (int i = 0; i < 20000; ++i) {
        // Prices are whole cents up to 9999.99 and quantities are up to 49.99; their products and
        // sums land near many half-cent boundaries in binary.
        const double price = static_cast<double>(random() % 1000000) / 100; // whole cents
        const double quantity = static_cast<double>(random() % 5000) / 100;
        lines << price * quantity << -(price * quantity) << price + quantity * 0.01;
    }
    QTest::newRow("line totals and sums") << lines;
    QVector<double> spread;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes run from 1e-20 to 1e15 and scale a uniform value in [0, 1).
        const double magnitude = std::pow(10.0, static_cast<int>(random() % 36) - 20);
        spread << unit(random) * magnitude << -unit(random) * magnitude;
    }
    QTest::newRow("every magnitude") << spread;
    QVector<double> halves;
    for (int d = 0; d <= kMaxDecimals; ++d) {
        for (int i = 0; i < 300; ++i) {
            // (k + 0.5) / 10^d is a decimal half at d places: k = 12 and d = 1 give 1.25, halfway
            // between 1.2 and 1.3.
            const double half = (static_cast<double>(random() % 100000) + 0.5) / std::pow(10.0, d);
            double below = half;
            double above = half;
            // The half itself is kept along with up to 3 representable steps below and above it,
            // found by nextafter, plus the negated values below.
            for (int step = 0; step < 4; ++step) {
                halves << below << above << -below;
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
            }
        }
    }
    QTest::newRow("near halves") << halves;
    QVector<double> edges{0.0,
                          -0.0,
                          1e15,
                          1e15 - 0.5,
                          999999999999999.5,
                          1e-300,
                          5e-324,
                          std::numeric_limits<double>::max(),
                          -1e300,
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          0.5,
                          1.5,
                          2.5,
                          0.05,
                          0.005};
    QTest::newRow("edges") << edges;
}

void TestNumberText::roundToDecimalsAgreesWithItsText() {
    QFETCH(QVector<double>, values);
    for (const double value : values) {
        for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
            // The text is the reference: FormatNumber rounds and LeadingNumber reads the result
            // back. NaN becomes "0.00" and so 0, and -0.001 becomes "0.00" and so +0.0.
            const double byText = LeadingNumber(FormatNumber(value, decimals));
            const double rounded = RoundToDecimals(value, decimals);
            // The sign bit is compared too, because -0.0 == 0.0 holds; returning -0.0 where the
            // text reads as +0.0 fails.
            if (rounded != byText || std::signbit(rounded) != std::signbit(byText))
                QFAIL(qPrintable(QStringLiteral("%1 at %2 decimals: %3, the text says %4")
                                     .arg(value, 0, 'g', 17)
                                     .arg(decimals)
                                     .arg(rounded, 0, 'g', 17)
                                     .arg(byText, 0, 'g', 17)));
        }
    }
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
