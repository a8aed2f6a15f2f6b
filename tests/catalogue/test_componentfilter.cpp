// The picker's search over the component table, and the counts of copies from the log.
#include "catalogue/componentfilter.h"
#include "catalogue/copylog.h"
#include "core/templatecodes.h"

#include <QTest>

using namespace replikat;

class TestComponentFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void narrowingKeepsTheSameAnswer_data();
    void narrowingKeepsTheSameAnswer();
    void copiesAreCountedByTemplate();
    void tooltipNamesCopies_data();
    void tooltipNamesCopies();
};

namespace {

// Six rows chosen so the searches below split them: codes in mixed case, a non-ASCII code, and row
// 5, whose empty description leaves only its code to match.
const QVector<ComponentRow> kRows = {
    {"LEG-OAK", "Table leg, oak", 3.25}, {"TOP", "Table top", 12.5},
    {"SCREW", "Brass screw 4x30", 0.05}, {"GLUE", "Wood glue", 3.5},
    {"Straße", "Street sign", 1},        {"oak-1", "", 0},
};

// Wraps a braced list so it fits QTest's << for a QVector<int> column.
QVector<int> ints(std::initializer_list<int> list) {
    return QVector<int>(list);
}

} // namespace

void TestComponentFilter::filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<int>>("found");
    // Results are row indexes into kRows, in table order.
    QTest::newRow("empty text: all") << "" << ints({0, 1, 2, 3, 4, 5});
    QTest::newRow("code prefix") << "SCR" << ints({2});
    QTest::newRow("any case") << "scr" << ints({2});
    QTest::newRow("inside the code") << "EW" << ints({2});
    QTest::newRow("in the description only") << "brass" << ints({2});
    // Row 0 matches in its code "LEG-OAK" and row 5 in "oak-1", with case ignored.
    QTest::newRow("code or description") << "oak" << ints({0, 5});
    QTest::newRow("description words") << "table" << ints({0, 1});
    QTest::newRow("digits and punctuation") << "4x3" << ints({2});
    // Code and description are searched apart, so text spanning both, as a list might show them,
    // finds nothing.
    QTest::newRow("not across code and description") << "TOP - Table" << ints({});
    // The leading space is kept: " oak" is found only in "Table leg, oak", not in either code.
    QTest::newRow("spaces count") << " oak" << ints({0});
    QTest::newRow("nothing") << "zzz" << ints({});
    // "STRAßE" finds "Straße" only if case is folded beyond ASCII.
    QTest::newRow("non-ASCII any case") << "STRAßE" << ints({4});
}

void TestComponentFilter::filter() {
    QFETCH(QString, text);
    QFETCH(QVector<int>, found);
    QCOMPARE(FilterComponents(kRows, text), found);
}

void TestComponentFilter::narrowingKeepsTheSameAnswer_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Each row's later text contains the earlier one; the last row narrows to no rows at all.
    QTest::newRow("one more letter") << "t"
                                     << "ta";
    QTest::newRow("letter in front") << "op"
                                     << "top";
    QTest::newRow("other case") << "TA"
                                << "tab";
    QTest::newRow("to nothing") << "oa"
                                << "oaz";
}

// Narrowing the previous answer gives what a full search gives.
void TestComponentFilter::narrowingKeepsTheSameAnswer() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QVector<int> previous = FilterComponents(kRows, before);
    // The third argument passes the earlier answer, so only those rows are searched again; the
    // comparison shows this gives the same rows as a fresh search.
    QCOMPARE(FilterComponents(kRows, after, &previous), FilterComponents(kRows, after));
}

void TestComponentFilter::copiesAreCountedByTemplate() {
    // UTC times keep the counts independent of the machine's time zone.
    const auto at = [](int hour) { return QDateTime(QDate(2026, 3, 1), QTime(hour, 0), Qt::UTC); };
    QVector<CopyLogEntry> log(4);
    log[0].templateCode = "ABC";
    log[0].when = at(9);
    log[1].templateCode = "XYZ";
    log[1].when = at(10);
    log[2].templateCode = "ABC";
    log[2].when = at(11);
    log[3].templateCode = "ABC";
    log[3].when = at(8); // a clock set back: the latest time still counts as the last
    const auto counts = CountCopies(log);
    // Two distinct templates in the log give two counts.
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.value("ABC").copies, 3);
    QCOMPARE(counts.value("ABC").last, at(11));
    QCOMPARE(counts.value("XYZ").copies, 1);
    // A template never copied reads as zero copies, through value's default.
    QCOMPARE(counts.value("NONE").copies, 0);
}

void TestComponentFilter::tooltipNamesCopies_data() {
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("expected");
    // The expected time is converted to local time because the tooltip shows the moment in the
    // machine's zone.
    const QString when = QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC)
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm");
    // With no copies, the tooltip has only the sequence line and the time is not shown.
    QTest::newRow("none") << 0 << "Last Sequence Number is 007";
    QTest::newRow("one") << 1 << "Last Sequence Number is 007\n1 copy made, on " + when;
    // The wording differs by count: "the last on" appears only for more than one copy.
    QTest::newRow("several") << 12
                             << "Last Sequence Number is 007\n12 copies made, the last on " + when;
}

void TestComponentFilter::tooltipNamesCopies() {
    QFETCH(int, copies);
    QFETCH(QString, expected);
    QCOMPARE(SequenceTooltip("007", copies, QDateTime(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC)),
             expected);
}

QTEST_GUILESS_MAIN(TestComponentFilter)
#include "test_componentfilter.moc"
