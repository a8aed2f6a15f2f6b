/*
 * Splits and trims option texts, matches stock codes against the Template Prefix, recognises
 * numbered copies by the digits after the last Suffix Delimiter, and builds the code and hover
 * text for the next copy. DetectCopy is the shared test: IsTemplateCode, NotATemplate and
 * NextFreeCode all call it with the same delimiter, so a code counted as a copy is never a
 * template. TemplatePrefixMatcher parses the prefix option once for repeated tests, while
 * MatchesTemplatePrefix builds one per call. Copy numbers are written through SequenceText, which
 * pads them with zeros to the Suffix Length.
 */
#include "templatecodes.h"

#include "numbertext.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace replikat {

// Steps over n-1 delimiters from the start, then cuts up to the next one; e.g. "a,b,c" with n=2
// finds the first comma at 1, starts at 2, ends at the comma at 3 and returns "b".
QString DelimitedItem(const QString& text, int n, const QString& delimiter) {
    if (n < 1)
        return QString();
    if (delimiter.isEmpty())
        return n == 1 ? text : QString();
    qsizetype start = 0;
    for (int item = 1; item < n; ++item) {
        const qsizetype at = text.indexOf(delimiter, start);
        if (at < 0)
            return QString();
        start = at + delimiter.size();
    }
    const qsizetype end = text.indexOf(delimiter, start);
    // The last item runs to the end of the text, and two delimiters in a row give an empty item.
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

bool IsDigitChar(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    // Returns the text itself when there is nothing to trim, so mid() is only called when a space
    // was found.
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}

TemplatePrefixMatcher::TemplatePrefixMatcher(const QString& templatePrefix) {
    if (templatePrefix.isEmpty()) {
        m_all = true;
        return;
    }
    const QString comma = QStringLiteral(",");
    if (!templatePrefix.contains(comma)) {
        m_prefixes << templatePrefix;
        return;
    }
    // Items are read until the first one that is empty after trimming, so "A, ,B" yields only "A"
    // and a trailing comma adds nothing.
    for (int n = 1;; ++n) {
        const QString prefix = TrimSpaces(DelimitedItem(templatePrefix, n, comma));
        if (prefix.isEmpty())
            break;
        m_prefixes << prefix;
    }
}

namespace {

// A case-sensitive startsWith, inline: it is asked of every record of the list pass.
bool startsWithExactly(QStringView code, QStringView prefix) {
    // Compares UTF-16 units one by one, so case and accents must match exactly; a code shorter
    // than the prefix fails before any comparison.
    return code.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), code.begin());
}

} // namespace

bool TemplatePrefixMatcher::matches(QStringView code) const {
    // An empty option short-circuits; otherwise any one prefix is enough.
    if (m_all)
        return true;
    for (const QString& prefix : m_prefixes) {
        if (startsWithExactly(code, prefix))
            return true;
    }
    return false;
}

// Parses the option again on every call; TemplatePrefixMatcher keeps the parsed form for tests
// over many codes.
bool MatchesTemplatePrefix(const QString& code, const QString& templatePrefix) {
    return TemplatePrefixMatcher(templatePrefix).matches(code);
}

// Finds the delimiter's last occurrence, then requires every following character to be an ASCII
// digit; e.g. "ABC-007" with "-" gives templateLength 3 and copyNumber 7, while "ABC-7a" and "-7"
// are not copies.
CopyCode DetectCopy(QStringView code, QStringView delimiter) {
    CopyCode copy;
    if (delimiter.isEmpty())
        return copy;
    qsizetype at;
    if (delimiter.size() == 1) { // the usual case, asked of most records in the list pass
        at = code.size() - 1;
        while (at >= 0 && code[at] != delimiter[0])
            --at;
    } else {
        at = code.lastIndexOf(delimiter);
    }
    // Not at the start, and something must follow the delimiter.
    const qsizetype digitsFrom = at + delimiter.size();
    // When the delimiter is absent, at is -1, so at < 1 covers both "absent" and "at the start";
    // digitsFrom at the end means no digit follows.
    if (at < 1 || digitsFrom >= code.size())
        return copy;
    // Up to 15 digits add up exactly in a double; longer runs go through the number rule.
    double number = 0;
    for (qsizetype i = digitsFrom; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (!IsDigitChar(c))
            return copy;
        number = number * 10 + (c.unicode() - '0');
    }
    copy.isCopy = true;
    copy.templateLength = static_cast<int>(at);
    copy.copyNumber =
        code.size() - digitsFrom <= 15 ? number : LeadingNumber(code.mid(digitsFrom).toString());
    return copy;
}

bool IsTemplateCode(const QString& code, const DuplicationOptions& options) {
    return MatchesTemplatePrefix(code, options.templatePrefix) &&
           !DetectCopy(code, options.suffixDelimiter).isCopy;
}

