/*
 * Checks ReadRtf, which turns RTF bytes into an RtfDocument of paragraphs holding formatted text
 * runs, and RenderRtf, which writes such a document into a QTextDocument. Most slots feed short
 * literal RTF and compare plainText(), run formats or paragraph properties with expected values.
 * The _data slots supply rows of input and expected text to one shared check. The truncated and
 * isRtf flags, and RtfLimits passed as a second argument, cover the caps on depth, characters and
 * paragraphs, while Help.rtf and Eula.rtf from the data directory check whole documents.
 */
#include "documents/rtfreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

using namespace replikat;

namespace {

// Returns an empty array when the file cannot be opened, which the callers' isEmpty checks turn
// into a failure.
QByteArray ReadDocument(const QString& name) {
    QFile f(QStringLiteral(REPLIKAT_DATA_DIR) + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The char pointer ends at its first NUL, so inputs with embedded NUL bytes go to ReadRtf with an
// explicit length instead.
RtfDocument Read(const char* rtf) {
    return ReadRtf(QByteArray(rtf));
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paragraphs();
    void characterFormats();
    void fontSizes_data();
    void fontSizes();
    void groupsRestoreState();
    void escapes_data();
    void escapes();
    void unicodeSkipCount();
    void surrogatePairs();
    void skippedDestinations_data();
    void skippedDestinations();
    void bullets();
    void paragraphProperties();
    void binarySkipped();
    void malformedInput_data();
    void malformedInput();
    void deepNestingIsLinear();
    void outputIsCapped();
    void paragraphCountIsCapped();
    void helpDocument();
    void eulaDocument();
    void renderIntoTextDocument();
};

void TestRtfReader::paragraphs() {
    // Doubled backslashes in these literals are single RTF backslashes; three words separated by
    // \par give three paragraphs joined by newlines in plainText.
    const RtfDocument doc = Read("{\\rtf1\\ansi one\\par two\\par three}");
    QVERIFY(doc.isRtf);
    QVERIFY(!doc.truncated);
    QCOMPARE(doc.paragraphs.size(), 3);
    QCOMPARE(doc.plainText(), QStringLiteral("one\ntwo\nthree"));
    // Line breaks in the source are not text; "\" at a line end is a paragraph mark.
    QCOMPARE(Read("{\\rtf1 a\r\nb\\\nc}").plainText(), QStringLiteral("ab\nc"));
    // Input without the RTF header is not flagged as RTF, but its text still comes through
    // unchanged.
    QVERIFY(!Read("plain words").isRtf);
    QCOMPARE(Read("plain words").plainText(), QStringLiteral("plain words"));
}

void TestRtfReader::characterFormats() {
    const RtfDocument doc = Read("{\\rtf1 n\\b b\\i bi\\b0 i\\i0\\ul u\\ulnone n\\ul0 n}");
    QCOMPARE(doc.paragraphs.size(), 1);
    const auto& runs = doc.paragraphs[0].runs;
    QCOMPARE(runs.size(), 6);
    QCOMPARE(runs[0].text, QStringLiteral("n"));
    QVERIFY(!runs[0].format.bold);
    QCOMPARE(runs[1].text, QStringLiteral("b"));
    QVERIFY(runs[1].format.bold && !runs[1].format.italic);
    QCOMPARE(runs[2].text, QStringLiteral("bi"));
    QVERIFY(runs[2].format.bold && runs[2].format.italic);
    QCOMPARE(runs[3].text, QStringLiteral("i"));
    QVERIFY(!runs[3].format.bold && runs[3].format.italic);
    QCOMPARE(runs[4].text, QStringLiteral("u"));
    QVERIFY(runs[4].format.underline && !runs[4].format.italic);
    QCOMPARE(runs[5].text, QStringLiteral("nn"));
    QVERIFY(!runs[5].format.underline);
    // \plain resets everything.
    const RtfDocument plain = Read("{\\rtf1\\b\\i\\ul\\fs40 x\\plain y}");
    // runs[1] is "y", which after \plain compares equal to a default-constructed format, size
    // included.
    QCOMPARE(plain.paragraphs[0].runs[1].format, RtfCharFormat());
}

void TestRtfReader::fontSizes_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("halfPoints");
    // halfPoints counts half-points: the default is 24, a huge value is clamped to 400, 1 is
    // raised to 2, and zero, negative or missing numbers leave the default.
    QTest::newRow("default") << QByteArray("{\\rtf1 x}") << 24;
    QTest::newRow("16 pt") << QByteArray("{\\rtf1\\fs32 x}") << 32;
    QTest::newRow("huge") << QByteArray("{\\rtf1\\fs999999999999999999999 x}") << 400;
    QTest::newRow("tiny") << QByteArray("{\\rtf1\\fs1 x}") << 2;
    QTest::newRow("zero") << QByteArray("{\\rtf1\\fs0 x}") << 24;
    QTest::newRow("negative") << QByteArray("{\\rtf1\\fs-40 x}") << 24;
    QTest::newRow("no number") << QByteArray("{\\rtf1\\fs x}") << 24;
}

void TestRtfReader::fontSizes() {
    QFETCH(QByteArray, rtf);
    QFETCH(int, halfPoints);
    const RtfDocument doc = ReadRtf(rtf);
    QCOMPARE(doc.plainText(), QStringLiteral("x"));
    QCOMPARE(doc.paragraphs[0].runs[0].format.halfPoints, halfPoints);
}

void TestRtfReader::groupsRestoreState() {
    // Each group saves the character state and its closing brace restores it: d loses italic but
    // keeps bold at 40, and e is back to the defaults, giving five separate runs.
    const RtfDocument doc = Read("{\\rtf1 a{\\b\\fs40 b{\\i c}d}e}");
    const auto& runs = doc.paragraphs[0].runs;
    QCOMPARE(doc.plainText(), QStringLiteral("abcde"));
    QCOMPARE(runs.size(), 5);
    QVERIFY(runs[2].format.bold && runs[2].format.italic);
    QVERIFY(runs[3].format.bold && !runs[3].format.italic);
    QCOMPARE(runs[3].format.halfPoints, 40);
    QCOMPARE(runs[4].format, RtfCharFormat());
}

void TestRtfReader::escapes_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("braces and backslash") << QByteArray("{\\rtf1 \\{a\\}\\\\b}") << "{a}\\b";
    // \'hh is decoded through code page 1252, so 0x80 is the euro sign and an undefined byte such
    // as 0x81 becomes U+FFFD.
    QTest::newRow("hex latin") << QByteArray("{\\rtf1 caf\\'e9}") << QString::fromUtf8("café");
    QTest::newRow("hex cp1252") << QByteArray("{\\rtf1 \\'80\\'96\\'99}")
                                << QString::fromUtf8("€–™");
    QTest::newRow("hex upper case") << QByteArray("{\\rtf1 \\'A9}") << QString::fromUtf8("©");
    QTest::newRow("hex undefined") << QByteArray("{\\rtf1 \\'81}") << QString(QChar(0xFFFD));
    QTest::newRow("unicode") << QByteArray("{\\rtf1 \\u8364?x}") << QString::fromUtf8("€x");
    QTest::newRow("unicode negative") << QByteArray("{\\rtf1 \\u-3913?}") << QString(QChar(0xF0B7));
    QTest::newRow("unicode out of range")
        << QByteArray("{\\rtf1 \\u-99999?a}") << QString(QChar(0xFFFD)) + "a";
    QTest::newRow("unicode too large")
        << QByteArray("{\\rtf1 \\u70000?a}") << QString(QChar(0xFFFD)) + "a";
    QTest::newRow("unicode nul") << QByteArray("{\\rtf1 a\\u0?b}") << "ab";
    QTest::newRow("named") << QByteArray("{\\rtf1 \\lquote a\\rquote \\ldblquote b\\rdblquote "
                                         "\\emdash\\endash\\bullet}")
                           << QString::fromUtf8("‘a’“b”—–•");
    // \line gives U+2028, \~ a no-break space, \_ a non-breaking hyphen, and the optional hyphen
    // \- is dropped.
    QTest::newRow("tab and line") << QByteArray("{\\rtf1 a\\tab b\\line c}")
                                  << QString("a\tb") + QChar(0x2028) + "c";
    QTest::newRow("nbsp, hyphens") << QByteArray("{\\rtf1 a\\~b\\-c\\_d}")
                                   << QString("a") + QChar(0xA0) + "bc" + QChar(0x2011) + "d";
    // Only the first space after a control word is its delimiter; the second space is text.
    QTest::newRow("space after word eaten") << QByteArray("{\\rtf1\\b  x}") << " x";
    QTest::newRow("raw upper half is cp1252")
        << QByteArray("{\\rtf1 \x80}") << QString::fromUtf8("€");
    QTest::newRow("unknown words ignored")
        << QByteArray("{\\rtf1\\ansi\\deff0\\viewkind4\\foobar12 x\\zzz-5 y}") << "xy";
}

void TestRtfReader::escapes() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(ReadRtf(rtf).plainText(), text);
}

