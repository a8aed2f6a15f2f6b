#pragma once

#include <QList>
#include <QString>

class QByteArray;
class QTextDocument;

namespace replikat {

// The small part of RTF that the program's own documents use: paragraphs, bold, italic,
// underline, font sizes, alignment, indents, bullets and the character escapes. Everything
// else (fonts, colours, pictures, fields' instructions, unknown destinations) is skipped.
// The reader is meant for files anyone can replace beside the program, so any input gives a
// result in time proportional to its size, within the limits below.

struct RtfCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24; // \fs: font size in half-points

    bool operator==(const RtfCharFormat& o) const {
        return bold == o.bold && italic == o.italic && underline == o.underline &&
               halfPoints == o.halfPoints;
    }
    bool operator!=(const RtfCharFormat& o) const { return !(*this == o); }
};

struct RtfRun {
    QString text;
    RtfCharFormat format;
};

enum class RtfAlignment { Left, Centre, Right, Justify };

struct RtfParagraph {
    QList<RtfRun> runs;
    bool bullet = false; // a list item ({\pntext ...} or {\listtext ...} in front of it)
    int leftIndent = 0;  // \li, twips
    int firstIndent = 0; // \fi, twips (negative for a hanging indent)
    int spaceBefore = 0; // \sb, twips
    int spaceAfter = 0;  // \sa, twips
    RtfAlignment alignment = RtfAlignment::Left;

    QString text() const;
};

struct RtfDocument {
    QList<RtfParagraph> paragraphs;
    bool isRtf = false;     // the data began with "{\rtf"
    bool truncated = false; // a limit was reached and the rest was left out

    // One line per paragraph; list items start with "\u2022 ".
    QString plainText() const;
};

struct RtfLimits {
    int maxDepth = 100;           // deeper groups are skipped whole
    qsizetype maxChars = 1000000; // characters of text kept
    int maxParagraphs = 100000;
};

RtfDocument ReadRtf(const QByteArray& rtf, const RtfLimits& limits = RtfLimits());

// Replaces the contents of `target` with the document. Needs a QGuiApplication (fonts).
void RenderRtf(const RtfDocument& document, QTextDocument& target);

} // namespace replikat
