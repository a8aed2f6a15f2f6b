/*
 * Tests the helpers that decide which item codes are templates, which codes are their numbered
 * copies, and what code a new copy gets. DelimitedItem, IsDigitChar and TrimSpaces are the string
 * rules the others rest on. Prefix matching is checked through both MatchesTemplatePrefix and
 * TemplatePrefixMatcher, which must agree on every row. DetectCopy splits a code into a template
 * part, the delimiter and trailing digits, and IsTemplateCode combines that split with the prefix
 * option. SequenceText, ProposedCode and NextFreeCode then build the next code from the delimiter
 * and suffix length in DuplicationOptions.
 */
#include "core/templatecodes.h"

#include <QTest>

using namespace replikat;

class TestTemplateCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void delimitedItem_data();
    void delimitedItem();
    void isDigitChar_data();
    void isDigitChar();
    void trimSpaces_data();
    void trimSpaces();
    void prefix_data();
    void prefix();
    void copy_data();
    void copy();
    void templateCode_data();
    void templateCode();
    void componentCode_data();
    void componentCode();
    void componentPick_data();
    void componentPick();
    void sequenceText_data();
    void sequenceText();
    void proposedCode_data();
    void proposedCode();
    void nextFreeCode_data();
    void nextFreeCode();
};

void TestTemplateCodes::delimitedItem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected");
    // Items count from 1. An index of zero, a negative index or one past the last item gives an
    // empty string, and items keep their spaces.
    QTest::newRow("first") << "ABC,XYZ" << 1 << ","
                           << "ABC";
    QTest::newRow("second") << "ABC,XYZ" << 2 << ","
                            << "XYZ";
    QTest::newRow("beyond") << "ABC,XYZ" << 3 << ","
                            << "";
    QTest::newRow("keeps spaces") << "ABC, XYZ" << 2 << ","
                                  << " XYZ";
    // Two adjacent delimiters hold an empty item that still takes a position, so "B" is the third
    // item.
    QTest::newRow("empty middle") << "A,,B" << 2 << ","
                                  << "";
    QTest::newRow("after empty middle") << "A,,B" << 3 << ","
                                        << "B";
    QTest::newRow("trailing comma") << "A," << 2 << ","
                                    << "";
    QTest::newRow("no delimiter in text") << "ABC" << 1 << ","
                                          << "ABC";
    QTest::newRow("zero") << "ABC" << 0 << ","
                          << "";
    QTest::newRow("negative") << "ABC" << -1 << ","
                              << "";
    QTest::newRow("long delimiter") << "a::b::c" << 3 << "::"
                                    << "c";
    // An empty delimiter splits nothing: the whole text is item 1, and there is no item 2.
    QTest::newRow("empty delimiter whole") << "a,b" << 1 << ""
                                           << "a,b";
    QTest::newRow("empty delimiter second") << "a,b" << 2 << ""
                                            << "";
    QTest::newRow("empty text") << "" << 1 << ","
                                << "";
}

void TestTemplateCodes::delimitedItem() {
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);
    QCOMPARE(DelimitedItem(text, n, delimiter), expected);
}

void TestTemplateCodes::isDigitChar_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("expected");
    // Only the ASCII digits 0 to 9 count; digits from other scripts, which QChar::isDigit would
    // accept, are rejected.
    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("A") << QChar(u'A') << false;
    QTest::newRow("point") << QChar(u'.') << false;
    QTest::newRow("space") << QChar(u' ') << false;
    QTest::newRow("arabic-indic digit") << QChar(0x0663) << false;
    QTest::newRow("fullwidth digit") << QChar(0xFF11) << false;
}

void TestTemplateCodes::isDigitChar() {
    QFETCH(QChar, c);
    QFETCH(bool, expected);
    QCOMPARE(IsDigitChar(c), expected);
}

