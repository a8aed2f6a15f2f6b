/*
 * Builds the SQL texts for whole stock records from the field catalogue, so that every column list
 * follows StockFields() in its order and a select, an insert and the created table line up column
 * by column. Placeholders are written with a mark the caller gives and are numbered from 1. The
 * BOM selects put five fixed columns first, then either each slot's code and quantity or the
 * compact bom_lines, with the caller's clause placed before ORDER BY. Copy log times go to and
 * from one fixed UTC text.
 */
#include "recordsql.h"

#include "stockdata/fieldcatalogue.h"

namespace replikat::store {

QByteArray StockColumnList() {
    QByteArray list;
    for (const auto& f : StockFields()) {
        if (!list.isEmpty())
            list += ", ";
        list += f.column;
    }
    return list;
}

QByteArray SelectRecordSql(char mark) {
    return "SELECT " + StockColumnList() + " FROM stock WHERE stock_code = " + mark + '1';
}

QByteArray InsertRecordSql(char mark) {
    QByteArray values;
    for (int i = 1; i <= StockFields().size(); ++i) {
        if (i > 1)
            values += ", ";
        // Placeholder i stands for catalogue field i - 1. With three fields and '$' the list reads
        // $1, $2, $3.
        values += mark + QByteArray::number(i);
    }
    return "INSERT INTO stock (" + StockColumnList() + ") VALUES (" + values + ")";
}

QByteArray UpdateFieldSql(int field, char mark) {
    // field is an index of StockFields(). With '$' the text reads UPDATE stock SET <that column> =
    // $1 WHERE stock_code = $2, so the value binds first and the code second.
    return "UPDATE stock SET " + StockFields().at(field).column + " = " + mark +
           "1 WHERE stock_code = " + mark + '2';
}

const QByteArray& SelectAllRecordsSql() {
    // Built on the first call and shared by every later one.
    static const QByteArray sql = "SELECT " + StockColumnList() + " FROM stock ORDER BY stock_code";
    return sql;
}

namespace {

QByteArray column(const QString& name) {
    return StockFields().at(FindStockField(name)).column;
}

QByteArray bomRecordsSql(const QByteArray& columns, const QByteArray& tail) {
    QByteArray sql = "SELECT stock_code, description, " +
                     column(QStringLiteral("LAST_PURCHASE_PRICE")) + ", " +
                     column(QStringLiteral("AVERAGE_COST_PRICE")) + ", " +
                     column(QStringLiteral("SALES_PRICE")) + columns + " FROM stock";
    // The tail is joined with one space and always comes before ORDER BY, so it may be a WHERE
    // clause but not an ordering.
    if (!tail.isEmpty())
        sql += ' ' + tail;
    sql += " ORDER BY stock_code";
    return sql;
}

QByteArray slotColumns(int slots) {
    QByteArray columns;
    // Slot s adds its code column and then its quantity column. With two slots this gives ",
    // code1, qty1, code2, qty2" in the slots' column names, and the leading comma joins it to the
    // fixed columns.
    for (int slot = 1; slot <= slots; ++slot)
        columns += ", " + column(ComponentCodeFieldName(slot)) + ", " +
                   column(ComponentQtyFieldName(slot));
    return columns;
}

} // namespace

QByteArray BomRecordsSql(int slots, const QByteArray& tail) {
    return bomRecordsSql(slotColumns(slots), tail);
}

QByteArray CompactBomRecordsSql(const QByteArray& tail) {
    return bomRecordsSql(", bom_lines", tail);
}

QByteArray ComponentSlotsSql(const QByteArray& tail) {
    // No ORDER BY is added here, so the tail must carry any ordering or LIMIT it needs.
    return "SELECT stock_code" + slotColumns(kComponentSlots) + " FROM stock " + tail;
}

QString CopyLogTimeText(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QDateTime CopyLogTimeFromText(const QString& text) {
    const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
    if (!when.isValid())
        return QDateTime();
    // fromString yields a local time. Rebuilding it as UTC with the same date and time keeps a
    // stored Z time from being shifted by the local zone.
    return QDateTime(when.date(), when.time(), Qt::UTC);
}

} // namespace replikat::store
