#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// CSV as RFC 4180 writes it: fields separated by ",", records by CRLF (LF and a lone CR are
// read too), fields with ",", '"', CR or LF quoted with '"' and inner quotes doubled. The
// bytes are UTF-8, with or without a byte-order mark.
namespace replikat {

// Bounds on what one record may hold, so that a file without line breaks (or /dev/zero)
// is refused after a bounded amount of reading. -1 leaves a bound off.
struct CsvLimits {
    qsizetype fieldChars = -1;  // characters of one field
    qsizetype recordChars = -1; // characters of all fields of one record together
    int fields = -1;            // fields of one record
};

// Reads records one at a time, holding only the current one. An error (text that is not
// UTF-8, a quote inside an unquoted field, text after a closing quote, a quoted field left
// open, a bound exceeded, a read failure) ends the reading with a message naming the line.
class CsvReader {
public:
    explicit CsvReader(QIODevice* in, const CsvLimits& limits = CsvLimits());

    // The next record and the line it starts on (counting from 1). False at the end of the
    // input or on an error; error() tells them apart.
    bool next(QStringList* fields, int* line);
    const QString& error() const { return error_; }

private:
    int peek();
    void advance() { ++pos_; }
    bool fail(int line, const QString& why);
    bool takeField(QStringList* fields, const QByteArray& bytes, int fieldLine);

    QIODevice* in_;
    CsvLimits limits_;
    qsizetype fieldBytes_ = -1; // byte bounds that certainly exceed the character bounds
    qsizetype recordBytes_ = -1;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool started_ = false;
    bool atEnd_ = false;
    int line_ = 1;
    qsizetype recordSize_ = 0;
    QByteArray field_;
    QString error_;
};

// Splits `data` into records; false with *error as CsvReader gives it. `lines`, when given,
// receives the line on which each record starts.
bool ParseCsv(const QByteArray& data, QVector<QStringList>* rows, QString* error,
              QVector<int>* lines = nullptr);

// One record with CRLF, quoting only the fields that need it.
QByteArray CsvRecord(const QStringList& fields);

// A spreadsheet runs a cell that begins with "=", "+", "-", "@", tab or carriage return as a
// formula. GuardCell puts a "'" before such a text (and before one that already begins with
// "'"s followed by such a character, so that the two stay apart); UnguardCell takes exactly
// that "'" away again, so UnguardCell(GuardCell(t)) == t for every t.
QString GuardCell(const QString& text);
QString UnguardCell(const QString& cell);

} // namespace replikat