void TestTemplateCodes::trimSpaces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only the space character is stripped from either end, and a tab or line break stops the
    // trim, so "x\n  " keeps its line break.
    QTest::newRow("both") << "  a b  "
                          << "a b";
    QTest::newRow("none") << "ab"
                          << "ab";
    QTest::newRow("all spaces") << "   "
                                << "";
    QTest::newRow("keeps trailing line break") << " notes\n"
                                               << "notes\n";
    QTest::newRow("keeps tab") << "\tx "
                               << "\tx";
    QTest::newRow("space after line break") << "x\n  "
                                            << "x\n";
}

void TestTemplateCodes::trimSpaces() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimSpaces(text), expected);
}

void TestTemplateCodes::prefix_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    // An empty option matches every code, even an empty one.
    QTest::newRow("empty matches all") << ""
                                       << "ANY1" << true;
    QTest::newRow("empty matches empty code") << ""
                                              << "" << true;
    QTest::newRow("single") << "ABC"
                            << "ABC1" << true;
    QTest::newRow("single miss") << "ABC"
                                 << "XYZ1" << false;
    // Matching is a case-sensitive prefix test.
    QTest::newRow("single case-sensitive") << "ABC"
                                           << "abc1" << false;
    // A single item is used exactly as typed, trailing space included, so "ABC " matches "ABC 1"
    // but not "ABC1".
    QTest::newRow("single untrimmed") << "ABC "
                                      << "ABC1" << false;
    QTest::newRow("single untrimmed matches") << "ABC "
                                              << "ABC 1" << true;
    QTest::newRow("list first") << "ABC,XYZ"
                                << "ABC1" << true;
    QTest::newRow("list second") << "ABC,XYZ"
                                 << "XYZ9" << true;
    QTest::newRow("list lower-case") << "ABC,XYZ"
                                     << "abc1" << false;
    QTest::newRow("list miss") << "ABC,XYZ"
                               << "DEF1" << false;
    // Items in a comma list are trimmed of surrounding spaces before matching.
    QTest::newRow("list with space") << "ABC, XYZ"
                                     << "XYZ9" << true;
    QTest::newRow("list spaces both sides") << " ABC , XYZ "
                                            << "ABC1" << true;
    // The scan stops at the first empty or blank item, so items after it never match, and a
    // leading comma leaves nothing to match.
    QTest::newRow("empty item ends scan") << "ABC,,XYZ"
                                          << "XYZ9" << false;
    QTest::newRow("before empty item") << "ABC,,XYZ"
                                       << "ABC9" << true;
    QTest::newRow("blank item ends scan") << "ABC, ,XYZ"
                                          << "XYZ9" << false;
    QTest::newRow("leading comma lists nothing") << ",ABC"
                                                 << "ABC1" << false;
    // A trailing comma only adds an empty item after the real ones.
    QTest::newRow("trailing comma") << "ABC,"
                                    << "ABC1" << true;
}

void TestTemplateCodes::prefix() {
    QFETCH(QString, option);
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QCOMPARE(MatchesTemplatePrefix(code, option), expected);
    // The same rows drive the free function and the matcher object built from the option, so the
    // two must give the same answer.
    QCOMPARE(TemplatePrefixMatcher(option).matches(code), expected);
}

void TestTemplateCodes::copy_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("isCopy");
    QTest::addColumn<QString>("templatePart");
    QTest::addColumn<double>("number");
    // A copy is a nonempty template part, then the delimiter, then one or more ASCII digits
    // running to the end of the code; copyNumber is the value of those digits.
    QTest::newRow("ABC-001") << "ABC-001"
                             << "-" << true << "ABC" << 1.0;
    QTest::newRow("ABC-007") << "ABC-007"
                             << "-" << true << "ABC" << 7.0;
    QTest::newRow("ABC-00A") << "ABC-00A"
                             << "-" << false << "" << 0.0;
    QTest::newRow("-001") << "-001"
                          << "-" << false << "" << 0.0;
    QTest::newRow("ABC-") << "ABC-"
                          << "-" << false << "" << 0.0;
    // The split uses the delimiter just before the trailing digits, so a template part may itself
    // contain the delimiter.
    QTest::newRow("AB-C-001") << "AB-C-001"
                              << "-" << true << "AB-C" << 1.0;
    QTest::newRow("AB-C") << "AB-C"
                          << "-" << false << "" << 0.0;
    QTest::newRow("no delimiter") << "ABC001"
                                  << "-" << false << "" << 0.0;
    // With an empty delimiter no code is a copy.
    QTest::newRow("empty delimiter") << "ABC-001"
                                     << "" << false << "" << 0.0;
    QTest::newRow("empty code") << ""
                                << "-" << false << "" << 0.0;
    QTest::newRow("one digit") << "A-1"
                               << "-" << true << "A" << 1.0;
    QTest::newRow("longer than suffix") << "ABC-12345"
                                        << "-" << true << "ABC" << 12345.0;
    QTest::newRow("other delimiter") << "ABC/002"
                                     << "/" << true << "ABC" << 2.0;
    QTest::newRow("two-character delimiter") << "ABC--002"
                                             << "--" << true << "ABC" << 2.0;
    // With a trailing space the digits no longer reach the end, so this is not a copy.
    QTest::newRow("space after digits") << "ABC-001 "
                                        << "-" << false << "" << 0.0;
}

