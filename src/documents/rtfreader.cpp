/*
 * Parses an RTF byte stream into paragraphs of formatted runs and renders them into a
 * QTextDocument. Reader walks the bytes once and keeps the current character and paragraph
 * properties in a GroupState, which is pushed on '{' and restored on '}', so formatting set inside
 * a group ends with it. Control words change that state, pick a destination (visible text,
 * skipped, or list marker) or emit characters. Text bytes are mapped to UTF-16 and gathered into
 * runs, and a new run starts when the format changes. Limits on nesting depth, characters and
 * paragraphs stop reading early and mark the result truncated.
 */
#include "rtfreader.h"

#include <QByteArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace replikat {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kLineSeparator = 0x2028;
// Twips a paragraph may be indented or spaced by: 22 inches, the widest page RTF allows.
constexpr int kMaxTwips = 31680;
// \fs between 1 and 200 points; larger values are clamped, not refused.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 400;
// Control word names in RTF are at most 32 letters; longer ones are read whole and ignored.
constexpr std::size_t kMaxWordLength = 32;
// \ucN above this skips nothing sensible; it also keeps \u from swallowing the document.
constexpr int kMaxUnicodeSkip = 16;

// Windows-1252 for 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t FromCp1252(unsigned char b) {
    if (b >= 0x80 && b < 0xA0)
        return kCp1252High[b - 0x80];
    return b;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The word is not null-terminated, so its length is compared first; this keeps "b" from matching
// "bin".
bool Is(const char* word, std::size_t length, const char* name) {
    return std::strlen(name) == length && std::memcmp(word, name, length) == 0;
}

// Destinations whose text is not part of the visible document.
bool IsSkippedDestination(const char* word, std::size_t length) {
    static const char* const kNames[] = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "objdata",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "fldinst",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "mmathPr",
        "pn",
        "pntxta",
        "pntxtb",
        "filetbl",
        "bkmkstart",
        "bkmkend",
        "annotation",
        "atnid",
        "atnauthor",
        "private",
        "userprops",
        "docvar",
        "template",
        "nonshppict",
        "shppict",
        "shp",
        "shpinst",
        "sp",
        "field0",
        "txe",
        "xe",
        "tc",
        "falt",
        "panose",
        "fname",
        "passwordhash",
        "title",
        "author",
        "operator",
        "company",
        "comment",
    };
    // A linear scan, made for every control word met in visible text before any formatting word is
    // checked.
    for (const char* name : kNames) {
        if (Is(word, length, name))
            return true;
    }
    return false;
}

// Append keeps characters only in Text; ListMarker differs from Skip only in that entering it set
// the paragraph's bullet flag.
enum class Destination { Text, Skip, ListMarker };

// Everything a group may change and its '}' must undo, paragraph properties included, so a \li
// inside a group ends with that group.
struct GroupState {
    RtfCharFormat format;
    int unicodeSkip = 1; // \uc
    Destination destination = Destination::Text;
    int leftIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    RtfAlignment alignment = RtfAlignment::Left;
};

class Reader {
public:
    Reader(const QByteArray& data, const RtfLimits& limits)
        : p_(data.constData()), end_(data.constData() + data.size()), limits_(limits) {
        // Clamped so that the outermost group can always open, at least one paragraph can be kept
        // and a negative character limit keeps nothing.
        limits_.maxDepth = std::max(1, limits_.maxDepth);
        limits_.maxChars = std::max<qsizetype>(0, limits_.maxChars);
        limits_.maxParagraphs = std::max(1, limits_.maxParagraphs);
    }

