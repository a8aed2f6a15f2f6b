#include "csv.h"

#include <QStringDecoder>

namespace replikat {

bool ParseCsv(const QByteArray& data, QVector<QStringList>* rows, QString* error,
              QVector<int>* lines) {
    rows->clear();
    if (lines)
        lines->clear();
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("The file is not UTF-8 text");
        return false;
    }

    const int n = static_cast<int>(text.size());
    int i = 0;
    int line = 1;
    QStringList record;
    int recordLine = 1;
    bool inRecord = false;
    const auto endRecord = [&] {
        rows->push_back(record);
        if (lines)
            lines->push_back(recordLine);
        record.clear();
        inRecord = false;
    };
    // Consumes a line break at i (CRLF, LF or CR); true when there was one.
    const auto lineBreak = [&] {
        if (i < n && text.at(i) == QLatin1Char('\r')) {
            ++i;
            if (i < n && text.at(i) == QLatin1Char('\n'))
                ++i;
            ++line;
            return true;
        }
        if (i < n && text.at(i) == QLatin1Char('\n')) {
            ++i;
            ++line;
            return true;
        }
        return false;
    };

    while (i < n) {
        if (!inRecord) {
            inRecord = true;
            recordLine = line;
        }
        // One field starts at i.
        QString field;
        if (text.at(i) == QLatin1Char('"')) {
            const int fieldLine = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                    // Line breaks inside quotes are data; count them for the line numbers.
                    if (c == QLatin1Char('\r') && i + 1 < n &&
                        text.at(i + 1) == QLatin1Char('\n')) {
                        field += QLatin1String("\r\n");
                        i += 2;
                    } else {
                        field += c;
                        ++i;
                    }
                    ++line;
                    continue;
                }
                field += c;
                ++i;
            }
            if (!closed) {
                *error = QStringLiteral("Line %1: a quoted field is not closed").arg(fieldLine);
                return false;
            }
            if (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r') &&
                text.at(i) != QLatin1Char('\n')) {
                *error =
                    QStringLiteral("Line %1: text after the closing quote of a field").arg(line);
                return false;
            }
        } else {
            const int start = i;
            while (i < n) {
                const QChar c = text.at(i);
                if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                    break;
                if (c == QLatin1Char('"')) {
                    *error = QStringLiteral("Line %1: a quote inside a field that does not start "
                                            "with a quote")
                                 .arg(line);
                    return false;
                }
                ++i;
            }
            field = text.mid(start, i - start);
        }
        record.push_back(field);
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            if (i == n)
                record.push_back(QString()); // "a,b," ends with an empty field
            continue;
        }
        if (lineBreak())
            endRecord();
    }
    if (inRecord)
        endRecord();
    return true;
}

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
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += '"' + inner.toUtf8() + '"';
        } else {
            out += f.toUtf8();
        }
    }
    out += "\r\n";
    return out;
}

} // namespace replikat