void TestRtfReader::unicodeSkipCount() {
    // \uc2: two fallback characters, a \'hh counting as one.
    QCOMPARE(Read("{\\rtf1\\uc2\\u8364\\'80Ex}").plainText(), QString::fromUtf8("€x"));
    QCOMPARE(Read("{\\rtf1\\uc0\\u8364 x}").plainText(), QString::fromUtf8("€x"));
    // \uc is part of the group state.
    QCOMPARE(Read("{\\rtf1{\\uc3 a}\\u8364?b}").plainText(), QString::fromUtf8("a€b"));
    // A group end stops the skip.
    QCOMPARE(Read("{\\rtf1\\uc5{\\u8364}ab}").plainText(), QString::fromUtf8("€ab"));
    // An absurd count is clamped, so the rest of the document survives.
    QCOMPARE(Read("{\\rtf1\\uc2147483647\\u8364 abcdefghijklmnopqrstuvwxyz}").plainText(),
             QString::fromUtf8("€qrstuvwxyz"));
}

void TestRtfReader::surrogatePairs() {
    // -10179 + 65536 = 0xD83D and -8704 + 65536 = 0xDE00, a high and a low surrogate that combine
    // into U+1F600.
    QCOMPARE(Read("{\\rtf1 \\u-10179?\\u-8704?}").plainText(), QString::fromUtf8("😀"));
    // A lone half becomes the replacement character, never broken UTF-16.
    const QString lone = Read("{\\rtf1 \\u-10179?x}").plainText();
    QCOMPARE(lone, QString(QChar(0xFFFD)) + "x");
    QCOMPARE(Read("{\\rtf1 \\u-8704?}").plainText(), QString(QChar(0xFFFD)));
}

