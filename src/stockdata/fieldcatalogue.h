#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The fixed list of stock record fields the store knows. Every field name a caller passes is
// looked up here; only the column names of this list ever reach SQL.
namespace replikat {

enum class FieldKind { Text, Number };

struct StockField {
    QString name;      // the field name callers use, e.g. "SALES_PRICE"
    QByteArray column; // its column in the stock table
    FieldKind kind = FieldKind::Text;
    int maxLength = 0;      // characters, text fields only
    bool multiLine = false; // may hold line breaks and tabs (the notes); no other text may
};

inline constexpr int kStockCodeMaxLength = 30;
inline constexpr int kDescriptionMaxLength = 60;
inline constexpr int kComponentSlots = 50;
inline constexpr int kDiscountTables = 5; // tables A to E
inline constexpr int kDiscountLevels = 10;

// Every stock field in a fixed order: STOCK_CODE, DESCRIPTION, prices, the other single
// fields, MEMO, component slots 1 to 50 (code before quantity), discount tables A to E level
// by level (quantity before rate). CSV export writes its columns in this order.
const QVector<StockField>& StockFields();

// The names of StockFields(), in the same order.
QStringList StockFieldNames();

// Index into StockFields(), or -1 for a name the store does not know. Names are matched as
// given; a lower-case name is also accepted.
int FindStockField(const QString& name);

// Indexes of the fields every stock scan carries along.
inline constexpr int kStockCodeField = 0;
inline constexpr int kDescriptionField = 1;
int LastPurchasePriceField();

QString ComponentCodeFieldName(int slot); // "COMPONENT_CODE_7"
QString ComponentQtyFieldName(int slot);  // "COMPONENT_QTY_7"
// table 0..4 for A..E, level 1..10: "DISC_ALEVEL_1_QTY", "DISC_ELEVEL_10_RATE"
QString DiscountQtyFieldName(int table, int level);
QString DiscountRateFieldName(int table, int level);

// Characters as people and the databases count them: a character outside the Basic
// Multilingual Plane (an emoji, many CJK ideographs) is one, not two UTF-16 units.
qsizetype CharacterCount(QStringView text);

// Checks a value for field `field` (an index of StockFields()): a number field needs a
// number text (StrictNumber), a text field at most maxLength characters and no control
// characters (a multi-line field allows line feed, carriage return and tab). False with
// *error naming the field; for a number field *number receives the value.
bool CheckFieldValue(int field, const QString& value, double* number, QString* error);

// The longest text a field of StockFields() holds, and the longest a whole record's texts and
// numbers can be written in; a CSV line beyond these cannot be a stock record.
int LongestFieldLength();
int LongestRecordLength();

// `text` with every control character written visibly ("\n", "\t", "\0", "\x1B"), for
// messages that quote outside input: a NUL or line break must not cut or split them.
QString VisibleControls(const QString& text);

// Outside input quoted in a store's message: control characters written visibly and a long
// text cut, so a huge argument cannot flood a message box.
QString ShownInMessage(const QString& text);

// The checks a store makes before adding a record: a code that is not empty, within the
// code's length and free of control characters, and a description the field takes. False
// with *error saying what is wrong.
bool CheckNewRecord(const QString& code, const QString& description, QString* error);

// The field a GetStockField or PutStockField names; -1 with *error when there is none.
int FieldToAccess(const QString& name, QString* error);

// A PutStockField checked the same way by every store: a known field, STOCK_CODE only with the
// record's own code (then *field is -1: nothing to write), a value the field takes (for a
// number field *number receives it). False with *error.
bool CheckFieldWrite(const QString& name, const QString& value, const QString& currentCode,
                     int* field, double* number, QString* error);

// Setup fields of a company: "STOCK_QTYDP", "STOCK_UNITDP", "COMPANY_NAME", "DATA_VERSION".
QStringList SetupFieldNames();

} // namespace replikat