void TestTemplateCodes::copy() {
    QFETCH(QString, code);
    QFETCH(QString, delimiter);
    QFETCH(bool, isCopy);
    QFETCH(QString, templatePart);
    QFETCH(double, number);
    const CopyCode c = DetectCopy(code, delimiter);
    QCOMPARE(c.isCopy, isCopy);
    if (isCopy) {
        // templateLength counts the characters before the delimiter, for example 3 for "ABC-001".
        QCOMPARE(code.left(c.templateLength), templatePart);
        QCOMPARE(c.copyNumber, number);
    }
}

void TestTemplateCodes::templateCode_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    // A code is a template when it matches the prefix option and is not a copy under the
    // delimiter.
    QTest::newRow("empty prefix, plain code") << ""
                                              << "-"
                                              << "TABLE01" << true;
    QTest::newRow("empty prefix, copy") << ""
                                        << "-"
                                        << "TABLE01-003" << false;
    QTest::newRow("prefix, copy") << "ABC"
                                  << "-"
                                  << "ABC-001" << false;
    // Codes that DetectCopy rejects, such as "ABC-00A", "ABC-" and "-001", count as templates.
    QTest::newRow("prefix, not a copy") << "ABC"
                                        << "-"
                                        << "ABC-00A" << true;
    QTest::newRow("prefix, trailing delimiter") << "ABC"
                                                << "-"
                                                << "ABC-" << true;
    QTest::newRow("leading delimiter") << ""
                                       << "-"
                                       << "-001" << true;
    // "AB-C-001" matches the prefix "AB" but is a copy of "AB-C", so it is not a template.
    QTest::newRow("inner delimiter, copy") << "AB"
                                           << "-"
                                           << "AB-C-001" << false;
    QTest::newRow("empty delimiter never a copy") << "ABC"
                                                  << ""
                                                  << "ABC-001" << true;
    // The prefix list is case-sensitive, so "abc1" matches neither item.
    QTest::newRow("lower case") << "ABC,XYZ"
                                << "-"
                                << "abc1" << false;
}

void TestTemplateCodes::templateCode() {
    QFETCH(QString, prefix);
    QFETCH(QString, delimiter);
    QFETCH(QString, code);
    QFETCH(bool, expected);
    DuplicationOptions o;
    o.templatePrefix = prefix;
    o.suffixDelimiter = delimiter;
    o.suffixLength = QStringLiteral("3");
    QCOMPARE(IsTemplateCode(code, o), expected);
}

void TestTemplateCodes::componentCode_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    // Component codes use a plain case-sensitive prefix test, and an empty prefix offers every
    // code.
    QTest::newRow("empty offers all") << ""
                                      << "ANYTHING" << true;
    QTest::newRow("prefix") << "C"
                            << "C100" << true;
    QTest::newRow("prefix miss") << "C"
                                 << "TABLE01" << false;
    QTest::newRow("case-sensitive") << "C"
                                    << "c100" << false;
    QTest::newRow("longer prefix") << "COMP-"
                                   << "COMP-LEG" << true;
    // A code shorter than the prefix cannot start with it.
    QTest::newRow("code shorter than prefix") << "COMP-"
                                              << "COMP" << false;
}

