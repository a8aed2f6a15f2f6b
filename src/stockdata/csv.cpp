/*
 * Reads and writes CSV records over UTF-8 bytes. CsvReader pulls input through peek() in 64 KiB
 * chunks and skips a byte-order mark at the very start. next() walks one record field by field,
 * growing field_ under byte bounds and handing each finished field to takeField, which checks the
 * UTF-8, the character bound and the field count. fail() keeps only the first error, and once one
 * is set every later next() returns false. ParseCsv drives a reader over an in-memory buffer,
 * CsvRecord writes a record back, and GuardCell/UnguardCell add and remove a leading "'".
 */
#include "csv.h"

#include "fieldcatalogue.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QUtf8StringView>

namespace replikat {
namespace {

// Bytes asked of the device per read in peek().
constexpr qint64 kChunk = 64 * 1024;

// A character never takes more than 4 bytes of UTF-8.
qsizetype byteBound(qsizetype chars) {
    // A negative bound stays -1 (off). Example: a bound of 100 characters allows 400 bytes before
    // the byte check in next() fires, and takeField then applies the exact character bound.
    return chars < 0 ? -1 : chars * 4;
}

bool formulaStart(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// "'"s (none or more) and then a character a spreadsheet starts a formula with.
bool needsGuard(const QString& text) {
    // Example: "''=1" skips two quotes and finds '=', so it needs a guard; "'abc" and "''" do not.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('\''))
        ++i;
    return i < text.size() && formulaStart(text.at(i));
}

} // namespace

// The byte bounds are derived once here, so next() can refuse an overlong field before decoding
// it.
CsvReader::CsvReader(QIODevice* in, const CsvLimits& limits)
    : in_(in), limits_(limits), fieldBytes_(byteBound(limits.fieldChars)),
      recordBytes_(byteBound(limits.recordChars)) {}

// Returns the current byte as 0..255 without consuming it, refilling buffer_ once pos_ has run
// past it. Returns -1 at the end of input or after a read failure. Only advance() moves pos_.
int CsvReader::peek() {
    if (pos_ < buffer_.size())
        return static_cast<unsigned char>(buffer_.at(pos_));
    if (atEnd_)
        return -1;
    // The buffer is sized up for the read and cut back to what arrived, so a short read leaves no
    // stale bytes.
    buffer_.resize(kChunk);
    qint64 got = in_->read(buffer_.data(), kChunk);
    // A read error sets atEnd_, so later peeks return -1 without reading again, and the device's
    // message is kept through fail().
    if (got < 0) {
        atEnd_ = true;
        buffer_.clear();
        pos_ = 0;
        fail(line_, QStringLiteral("the file cannot be read (%1)").arg(in_->errorString()));
        return -1;
    }
    buffer_.resize(got);
    pos_ = 0;
    // Only the first chunk read is checked for a byte-order mark; a U+FEFF later in the file stays
    // data.
    if (!started_) {
        started_ = true;
        // The byte-order mark may arrive split over short reads from a pipe.
        while (buffer_.size() < 3 && got > 0) {
            char more[3];
            // Tops the chunk up to three bytes and stops when a read returns nothing.
            got = in_->read(more, 3 - buffer_.size());
            if (got > 0)
                buffer_.append(more, got);
        }
        if (buffer_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }
    // Reached when the read returned no bytes, or when the chunk held only the mark.
    if (pos_ >= buffer_.size()) {
        atEnd_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buffer_.at(pos_));
}

// Only the first message is kept, so a later failure cannot replace the one that stopped the
// reading. It always returns false, so callers can write return fail(...).
bool CsvReader::fail(int line, const QString& why) {
    if (error_.isEmpty())
        error_ = QStringLiteral("Line %1: %2").arg(line).arg(why);
    return false;
}

bool CsvReader::takeField(QStringList* fields, const QByteArray& bytes, int fieldLine) {
    // The whole field is validated before decoding, so invalid bytes are refused rather than
    // replaced.
    if (!QUtf8StringView(bytes).isValidUtf8())
        return fail(fieldLine, QStringLiteral("the file is not UTF-8 text"));
    // QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; inside the file it is a
    // character of the field (the file's own mark was skipped at its start).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    // The exact character bound is checked here, on decoded text; the byte bound in next() only
    // caps what is held.
    if (limits_.fieldChars >= 0 && CharacterCount(text) > limits_.fieldChars)
        return fail(fieldLine,
                    QStringLiteral("a field is longer than %1 characters").arg(limits_.fieldChars));
    // The count is checked before the push: with fields = 3 the fourth field fails, and at most
    // three are held.
    if (limits_.fields >= 0 && fields->size() >= limits_.fields)
        return fail(fieldLine, QStringLiteral("more than %1 fields").arg(limits_.fields));
    fields->push_back(std::move(text));
    return true;
}

bool CsvReader::next(QStringList* fields, int* line) {
    fields->clear();
    // Once an error is set the reader stays stopped. Here peek() < 0 is a clean end, so a final
    // line break yields no empty record.
    if (!error_.isEmpty() || peek() < 0)
        return false;
    // The line a record starts on is fixed before quoted line breaks advance line_.
    const int recordLine = line_;
    *line = recordLine;
    // Counts field bytes only, not commas or line ends, against recordBytes_.
    recordSize_ = 0;
    // Bytes of the current field; the bounds are checked as they grow, so nothing larger
    // than a bound is ever held.
    const auto grow = [this, recordLine](char c, int fieldLine) {
        field_ += c;
        ++recordSize_;
        if (fieldBytes_ >= 0 && field_.size() > fieldBytes_)
            return fail(
                fieldLine,
                QStringLiteral("a field is longer than %1 characters").arg(limits_.fieldChars));
        if (recordBytes_ >= 0 && recordSize_ > recordBytes_)
            return fail(recordLine,
                        QStringLiteral("the line is longer than %1 characters, more than any "
                                       "record holds")
                            .arg(limits_.recordChars));
        return true;
    };
    while (true) {
        field_.clear();
        const int fieldLine = line_;
        int c = peek();
        // A field that starts with a quote is read up to its closing quote.
        if (c == '"') {
            advance();
            bool closed = false;
            while ((c = peek()) >= 0) {
                advance();
                if (c == '"') {
                    // A doubled quote is one literal quote: the bytes "a""b" give the field a"b.
                    if (peek() == '"') {
                        advance();
                        if (!grow('"', fieldLine))
                            return false;
                        continue;
                    }
                    closed = true;
                    break;
                }
                // Line breaks inside quotes are data; count them for the line numbers.
                if (!grow(static_cast<char>(c), fieldLine))
                    return false;
                // A CRLF inside quotes keeps both bytes but counts as one line.
                if (c == '\r') {
                    if (peek() == '\n') {
                        advance();
                        if (!grow('\n', fieldLine))
                            return false;
                    }
                    ++line_;
                } else if (c == '\n') {
                    ++line_;
                }
            }
            // The loop also ends when peek() fails on a read error; that error is reported instead
            // of an unclosed quote.
            if (!error_.isEmpty())
                return false;
            if (!closed)
                return fail(fieldLine, QStringLiteral("a quoted field is not closed"));
            c = peek();
            // Only a comma, a line end or the end of input may follow the closing quote, so "ab"c
            // is refused.
            if (c >= 0 && c != ',' && c != '\r' && c != '\n')
                return fail(line_, QStringLiteral("text after the closing quote of a field"));
        } else {
            // An unquoted field ends at a comma, CR, LF or the end of input, and may be empty, as
            // in "a,,b".
            while ((c = peek()) >= 0 && c != ',' && c != '\r' && c != '\n') {
                if (c == '"')
                    return fail(line_, QStringLiteral("a quote inside a field that does not "
                                                      "start with a quote"));
                advance();
                if (!grow(static_cast<char>(c), fieldLine))
                    return false;
            }
        }
        // error_ may have been set by a peek() that failed and ended the loop above as if at the
        // end of input.
        if (!error_.isEmpty() || !takeField(fields, field_, fieldLine))
            return false;
        c = peek();
        if (c == ',') {
            advance();
            if (peek() < 0) {
                if (!error_.isEmpty())
                    return false;
                // "a,b," ends with an empty field
                return takeField(fields, QByteArray(), line_);
            }
            continue;
        }
        // CRLF, LF and a lone CR each end the record and count as one line.
        if (c == '\r') {
            advance();
            if (peek() == '\n')
                advance();
            ++line_;
        } else if (c == '\n') {
            advance();
            ++line_;
        }
        // Also true at the end of input, so a last record without a line break is still returned;
        // the next call then returns false.
        return error_.isEmpty();
    }
}

// On an error, rows keeps the records read before the failing one; *error is written only on
// failure.
bool ParseCsv(const QByteArray& data, QVector<QStringList>* rows, QString* error,
              QVector<int>* lines) {
    rows->clear();
    if (lines)
        lines->clear();
    // The copy gives QBuffer a byte array of its own to read; the default limits leave every bound
    // off.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(&buffer);
    QStringList fields;
    int line = 0;
    while (reader.next(&fields, &line)) {
        // rows and lines grow in step, so lines[i] is the start line of rows[i].
        rows->push_back(fields);
        if (lines)
            lines->push_back(line);
    }
    if (!reader.error().isEmpty()) {
        *error = reader.error();
        return false;
    }
    return true;
}

// Fields are joined by commas with no trailing one; an empty list gives just CRLF.
QByteArray CsvRecord(const QStringList& fields) {
    QByteArray out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QString& f = fields[i];
        // A leading U+FEFF is quoted too: unquoted at the start of a file it would read back
        // as a byte-order mark and be lost.
        const bool quote = f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
                           f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('\n')) ||
                           f.startsWith(QChar(0xFEFF));
        if (quote) {
            QString inner = f;
            // Example: a"b is written as "a""b".
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += '"' + inner.toUtf8() + '"';
        } else {
            out += f.toUtf8();
        }
    }
    out += "\r\n";
    return out;
}

QString GuardCell(const QString& text) {
    // Example: =1+1 becomes '=1+1, and '=x becomes ''=x.
    return needsGuard(text) ? QLatin1Char('\'') + text : text;
}

QString UnguardCell(const QString& cell) {
    // Only a "'" that GuardCell could have added is taken away: 'abc stays as it is, and ''=x
    // gives '=x.
    if (cell.startsWith(QLatin1Char('\'')) && needsGuard(cell.mid(1)))
        return cell.mid(1);
    return cell;
}

} // namespace replikat