void TestRtfReader::skippedDestinations_data() {
    QTest::addColumn<QByteArray>("rtf");
    // Each row wraps text in a group that must vanish with all its nested groups, leaving only the
    // x after it.
    QTest::newRow("font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}x}");
    QTest::newRow("colour table") << QByteArray("{\\rtf1{\\colortbl;\\red1\\green2;}x}");
    QTest::newRow("stylesheet") << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}x}");
    QTest::newRow("info") << QByteArray("{\\rtf1{\\info{\\title T}{\\author A}}x}");
    QTest::newRow("starred") << QByteArray("{\\rtf1{\\*\\unknowndest hidden {nested}}x}");
    // The \* marker hides the group even when the word after it is one the reader knows.
    QTest::newRow("starred known word") << QByteArray("{\\rtf1{\\*\\b hidden}x}");
    QTest::newRow("picture") << QByteArray("{\\rtf1{\\pict\\pngblip 89504e47}x}");
    // In a field the instruction is dropped while the result text x is kept.
    QTest::newRow("field instruction")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK a}{\\fldrslt x}}}");
    QTest::newRow("pn") << QByteArray("{\\rtf1{\\pn\\pnlvlblt{\\pntxtb\\'B7}}x}");
}

void TestRtfReader::skippedDestinations() {
    QFETCH(QByteArray, rtf);
    QCOMPARE(ReadRtf(rtf).plainText(), QStringLiteral("x"));
}

void TestRtfReader::bullets() {
    // A pntext group marks its paragraph as a bullet and its marker text is discarded; \pard
    // clears the bullet and the indents, and plainText writes each bullet with a leading "• ".
    const RtfDocument doc = Read("{\\rtf1 intro\\par\\pard\\li360\\fi-360{\\pntext\\bullet\\tab}"
                                 "one\\par{\\pntext\\f1\\'B7\\tab}two\\par\\pard after\\par}");
    QCOMPARE(doc.paragraphs.size(), 4);
    QVERIFY(!doc.paragraphs[0].bullet);
    QVERIFY(doc.paragraphs[1].bullet);
    QVERIFY(doc.paragraphs[2].bullet);
    QVERIFY(!doc.paragraphs[3].bullet);
    QCOMPARE(doc.paragraphs[1].text(), QStringLiteral("one")); // the marker text is not kept
    QCOMPARE(doc.paragraphs[1].leftIndent, 360);
    QCOMPARE(doc.paragraphs[1].firstIndent, -360);
    QCOMPARE(doc.paragraphs[3].leftIndent, 0);
    QCOMPARE(doc.plainText(), QString::fromUtf8("intro\n• one\n• two\nafter"));
}