    RtfDocument Read() {
        const char* start = p_;
        // Leading whitespace is passed over only for the header test; p_ stays put and parsing
        // runs whether or not the header is found.
        while (start < end_ &&
               (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n'))
            ++start;
        doc_.isRtf = end_ - start >= 5 && std::memcmp(start, "{\\rtf", 5) == 0;

        while (p_ < end_ && !stop_) {
            if (skippedDepth_ > 0) {
                SkipTooDeep();
                continue;
            }
            const char c = *p_++;
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                ControlWord();
                break;
            // Raw line breaks in RTF source are layout, not text.
            case '\r':
            case '\n':
                break;
            default:
                if (pendingSkip_ > 0) {
                    --pendingSkip_;
                    break;
                }
                EmitByte(static_cast<unsigned char>(c));
                break;
            }
        }
        // A high surrogate left at the end becomes U+FFFD, and a last paragraph without \par is
        // kept if it has runs or a bullet.
        FlushHighSurrogate();
        if (!paragraph_.runs.isEmpty() || paragraph_.bullet)
            EndParagraph();
        return std::move(doc_);
    }

private:
    // Inside a group opened past the depth limit: only braces count, so the whole group
    // goes by in one pass whatever it holds.
    void SkipTooDeep() {
        const char c = *p_++;
        if (c == '{') {
            ++skippedDepth_;
        } else if (c == '}') {
            --skippedDepth_;
        } else if (c == '\\' && p_ < end_) {
            ++p_; // an escaped brace does not count
        }
    }

    void OpenGroup() {
        pendingSkip_ = 0;
        // At the limit the group is not pushed; skippedDepth_ = 1 hands the bytes to SkipTooDeep
        // until its matching '}' brings the count back to 0, so CloseGroup never pops for it.
        if (static_cast<int>(stack_.size()) >= limits_.maxDepth) {
            skippedDepth_ = 1;
            return;
        }
        stack_.push_back(state_);
    }

    void CloseGroup() {
        pendingSkip_ = 0;
        // An unpaired high surrogate does not outlive its group.
        FlushHighSurrogate();
        if (stack_.empty())
            return; // a stray closing brace
        state_ = stack_.back();
        stack_.pop_back();
    }

    void ControlWord() {
        if (p_ >= end_)
            return;
        const char c = *p_;
        if (!IsLetter(c)) {
            ++p_;
            ControlSymbol(c);
            return;
        }
        const char* word = p_;
        while (p_ < end_ && IsLetter(*p_))
            ++p_;
        const std::size_t length = static_cast<std::size_t>(p_ - word);

        bool hasParam = false;
        long long param = 0;
        // A '-' belongs to the parameter only when a digit follows; otherwise it stays in the
        // input.
        if (p_ < end_ && (*p_ == '-' || IsDigit(*p_))) {
            const bool negative = *p_ == '-';
            const char* digits = negative ? p_ + 1 : p_;
            if (digits < end_ && IsDigit(*digits)) {
                p_ = digits;
                hasParam = true;
                while (p_ < end_ && IsDigit(*p_)) {
                    // Digits past this size are consumed but no longer added, so a long parameter
                    // cannot overflow; the clamp below then fits it into an int.
                    if (param < 100000000000LL)
                        param = param * 10 + (*p_ - '0');
                    ++p_;
                }
                if (negative)
                    param = -param;
            }
        }
        // One space after a control word is its delimiter, not text; e.g. "\fs24 x" shows only
        // "x".
        if (p_ < end_ && *p_ == ' ')
            ++p_;
        param = std::clamp<long long>(param, -2147483647LL, 2147483647LL);
        if (length > kMaxWordLength) {
            CountSkipped();
            return;
        }
        Word(word, length, hasParam, static_cast<int>(param));
    }

    // A character that a preceding \uN stands in for is dropped; so is a control word or
    // symbol in that place.
    bool CountSkipped() {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return true;
        }
        return false;
    }

