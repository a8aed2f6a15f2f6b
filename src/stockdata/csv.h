#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// CSV as RFC 4180 writes it: fields separated by ",", records by CRLF (LF and a lone CR are
// read too), fields with ",", '"', CR or LF quoted with '"' and inner quotes doubled. The
// bytes are UTF-8, with or without a byte-order mark.
namespace replikat {

// Splits `data` into records. False with *error naming the line for text that is not UTF-8,
// a quote inside an unquoted field, text after a closing quote, or a quoted field left open.
// `lines`, when given, receives the line on which each record starts (counting from 1).
bool ParseCsv(const QByteArray& data, QVector<QStringList>* rows, QString* error,
              QVector<int>* lines = nullptr);

// One record with CRLF, quoting only the fields that need it.
QByteArray CsvRecord(const QStringList& fields);

} // namespace replikat