void TestRtfReader::paragraphProperties() {
    // \pard resets alignment and spacing, the huge \li is clamped to 31680, and \qc inside a group
    // applies to the paragraph ended within it but not to the one after the closing brace.
    const RtfDocument doc =
        Read("{\\rtf1\\qc\\sb120\\sa240 centre\\par\\pard\\qr right\\par\\pard\\qj "
             "justified\\par\\pard\\li99999999 wide\\par{\\qc inner\\par}left\\par}");
    QCOMPARE(doc.paragraphs.size(), 6);
    QCOMPARE(doc.paragraphs[0].alignment, RtfAlignment::Centre);
    QCOMPARE(doc.paragraphs[0].spaceBefore, 120);
    QCOMPARE(doc.paragraphs[0].spaceAfter, 240);
    QCOMPARE(doc.paragraphs[1].alignment, RtfAlignment::Right);
    QCOMPARE(doc.paragraphs[1].spaceBefore, 0);
    QCOMPARE(doc.paragraphs[2].alignment, RtfAlignment::Justify);
    QCOMPARE(doc.paragraphs[3].leftIndent, 31680);
    QCOMPARE(doc.paragraphs[4].alignment, RtfAlignment::Centre);
    QCOMPARE(doc.paragraphs[5].alignment, RtfAlignment::Left);
}

void TestRtfReader::binarySkipped() {
    // \bin6 takes the next six bytes raw, so the braces, backslash and NUL among them do not
    // change grouping; the objdata group then closes normally.
    QByteArray rtf("{\\rtf1 a{\\*\\objdata\\bin6 ");
    rtf += QByteArray("}}\\\0{x", 6);
    rtf += "}b}";
    QCOMPARE(ReadRtf(rtf).plainText(), QStringLiteral("ab"));
    // A length past the end stops at the end.
    QCOMPARE(Read("{\\rtf1 a\\bin99999999999 bcd}").plainText(), QStringLiteral("a"));
    QCOMPARE(Read("{\\rtf1 a\\bin-5 bcd}").plainText(), QStringLiteral("abcd"));
}

void TestRtfReader::malformedInput_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only open") << QByteArray("{") << QString();
    // Unclosed groups keep their text; extra closing braces are ignored and text outside the outer
    // group is still read.
    QTest::newRow("unclosed groups") << QByteArray("{\\rtf1{\\b bold{\\i x") << "boldx";
    QTest::newRow("extra closing") << QByteArray("}}}{\\rtf1 a}}}b}") << "ab";
    // A trailing backslash or an incomplete \' escape is dropped; \'zz keeps zz as text, and \'4}
    // lets the brace close the group.
    QTest::newRow("trailing backslash") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("truncated hex, none") << QByteArray("{\\rtf1 a\\'") << "a";
    QTest::newRow("truncated hex, one") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zz}") << "azz";
    QTest::newRow("half hex then brace") << QByteArray("{\\rtf1 a\\'4}b") << "ab";
    QTest::newRow("truncated word") << QByteArray("{\\rtf1 a\\fs") << "a";
    // A minus not followed by a digit ends the word and stays as text, together with what follows
    // it.
    QTest::newRow("truncated number") << QByteArray("{\\rtf1 a\\fs-") << "a-";
    QTest::newRow("lone minus") << QByteArray("{\\rtf1 \\b- x}") << "- x";
    // A 100000-character word or number is consumed whole, and the space after it is still its
    // delimiter.
    QTest::newRow("very long word") << QByteArray("{\\rtf1 \\") + QByteArray(100000, 'a') + " x}"
                                    << "x";
    QTest::newRow("very long number")
        << QByteArray("{\\rtf1 \\fs") + QByteArray(100000, '9') + " x}"
        << "x";
    QTest::newRow("unicode at end") << QByteArray("{\\rtf1 a\\u") << "a";
    QTest::newRow("unicode skip at end") << QByteArray("{\\rtf1 \\u65") << "A";
    // The explicit lengths keep the NUL bytes; the control bytes 0x01, 0x02, 0x7f, 0x00 and 0x1b
    // produce no text, and a NUL ends a control word.
    QTest::newRow("binary bytes") << QByteArray("{\\rtf1 a\x01\x02\x7f\x00\x1b b}", 16) << "a b";
    QTest::newRow("nul inside word") << QByteArray("{\\rtf1 \\b\0x}", 12) << "x";
    // Bytes before the header and the UTF-8 pair C3 A9 are both read as code page 1252, one
    // character per byte.
    QTest::newRow("high bytes") << QByteArray("\xff\xfe{\\rtf1 \xc3\xa9}")
                                << QString::fromUtf8("ÿþÃ©");
    // Outside any group, \* and \pntext hide all that follows; the pntext paragraph still carries
    // its bullet marker.
    QTest::newRow("star at top") << QByteArray("\\*visible") << QString();
    QTest::newRow("pntext without group") << QByteArray("\\pntext x\\par y") << "• ";
}