void TestTemplateCodes::componentCode() {
    QFETCH(QString, prefix);
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QCOMPARE(IsComponentCode(code, prefix), expected);
}

void TestTemplateCodes::componentPick_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("expected");
    // A pick is needed for the "New Entry" line whatever its tag, and for a line tagged with an
    // upper-case "X".
    QTest::newRow("new entry") << "New Entry"
                               << "N" << true;
    QTest::newRow("new entry text alone") << "New Entry"
                                          << "" << true;
    QTest::newRow("invalid line") << "GONE99"
                                  << "X" << true;
    QTest::newRow("known line") << "LEG01"
                                << "Y" << false;
    QTest::newRow("tag case-sensitive") << "LEG01"
                                        << "x" << false;
}

void TestTemplateCodes::componentPick() {
    QFETCH(QString, code);
    QFETCH(QString, tag);
    QFETCH(bool, expected);
    QCOMPARE(NeedsComponentPick(code, tag), expected);
}

void TestTemplateCodes::sequenceText_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    // The number is rounded to a whole number and padded with zeros to the given digits. Longer
    // numbers are never cut, and a digit count of zero or less adds no padding.
    QTest::newRow("zero, 3") << 0.0 << 3 << "000";
    QTest::newRow("7, 3") << 7.0 << 3 << "007";
    QTest::newRow("8, 0 no padding") << 8.0 << 0 << "8";
    QTest::newRow("longer than digits") << 12345.0 << 3 << "12345";
    // 6.5 rounds to 7 and is written "007".
    QTest::newRow("rounded") << 6.5 << 3 << "007";
    QTest::newRow("negative digits") << 5.0 << -2 << "5";
    // The minus sign goes before the zero padding: "-004", not "0-4".
    QTest::newRow("negative number") << -4.0 << 3 << "-004";
}

void TestTemplateCodes::sequenceText() {
    QFETCH(double, number);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(SequenceText(number, digits), expected);
}

void TestTemplateCodes::proposedCode_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    // The tag is read as the last copy number. The result is the source, then the delimiter, then
    // that number plus one padded to the suffix length, so "004" gives 5 and "ABC-005".
    QTest::newRow("ABC 004") << "ABC"
                             << "-"
                             << "3"
                             << "004"
                             << "ABC-005";
    QTest::newRow("ABC 007") << "ABC"
                             << "-"
                             << "3"
                             << "007"
                             << "ABC-008";
    QTest::newRow("PLANK 007") << "PLANK"
                               << "-"
                               << "3"
                               << "007"
                               << "PLANK-008";
    QTest::newRow("fresh") << "ABC"
                           << "-"
                           << "3"
                           << "000"
                           << "ABC-001";
    // A suffix length of 0 turns padding off, so 9 + 1 gives "10".
    QTest::newRow("length 0") << "ABC"
                              << "-"
                              << "0"
                              << "009"
                              << "ABC-10";
    // Empty length text gives 0 digits, so tag "2" becomes "ABC-3".
    QTest::newRow("length empty") << "ABC"
                                  << "-"
                                  << ""
                                  << "2"
                                  << "ABC-3";
    // An empty delimiter joins the number straight onto the source.
    QTest::newRow("empty delimiter") << "ABC"
                                     << ""
                                     << "3"
                                     << "004"
                                     << "ABC005";
    // A tag that is not a number counts as 0, so the first copy "001" is proposed.
    QTest::newRow("tag not a number") << "ABC"
                                      << "-"
                                      << "3"
                                      << "x"
                                      << "ABC-001";
    // "4.6" is read as 4.6; adding one gives 5.6, which rounds to 6 and is padded to "06".
    QTest::newRow("tag with point") << "ABC"
                                    << "-"
                                    << "2"
                                    << "4.6"
                                    << "ABC-06";
    // 999 + 1 needs four digits, and because the padding is only a minimum, "1000" is written
    // whole.
    QTest::newRow("999 grows") << "ABC"
                               << "-"
                               << "3"
                               << "999"
                               << "ABC-1000";
}

