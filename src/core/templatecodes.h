#pragma once

#include "duplicationoptions.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Template-code and component rules: which stock codes are templates, which are numbered
// copies of a template, which are offered as components, and how the next copy is named.
// Everything here is pure; the catalogue scan and the window apply it.
namespace replikat {

// The n-th item (counted from 1) of `text` divided at `delimiter`; "" when the list has fewer
// items or n < 1. An empty delimiter makes the whole text the one item.
QString DelimitedItem(const QString& text, int n, const QString& delimiter);

// True for "0" to "9" only (no other script's digits).
bool IsDigitChar(QChar c);

// `text` without leading and trailing space characters; tabs and line breaks stay.
QString TrimSpaces(const QString& text);

// The Template Prefix option, prepared once: empty matches every code; one prefix (no ",")
// is used as typed, untrimmed; several are divided at "," and trimmed of spaces, and an empty
// item ends the list there. All comparisons are case-sensitive.
class TemplatePrefixMatcher {
public:
    explicit TemplatePrefixMatcher(const QString& templatePrefix);
    bool matches(QStringView code) const;
    bool matchesAll() const { return m_all; }
    const QStringList& prefixes() const { return m_prefixes; }

private:
    bool m_all = false;
    QStringList m_prefixes;
};

bool MatchesTemplatePrefix(const QString& code, const QString& templatePrefix);

// A numbered copy is the template code, the Suffix Delimiter and nothing but digits after the
// delimiter's last occurrence. The delimiter must not start the code and at least one digit
// must follow it; an empty delimiter makes nothing a copy.
struct CopyCode {
    bool isCopy = false;
    int templateLength = 0; // the template part is code.left(templateLength)
    double copyNumber = 0;
};
CopyCode DetectCopy(QStringView code, QStringView delimiter);

// True for exactly the codes that match the Template Prefix and are not copies.
bool IsTemplateCode(const QString& code, const DuplicationOptions& options);

// Why `code` is no template under these options, for a door that is given a code rather than
// offered the templates: "" when it is one; a numbered copy is named as a copy of its template.
QString NotATemplate(const QString& code, const DuplicationOptions& options);

// Codes offered as BOM components: those beginning with the "Component Prefix  " option
// (case-sensitive, untrimmed); an empty option offers every record.
bool IsComponentCode(QStringView code, QStringView componentPrefix);

// The new entry line ("New Entry", tag "N") and lines whose code is not in the company (tag
// "X") take their component from the picker.
bool NeedsComponentPick(const QString& code, const QString& lineTag);
inline const QString kNewEntryText = QStringLiteral("New Entry");

// `number` rounded to a whole number and padded with leading zeros to `digits` digits
// (no padding for 0 or fewer); a longer number keeps all its digits.
QString SequenceText(double number, int digits);

// The code proposed for the next copy: source, Suffix Delimiter, and (the tag read with the
// leading-number rule, rounded) + 1 written with Suffix Length digits. ABC, "-", 3, "004"
// gives ABC-005.
QString ProposedCode(const QString& sourceCode, const DuplicationOptions& options,
                     const QString& lastSequenceTag);

// The code for a copy of `sourceCode` when the codes in `existing` are taken: the source, the
// Suffix Delimiter and one more than the highest copy number among the copies of exactly
// that source in `existing` (gaps below it are not filled, so the last sequence number only
// moves on), written with Suffix Length digits or more; should that code be taken all the
// same (no delimiter, so no code counts as a copy), the numbers after it are tried in turn.
// "" when no number is left.
QString NextFreeCode(const QString& sourceCode, const DuplicationOptions& options,
                     const QStringList& existing);

// The hover text of a template's list entry; with copies in the company's log a second line
// says how many were made and when the last one was (in local time).
QString SequenceTooltip(const QString& tag, int copies = 0, const QDateTime& lastCopy = {});

} // namespace replikat