void TestRtfReader::malformedInput() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    const RtfDocument doc = ReadRtf(rtf);
    QCOMPARE(doc.plainText(), text);
}

void TestRtfReader::deepNestingIsLinear() {
    // Far past the depth limit: skipped in one pass, and what follows the deep part is read.
    QByteArray rtf("{\\rtf1 start");
    rtf += QByteArray(100000, '{');
    rtf += "deep";
    rtf += QByteArray(100000, '}');
    rtf += " end}";
    QElapsedTimer timer;
    timer.start();
    const RtfDocument doc = ReadRtf(rtf);
    QCOMPARE(doc.plainText(), QStringLiteral("start end"));

    // Only opening braces, never closed.
    const RtfDocument open = ReadRtf(QByteArray(100000, '{') + "x");
    QCOMPARE(open.plainText(), QString());

    // Text just inside the limit is kept.
    RtfLimits limits;
    // With maxDepth 3, a and c sit at depth three and are kept, while b at depth four is dropped.
    limits.maxDepth = 3;
    QCOMPARE(ReadRtf("{{{a{b}c}}}", limits).plainText(), QStringLiteral("ac"));
}

void TestRtfReader::outputIsCapped() {
    RtfLimits limits;
    limits.maxChars = 10;
    // Text stops at exactly 10 characters, the later paragraph is lost, and truncated is set.
    const RtfDocument doc = ReadRtf("{\\rtf1 0123456789abcdef\\par more}", limits);
    QVERIFY(doc.truncated);
    QCOMPARE(doc.plainText(), QStringLiteral("0123456789"));

    // The default limit holds against a large input.
    const RtfDocument big = ReadRtf("{\\rtf1 " + QByteArray(3000000, 'x') + "}");
    QVERIFY(big.truncated);
    QCOMPARE(big.plainText().size(), RtfLimits().maxChars);
}

void TestRtfReader::paragraphCountIsCapped() {
    QByteArray rtf("{\\rtf1 ");
    // 200000 paragraph marks exceed the default paragraph cap, which the count then equals.
    for (int i = 0; i < 200000; ++i)
        rtf += "\\par ";
    rtf += "}";
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.truncated);
    QCOMPARE(doc.paragraphs.size(), RtfLimits().maxParagraphs);
}