    void ControlSymbol(char c) {
        if (c == '\'') {
            int value = -1;
            if (end_ - p_ >= 2) {
                const int hi = HexValue(p_[0]);
                const int lo = HexValue(p_[1]);
                if (hi >= 0 && lo >= 0) {
                    value = hi * 16 + lo;
                    p_ += 2;
                }
            }
            if (value < 0) {
                // A cut-off or bad escape: its one hex digit goes, nothing is shown.
                if (p_ < end_ && HexValue(*p_) >= 0)
                    ++p_;
                return;
            }
            if (!CountSkipped())
                EmitByte(static_cast<unsigned char>(value));
            return;
        }
        if (c == '*') {
            // An ignorable destination: nothing of ours lives behind \*.
            state_.destination = Destination::Skip;
            return;
        }
        if (CountSkipped())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Emit(static_cast<char16_t>(c));
            break;
        case '~':
            Emit(0x00A0);
            break;
        case '_':
            Emit(0x2011);
            break;
        // A backslash before a raw line break is a paragraph break, but only in visible text.
        case '\r':
        case '\n':
            if (state_.destination == Destination::Text)
                EndParagraph();
            break;
        default:
            break; // \- optional hyphen, \| \: and anything unknown
        }
    }

    void Word(const char* w, std::size_t n, bool hasParam, int param) {
        // \bin is handled before the fallback count, and its byte count is clamped to what
        // remains, so a huge or missing parameter cannot move p_ past end_; it then still uses up
        // one fallback position.
        if (Is(w, n, "bin")) {
            // Binary data is skipped byte for byte, whatever it contains.
            const long long available = end_ - p_;
            p_ += std::clamp<long long>(hasParam ? param : 0, 0, available);
            CountSkipped();
            return;
        }
        if (CountSkipped())
            return;
        if (state_.destination != Destination::Text) {
            // Only \uc matters inside skipped text, so that a later \u skips correctly.
            if (Is(w, n, "uc") && hasParam)
                state_.unicodeSkip = std::clamp(param, 0, kMaxUnicodeSkip);
            return;
        }
        if (IsSkippedDestination(w, n)) {
            state_.destination = Destination::Skip;
            return;
        }
        // The paragraph becomes a bullet and the marker text itself is hidden; RenderRtf draws a
        // list disc instead.
        if (Is(w, n, "pntext") || Is(w, n, "listtext")) {
            paragraph_.bullet = true;
            state_.destination = Destination::ListMarker;
            return;
        }
        // \b and \b1 switch on and \b0 switches off; the same rule serves italic and underline.
        const bool on = !hasParam || param != 0;
        if (Is(w, n, "par") || Is(w, n, "sect") || Is(w, n, "page")) {
            EndParagraph();
        } else if (Is(w, n, "pard")) {
            state_.leftIndent = state_.firstIndent = 0;
            state_.spaceBefore = state_.spaceAfter = 0;
            state_.alignment = RtfAlignment::Left;
        } else if (Is(w, n, "plain")) {
            state_.format = RtfCharFormat();
        } else if (Is(w, n, "b")) {
            state_.format.bold = on;
        } else if (Is(w, n, "i")) {
            state_.format.italic = on;
        } else if (Is(w, n, "ulnone")) {
            state_.format.underline = false;
        } else if (Is(w, n, "ul") || Is(w, n, "uld") || Is(w, n, "uldb") || Is(w, n, "ulw") ||
                   Is(w, n, "ulth") || Is(w, n, "uldash") || Is(w, n, "ulwave")) {
            state_.format.underline = on;
        } else if (Is(w, n, "fs")) {
            // \fs without a positive parameter falls back to 24 half-points; e.g. \fs1000 clamps
            // to 400.
            state_.format.halfPoints =
                hasParam && param > 0 ? std::clamp(param, kMinHalfPoints, kMaxHalfPoints) : 24;
        } else if (Is(w, n, "li")) {
            // Indents may be negative (a hanging first line), while the spacing clamps below start
            // at 0.
            state_.leftIndent = std::clamp(param, -kMaxTwips, kMaxTwips);
        } else if (Is(w, n, "fi")) {
            state_.firstIndent = std::clamp(param, -kMaxTwips, kMaxTwips);
        } else if (Is(w, n, "sb")) {
            state_.spaceBefore = std::clamp(param, 0, kMaxTwips);
        } else if (Is(w, n, "sa")) {
            state_.spaceAfter = std::clamp(param, 0, kMaxTwips);
        } else if (Is(w, n, "ql")) {
            state_.alignment = RtfAlignment::Left;
        } else if (Is(w, n, "qc")) {
            state_.alignment = RtfAlignment::Centre;
        } else if (Is(w, n, "qr")) {
            state_.alignment = RtfAlignment::Right;
        } else if (Is(w, n, "qj")) {
            state_.alignment = RtfAlignment::Justify;
        } else if (Is(w, n, "uc")) {
            if (hasParam)
                state_.unicodeSkip = std::clamp(param, 0, kMaxUnicodeSkip);
        } else if (Is(w, n, "u")) {
            if (hasParam)
                Unicode(param);
        } else if (Is(w, n, "line")) {
            Emit(kLineSeparator);
        } else if (Is(w, n, "tab")) {
            Emit(u'\t');
        } else if (Is(w, n, "bullet")) {
            Emit(0x2022);
        } else if (Is(w, n, "emdash")) {
            Emit(0x2014);
        } else if (Is(w, n, "endash")) {
            Emit(0x2013);
        } else if (Is(w, n, "lquote")) {
            Emit(0x2018);
        } else if (Is(w, n, "rquote")) {
            Emit(0x2019);
        } else if (Is(w, n, "ldblquote")) {
            Emit(0x201C);
        } else if (Is(w, n, "rdblquote")) {
            Emit(0x201D);
        } else if (Is(w, n, "emspace") || Is(w, n, "enspace") || Is(w, n, "qmspace")) {
            Emit(u' ');
        }
        // Every other control word changes nothing we show.
    }

    // \uN: a signed 16-bit UTF-16 unit, then \uc characters of fallback text to drop.
    void Unicode(int value) {
        const int skip = state_.unicodeSkip;
        if (value < 0)
            value += 65536;
        if (value < 0 || value > 0xFFFF) {
            FlushHighSurrogate();
            Emit(kReplacement);
        } else {
            const auto unit = static_cast<char16_t>(value);
            if (QChar::isHighSurrogate(unit)) {
                FlushHighSurrogate();
                highSurrogate_ = unit;
            } else if (QChar::isLowSurrogate(unit)) {
                if (highSurrogate_ != 0) {
                    const char16_t pair[2] = {highSurrogate_, unit};
                    highSurrogate_ = 0;
                    // Both units go in one Append, so the character limit never keeps half of a
                    // pair.
                    Append(pair, 2);
                } else {
                    Emit(kReplacement);
                }
            } else {
                Emit(unit);
            }
        }
        // The fallback count is set even when the unit was replaced, so the next skip characters
        // of fallback text are always dropped.
        pendingSkip_ = skip;
    }

    // A pending high surrogate with no low half becomes one U+FFFD, through Append rather than
    // Emit.
    void FlushHighSurrogate() {
        if (highSurrogate_ == 0)
            return;
        highSurrogate_ = 0;
        const char16_t replacement = kReplacement;
        Append(&replacement, 1);
    }

    void EmitByte(unsigned char b) { Emit(FromCp1252(b)); }

    void Emit(char16_t ch) {
        // Any character other than the second half of a pair replaces a pending high surrogate
        // first.
        FlushHighSurrogate();
        // Control characters other than the tab have no place in the text.
        if ((ch < 0x20 && ch != u'\t') || (ch >= 0x7F && ch < 0xA0))
            return;
        Append(&ch, 1);
    }

    // Text enters the document only here. At the character limit reading stops and the result is
    // marked truncated. A new run starts when the group's format differs from the last run's, so
    // "a{\b b}c" gives three runs: a, bold b, c.
    void Append(const char16_t* units, int count) {
        if (state_.destination != Destination::Text)
            return;
        if (chars_ + count > limits_.maxChars) {
            doc_.truncated = true;
            stop_ = true;
            return;
        }
        chars_ += count;
        if (paragraph_.runs.isEmpty() || paragraph_.runs.constLast().format != state_.format)
            paragraph_.runs.append(RtfRun{QString(), state_.format});
        paragraph_.runs.last().text.append(reinterpret_cast<const QChar*>(units), count);
    }

    void EndParagraph() {
        FlushHighSurrogate();
        // At the paragraph limit reading stops and the current paragraph is dropped rather than
        // appended.
        if (doc_.paragraphs.size() >= limits_.maxParagraphs) {
            doc_.truncated = true;
            stop_ = true;
            return;
        }
        // The paragraph takes the properties in force at its end, as RTF defines.
        paragraph_.leftIndent = state_.leftIndent;
        paragraph_.firstIndent = state_.firstIndent;
        paragraph_.spaceBefore = state_.spaceBefore;
        paragraph_.spaceAfter = state_.spaceAfter;
        paragraph_.alignment = state_.alignment;
        // Paragraphs with no text are kept too, so "\par\par" leaves an empty line.
        doc_.paragraphs.append(std::move(paragraph_));
        paragraph_ = RtfParagraph();
    }

    const char* p_;
    const char* end_;
    RtfLimits limits_;
    RtfDocument doc_;
    std::vector<GroupState> stack_;
    GroupState state_;
    RtfParagraph paragraph_;
    // Nonzero while inside a group past maxDepth; counts that group's open braces.
    int skippedDepth_ = 0;
    int pendingSkip_ = 0;
    // Zero means no high surrogate is waiting.
    char16_t highSurrogate_ = 0;
    // UTF-16 units kept so far, checked against maxChars before each append.
    qsizetype chars_ = 0;
    // Set by either limit; Read's loop ends at the next test.
    bool stop_ = false;
};

