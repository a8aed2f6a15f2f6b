/*
 * Tests DuplicationOptions and one Session rule with Qt Test: each `_data` slot fills a table of
 * rows, and its partner slot reads them back by column name through QFETCH. The options hold their
 * settings as text, so most rows check how that text becomes numbers: a suffix digit count, a
 * price factor, and a component limit taken from the session's version text.
 */
#include "core/duplicationoptions.h"
#include "core/session.h"

#include <QTest>

using namespace replikat;

class TestDuplicationOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsLetANewUserStart();
    void items();
    void suffixDigits_data();
    void suffixDigits();
    void multiplier_data();
    void multiplier();
    void maxBomComponents_data();
    void maxBomComponents();
};

void TestDuplicationOptions::defaultsLetANewUserStart() {
    // The delimiter and suffix length default to text values, and both prefixes and the multiplier
    // start empty.
    const auto o = DuplicationOptions::defaults();
    QCOMPARE(o.suffixDelimiter, QStringLiteral("-"));
    QCOMPARE(o.suffixLength, QStringLiteral("3"));
    QVERIFY(o.templatePrefix.isEmpty());
    QVERIFY(o.componentPrefix.isEmpty());
    QVERIFY(o.priceMultiplier.isEmpty());
}

void TestDuplicationOptions::items() {
    DuplicationOptions o;
    // Items 1 to 5 receive "11" to "55", with item 1 landing in templatePrefix and item 5 in
    // priceMultiplier; indexes 0 and 6 read back as an empty QString.
    for (int i = 1; i <= 5; ++i)
        o.setItem(i, QString::number(i * 11));
    QCOMPARE(o.templatePrefix, QStringLiteral("11"));
    QCOMPARE(o.priceMultiplier, QStringLiteral("55"));
    QCOMPARE(o.item(0), QString());
    QCOMPARE(o.item(6), QString());
    // Captions use the same 1-based index, and the trailing spaces are part of the expected text.
    QCOMPARE(DuplicationOptionCaption(2), QStringLiteral("Component Prefix  "));
    QCOMPARE(DuplicationOptionCaption(5), QStringLiteral("Sales Price = CP x"));
}

void TestDuplicationOptions::suffixDigits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    // Empty, non-numeric or negative text gives 0 digits, a huge count is capped at 30, and a
    // fraction is rounded, so "2.6" gives 3.
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "x" << 0;
    QTest::newRow("negative") << "-4" << 0;
    QTest::newRow("absurd") << "999999999999" << 30;
    QTest::newRow("rounded") << "2.6" << 3;
}

void TestDuplicationOptions::suffixDigits() {
    QFETCH(QString, text);
    QFETCH(int, digits);
    DuplicationOptions o;
    o.suffixLength = text;
    QCOMPARE(o.suffixDigits(), digits);
}

void TestDuplicationOptions::multiplier_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Only positive factors pass: empty, zero and negative text all give 0.0.
    QTest::newRow("1.5") << "1.5" << 1.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative") << "-2" << 0.0;
}

void TestDuplicationOptions::multiplier() {
    QFETCH(QString, text);
    QFETCH(double, value);
    DuplicationOptions o;
    o.priceMultiplier = text;
    QCOMPARE(o.multiplier(), value);
}

void TestDuplicationOptions::maxBomComponents_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("slots");
    // Versions of 12 and above, fractions included, allow 50 components; 11, empty text and "v12"
    // fall back to 10.
    QTest::newRow("11") << "11" << 10;
    QTest::newRow("12") << "12" << 50;
    QTest::newRow("12.5") << "12.5" << 50;
    QTest::newRow("empty") << "" << 10;
    QTest::newRow("text") << "v12" << 10;
}

void TestDuplicationOptions::maxBomComponents() {
    QFETCH(QString, version);
    QFETCH(int, slots);
    Session s;
    s.SageDataVersion = version;
    QCOMPARE(s.maxBomComponents(), slots);
}

QTEST_GUILESS_MAIN(TestDuplicationOptions)
#include "test_duplicationoptions.moc"