void TestTemplateCodes::proposedCode() {
    QFETCH(QString, source);
    QFETCH(QString, delimiter);
    QFETCH(QString, length);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    DuplicationOptions o;
    o.suffixDelimiter = delimiter;
    o.suffixLength = length;
    QCOMPARE(ProposedCode(source, o, tag), expected);
}

void TestTemplateCodes::nextFreeCode_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    // The new number is one above the highest copy number among the existing copies of this
    // source; the source itself and all other codes are skipped.
    QTest::newRow("the one after the taken one")
        << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-007", "ABC-008"} << "ABC-009";
    // Gaps such as 002 to 004 are not reused, because only the highest number, 8, decides.
    QTest::newRow("gaps below are not filled")
        << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-001", "ABC-005", "ABC-008"} << "ABC-009";
    QTest::newRow("a higher number made by hand")
        << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-008", "ABC-010"} << "ABC-011";
    // Only codes whose template part equals the source count: "ABC-X-050" is a copy of "ABC-X" and
    // "ABCD-090" of "ABCD", while "ABC-00A" and "ABC-" are not copies at all.
    QTest::newRow("other templates' copies do not count")
        << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-002", "ABC-X-050", "ABCD-090", "ABC-00A", "ABC-"}
        << "ABC-003";
    // "AB-012" is a copy of "AB", not of "AB-C", so only 4 counts.
    QTest::newRow("template with the delimiter inside")
        << "AB-C"
        << "-"
        << "3" << QStringList{"AB-C", "AB-C-004", "AB-012"} << "AB-C-005";
    // "ABC-009" is not a copy under "/", so only 3 counts.
    QTest::newRow("other delimiter")
        << "ABC"
        << "/"
        << "3" << QStringList{"ABC", "ABC/003", "ABC-009"} << "ABC/004";
    QTest::newRow("longer delimiter") << "ABC"
                                      << "--"
                                      << "2" << QStringList{"ABC", "ABC--07"} << "ABC--08";
    QTest::newRow("suffix length 4") << "PLANK"
                                     << "-"
                                     << "4" << QStringList{"PLANK", "PLANK-0041"} << "PLANK-0042";
    // Copies count by their value, not their width: "PLANK-41" is 41, and the next code is written
    // with 4 digits.
    QTest::newRow("shorter copies count by their number")
        << "PLANK"
        << "-"
        << "4" << QStringList{"PLANK", "PLANK-41"} << "PLANK-0042";
    // After 999 the number grows past the suffix length instead of wrapping.
    QTest::newRow("number runs over its digits")
        << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-998", "ABC-999"} << "ABC-1000";
    QTest::newRow("no copies yet") << "ABC"
                                   << "-"
                                   << "3" << QStringList{"ABC"} << "ABC-001";
    // The source need not be in the list: "ABC-7" alone gives 8, unpadded at length 0.
    QTest::newRow("suffix length 0") << "ABC"
                                     << "-"
                                     << "0" << QStringList{"ABC-7"} << "ABC-8";
    // With no delimiter nothing is a copy, and the row expects "ABC003", the code after the taken
    // "ABC001" and "ABC002".
    QTest::newRow("no delimiter: the next untaken")
        << "ABC"
        << ""
        << "3" << QStringList{"ABC", "ABC001", "ABC002"} << "ABC003";
}

void TestTemplateCodes::nextFreeCode() {
    QFETCH(QString, source);
    QFETCH(QString, delimiter);
    QFETCH(QString, length);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    // Starting from the defaults leaves every other option at its default value; only the
    // delimiter and length change per row.
    DuplicationOptions o = DuplicationOptions::defaults();
    o.suffixDelimiter = delimiter;
    o.suffixLength = length;
    QCOMPARE(NextFreeCode(source, o, existing), expected);
}

QTEST_GUILESS_MAIN(TestTemplateCodes)
#include "test_templatecodes.moc"