// Twips to the document's pixels at the usual 96 per inch.
qreal TwipsToPixels(int twips) {
    // 1440 twips per inch over 96 pixels is 15 twips per pixel; e.g. \li720 becomes 48.
    return twips / 15.0;
}

} // namespace

// Joins the runs' text and drops their formatting.
QString RtfParagraph::text() const {
    QString out;
    for (const RtfRun& run : runs)
        out += run.text;
    return out;
}

// Paragraphs are joined by "\n" and bullets are prefixed, so two bullet paragraphs "a" and "b"
// give "• a\n• b".
QString RtfDocument::plainText() const {
    QString out;
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        if (paragraphs[i].bullet)
            out += QStringLiteral("\u2022 ");
        out += paragraphs[i].text();
    }
    return out;
}

RtfDocument ReadRtf(const QByteArray& rtf, const RtfLimits& limits) {
    // A fresh Reader for each call, so no parse state carries over between documents.
    return Reader(rtf, limits).Read();
}

void RenderRtf(const RtfDocument& document, QTextDocument& target) {
    target.clear();
    QTextCursor cursor(&target);
    // The whole rebuild sits in one edit block, so it is a single undo step.
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    bool first = true;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        QTextBlockFormat block;
        switch (paragraph.alignment) {
        case RtfAlignment::Left:
            block.setAlignment(Qt::AlignLeft);
            break;
        case RtfAlignment::Centre:
            block.setAlignment(Qt::AlignHCenter);
            break;
        case RtfAlignment::Right:
            block.setAlignment(Qt::AlignRight);
            break;
        case RtfAlignment::Justify:
            block.setAlignment(Qt::AlignJustify);
            break;
        }
        block.setTopMargin(TwipsToPixels(paragraph.spaceBefore));
        block.setBottomMargin(TwipsToPixels(paragraph.spaceAfter));
        // A negative left indent is shown as no margin, while a negative first-line indent is
        // kept.
        if (!paragraph.bullet) {
            // The list's own indent places list items; other paragraphs keep theirs.
            block.setLeftMargin(TwipsToPixels(std::max(0, paragraph.leftIndent)));
            block.setTextIndent(TwipsToPixels(paragraph.firstIndent));
        }
        // The cleared document already holds one empty block, so the first paragraph formats it
        // instead of inserting a block before it.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, QTextCharFormat());
        first = false;

        // Bullet paragraphs in a row share one QTextList; any other paragraph ends it, so the next
        // bullet starts a new list.
        if (paragraph.bullet) {
            if (list == nullptr) {
                QTextListFormat listFormat;
                listFormat.setStyle(QTextListFormat::ListDisc);
                listFormat.setIndent(1);
                list = cursor.createList(listFormat);
            } else {
                list->add(cursor.block());
            }
        } else {
            list = nullptr;
        }

        for (const RtfRun& run : paragraph.runs) {
            QTextCharFormat format;
            // Weight, italic and underline are set on every run, so nothing carries over from the
            // run before.
            format.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.format.italic);
            format.setFontUnderline(run.format.underline);
            // Half-points to points, e.g. 24 gives 12 pt.
            format.setFontPointSize(run.format.halfPoints / 2.0);
            cursor.insertText(run.text, format);
        }
    }
    cursor.endEditBlock();
}

} // namespace replikat