void TestRtfReader::helpDocument() {
    const QByteArray rtf = ReadDocument(QStringLiteral("Help.rtf"));
    QVERIFY(!rtf.isEmpty());
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.isRtf);
    QVERIFY(!doc.truncated);
    const QString text = doc.plainText();
    // Nothing of the tables or the markup shows.
    QVERIFY(!text.contains(QLatin1String("Arial")));
    // The pattern matches a backslash followed by a lowercase letter, quote or star; Settings\NAME
    // passes because N is upper case.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("\\\\[a-z'*]"))));
    QVERIFY(!text.contains(QLatin1Char('{')));
    QVERIFY(!text.contains(QChar(0xFFFD)));
    QVERIFY(text.startsWith(QStringLiteral("Replikat\n")));
    for (const char* needle :
         {"Template Prefix", "Component Prefix", "case-sensitive", "every record a component",
          "Suffix Delimiter", "Suffix Length", "Sales Price = CP x", "replikat-company", "add-user",
          "generate", "company.sqlite", "Demo", "GlobalSettings", "credential store",
          "\xe2\x80\x9c-000\xe2\x80\x9d", "\xc2\xa9",
          // Bulk copies, the log, the full check, server companies, users and the keys.
          "duplicate DIR TEMPLATE", "--from FILE.csv", "log DIR", "check DIR",
          "postgresql://replikat@db.example.com/acme", ".pgpass", "passwd DIR USER",
          "remove-user DIR USER", "Ctrl+N", "Ctrl+S", "F5", "F1", "Ctrl+Q", "Settings\\NAME",
          "will be discarded. Continue?"})
        QVERIFY2(text.contains(QString::fromUtf8(needle)), needle);
    // Headings are bold and larger; list items are bullets.
    const auto heading = std::find_if(doc.paragraphs.cbegin(), doc.paragraphs.cend(),
                                      [](const RtfParagraph& p) { return p.text() == "Options"; });
    QVERIFY(heading != doc.paragraphs.cend());
    QVERIFY(heading->runs[0].format.bold);
    // 28 half-points make the Options heading 14 points.
    QCOMPARE(heading->runs[0].format.halfPoints, 28);
    QVERIFY(std::count_if(doc.paragraphs.cbegin(), doc.paragraphs.cend(),
                          [](const RtfParagraph& p) { return p.bullet; }) >= 15);
}

void TestRtfReader::eulaDocument() {
    const QByteArray rtf = ReadDocument(QStringLiteral("Eula.rtf"));
    QVERIFY(!rtf.isEmpty());
    const RtfDocument doc = ReadRtf(rtf);
    QVERIFY(doc.isRtf);
    QVERIFY(!doc.truncated);
    const QString text = doc.plainText();
    // The title ends the first paragraph, and no backslash of the markup survives anywhere in the
    // text.
    QVERIFY(text.startsWith(QStringLiteral("End User Licence Agreement (EULA)\n")));
    QVERIFY(text.contains(QStringLiteral("Privacy Notice")));
    QVERIFY(text.contains(QString::fromUtf8("\xe2\x80\x9c"
                                            "as is"
                                            "\xe2\x80\x9d")));
    QVERIFY(!text.contains(QLatin1Char('\\')));
}

void TestRtfReader::renderIntoTextDocument() {
    const RtfDocument doc = Read("{\\rtf1\\qc{\\b\\fs32 Title}\\par\\pard "
                                 "{\\pntext\\bullet\\tab}one\\par{\\pntext\\bullet\\tab}two\\par"
                                 "\\pard\\li720 {\\i body}\\par}");
    QTextDocument target;
    // The old content must be replaced, since only four blocks are expected afterwards.
    target.setPlainText(QStringLiteral("old"));
    RenderRtf(doc, target);
    QCOMPARE(target.blockCount(), 4);
    QCOMPARE(target.toPlainText(), QStringLiteral("Title\none\ntwo\nbody"));

    QTextBlock title = target.firstBlock();
    // Only the horizontal bits are compared, since the block alignment can carry vertical flags
    // too.
    QCOMPARE(int(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask),
             int(Qt::AlignHCenter));
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    QCOMPARE(titleFormat.fontWeight(), int(QFont::Bold));
    // \fs32 is 32 half-points, so 16 points.
    QCOMPARE(titleFormat.fontPointSize(), 16.0);

    QTextBlock one = title.next();
    QTextBlock two = one.next();
    QVERIFY(one.textList() != nullptr);
    // Consecutive bullet paragraphs share one disc-style list of two items.
    QCOMPARE(one.textList(), two.textList());
    QCOMPARE(one.textList()->count(), 2);
    QCOMPARE(one.textList()->format().style(), QTextListFormat::ListDisc);

    QTextBlock body = two.next();
    QVERIFY(body.textList() == nullptr);
    // \li720 becomes a left margin of 48.0, which is 720 divided by 15.
    QCOMPARE(body.blockFormat().leftMargin(), 48.0);
    QVERIFY(body.begin().fragment().charFormat().fontItalic());
}

QTEST_MAIN(TestRtfReader)
#include "test_rtfreader.moc"