bool IsComponentCode(QStringView code, QStringView componentPrefix) {
    return componentPrefix.isEmpty() || startsWithExactly(code, componentPrefix);
}

bool NeedsComponentPick(const QString& code, const QString& lineTag) {
    return code == kNewEntryText || lineTag == QLatin1String("N") || lineTag == QLatin1String("X");
}

// The fast path needs a non-negative whole number below 10^15; e.g. 42 with 5 digits collects "24"
// reversed, makes "00000" and fills from the right to give "00042".
QString SequenceText(double number, int digits) {
    if (number >= 0 && number < 1e15 && number == std::floor(number)) {
        // A whole number below 10^15 is exact, and its pattern text is its plain digits,
        // written straight behind the zeros in one string.
        char reversed[16];
        int count = 0;
        // The count == 0 test makes 0 write one digit rather than none.
        for (auto rest = static_cast<qint64>(number); count == 0 || rest > 0; rest /= 10)
            reversed[count++] = static_cast<char>('0' + rest % 10);
        const int width = std::max(count, digits);
        QString text(width, QLatin1Char('0'));
        QChar* out = text.data() + width;
        for (int i = 0; i < count; ++i)
            *--out = QLatin1Char(reversed[i]);
        return text;
    }
    // Negatives, fractions and huge values go through FormatNumber at 0 decimals; the sign is
    // taken off before padding and put back after, so -7 at 3 digits gives "-007" and 2.5 gives
    // "003".
    QString text = FormatNumber(number, 0);
    text.chop(1); // the pattern "0." ends with the point
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + text : text;
}

QString ProposedCode(const QString& sourceCode, const DuplicationOptions& options,
                     const QString& lastSequenceTag) {
    // A tag of "12abc" reads as 12 and a tag with no number as 0, so the first proposal ends in 1.
    const double last = RoundToDecimals(LeadingNumber(lastSequenceTag), 0);
    return sourceCode + options.suffixDelimiter + SequenceText(last + 1, options.suffixDigits());
}

QString NextFreeCode(const QString& sourceCode, const DuplicationOptions& options,
                     const QStringList& existing) {
    const QString& delimiter = options.suffixDelimiter;
    const int digits = options.suffixDigits();
    double highest = 0;
    for (const QString& code : existing) {
        const CopyCode copy = DetectCopy(code, delimiter);
        // Only copies whose template part is exactly sourceCode count: with source "ABC",
        // "ABC-1-3" has template "ABC-1" and does not raise the highest number.
        if (copy.isCopy && copy.templateLength == sourceCode.size() && code.startsWith(sourceCode))
            highest = std::max(highest, RoundToDecimals(copy.copyNumber, 0));
    }
    // Holds the taken codes in a set, so each try below checks one candidate against all of
    // existing at once.
    const QSet<QString> taken(existing.cbegin(), existing.cend());
    double number = highest + 1;
    // Each try steps past one taken code, so a free one comes within existing.size() + 1.
    for (qsizetype tries = 0; tries <= existing.size(); ++tries) {
        const QString code = sourceCode + delimiter + SequenceText(number, digits);
        if (!taken.contains(code))
            return code;
        const double next = number + 1;
        if (!(next > number))
            break; // beyond the numbers a double counts in ones
        number = next;
    }
    // Reached only when every try was taken or the numbers stopped growing.
    return QString();
}

// One copy reads "1 copy made, on <time>" and more read "N copies made, the last on <time>"; zero
// or fewer copies give the first line only, and an invalid time drops the date part.
QString SequenceTooltip(const QString& tag, int copies, const QDateTime& lastCopy) {
    QString text = QStringLiteral("Last Sequence Number is ") + tag;
    if (copies <= 0)
        return text;
    text += QLatin1Char('\n') + QString::number(copies) +
            (copies == 1 ? QStringLiteral(" copy made") : QStringLiteral(" copies made"));
    if (lastCopy.isValid()) {
        text += (copies == 1 ? QStringLiteral(", on ") : QStringLiteral(", the last on ")) +
                lastCopy.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return text;
}

// A copy whose code still matches the prefix is described as a copy of its template part; every
// other non-template, copy or not, gets the prefix message.
QString NotATemplate(const QString& code, const DuplicationOptions& options) {
    if (IsTemplateCode(code, options))
        return QString();
    const CopyCode copy = DetectCopy(code, options.suffixDelimiter);
    if (copy.isCopy && MatchesTemplatePrefix(code, options.templatePrefix))
        return QStringLiteral("%1 is a copy of the template %2; copies are made from templates")
            .arg(code, code.left(copy.templateLength));
    return QStringLiteral("%1 is not a template: its code does not begin with the Template "
                          "Prefix \"%2\"")
        .arg(code, options.templatePrefix);
}

} // namespace replikat
