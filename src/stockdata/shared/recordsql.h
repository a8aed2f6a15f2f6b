#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// SQL texts of whole stock records, made only from the catalogue's column names, and the
// time format of the company's logs: the same for both stores. Internal to the stores.
namespace replikat::store {

// The catalogue's columns in order, comma-separated.
QByteArray StockColumnList();
// Numbered placeholders are written with `mark`: '?' for SQLite, '$' for PostgreSQL.
QByteArray SelectRecordSql(char mark);           // every column, WHERE stock_code = ·1
QByteArray InsertRecordSql(char mark);           // every column as ·1..·N in catalogue order
QByteArray UpdateFieldSql(int field, char mark); // SET column = ·1 WHERE stock_code = ·2
const QByteArray& SelectAllRecordsSql();         // every column, ORDER BY stock_code

// SELECT of what ReadBomRecords hands over, for `slots` component slots: stock_code,
// description, last_purchase_price, average_cost_price, sales_price, then code and quantity of
// each slot; in stock-code order. `tail` goes before the ORDER BY (a WHERE clause or "").
QByteArray BomRecordsSql(int slots, const QByteArray& tail = QByteArray());
inline constexpr int kBomRecordFixedColumns = 5;
// The same with the compact copy of the slots (bom_lines) as the sixth column instead.
QByteArray CompactBomRecordsSql(const QByteArray& tail = QByteArray());
// SELECT stock_code, then code and quantity of each of the 50 slots, FROM stock `tail`.
QByteArray ComponentSlotsSql(const QByteArray& tail);

// A UTC time as the logs store it (YYYY-MM-DDTHH:MM:SSZ), and back (null when unreadable).
QString CopyLogTimeText(const QDateTime& when);
QDateTime CopyLogTimeFromText(const QString& text);

} // namespace replikat::store
