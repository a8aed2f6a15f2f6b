/*
 * Builds, once and in a fixed order, the catalogue of stock fields: 31 single fields, then 50
 * component code and quantity pairs, then five discount tables of ten quantity and rate levels,
 * 231 in all. Each entry carries its lower-case column name, its kind, its character limit and
 * whether line breaks are allowed. FindStockField looks names up through a hash built from the
 * same vector, so the index it returns addresses StockFields() directly. The checks accept a
 * caller's text as a number, or as text within its field's limit and free of control characters,
 * and their errors quote outside input with controls made visible and long text cut.
 */
#include "fieldcatalogue.h"

#include "core/numbertext.h"

#include <QHash>

#include <algorithm>

namespace replikat {
namespace {

// One entry of kSingleFields; maxLength is 0 for number fields, which have no character limit.
struct Single {
    const char* name;
    FieldKind kind;
    int maxLength;
    bool multiLine = false;
};

// No number text of a stock field needs more (StrictNumber reads at most this much sense).
constexpr int kLongestNumberText = 100;

// The single-valued fields. Text limits follow what the fields hold: codes 30, short
// references 8 to 16, free texts 60, web texts 255, long notes larger.
constexpr Single kSingleFields[] = {
    {"STOCK_CODE", FieldKind::Text, kStockCodeMaxLength},
    {"DESCRIPTION", FieldKind::Text, kDescriptionMaxLength},
    {"SALES_PRICE", FieldKind::Number, 0},
    {"LAST_PURCHASE_PRICE", FieldKind::Number, 0},
    {"AVERAGE_COST_PRICE", FieldKind::Number, 0},
    {"ASSEMBLY_LEVEL", FieldKind::Number, 0},
    {"COMMODITY_CODE", FieldKind::Text, 30},
    {"CUSTOM_1", FieldKind::Text, 60},
    {"CUSTOM_2", FieldKind::Text, 60},
    {"CUSTOM_3", FieldKind::Text, 60},
    {"DEPT_NUMBER", FieldKind::Number, 0},
    {"IGNORE_STK_LVL_FLAG", FieldKind::Number, 0},
    {"INTRASTAT_COMMODITY_CODE", FieldKind::Text, 30},
    {"ITEM_TYPE", FieldKind::Number, 0},
    {"LOCATION", FieldKind::Text, 16},
    {"NOMINAL_CODE", FieldKind::Text, 8},
    {"PURCHASE_NOMINAL_CODE", FieldKind::Text, 8},
    {"PURCHASE_REF", FieldKind::Text, 30},
    {"QTY_REORDER", FieldKind::Number, 0},
    {"QTY_REORDER_LEVEL", FieldKind::Number, 0},
    {"STOCK_CAT", FieldKind::Number, 0},
    {"SUPPLIER_PART_NUMBER", FieldKind::Text, 30},
    {"TAX_CODE", FieldKind::Number, 0},
    {"UNIT_OF_SALE", FieldKind::Text, 8},
    {"UNIT_WEIGHT", FieldKind::Number, 0},
    {"WEB_DESCRIPTION", FieldKind::Text, 255},
    {"WEB_IMAGE", FieldKind::Text, 255},
    {"WEB_LONGDESCRIPTION", FieldKind::Text, 4000, true},
    {"WEB_PUBLISH", FieldKind::Number, 0},
    {"WEB_SPECIAL_OFFER", FieldKind::Number, 0},
    {"MEMO", FieldKind::Text, 32000, true},
};

// STOCK_CODE and DESCRIPTION must stay the first two entries of kSingleFields, since
// kStockCodeField and kDescriptionField are fixed at 0 and 1.
QVector<StockField> buildCatalogue() {
    QVector<StockField> fields;
    const auto add = [&fields](const QString& name, FieldKind kind, int maxLength,
                               bool multiLine = false) {
        // The column is the name lower-cased to Latin-1 bytes, e.g. SALES_PRICE gives sales_price.
        fields.push_back({name, name.toLower().toLatin1(), kind, maxLength, multiLine});
    };
    for (const Single& s : kSingleFields)
        add(QString::fromLatin1(s.name), s.kind, s.maxLength, s.multiLine);
    // Component codes share the stock code's limit of 30.
    for (int slot = 1; slot <= kComponentSlots; ++slot) {
        add(ComponentCodeFieldName(slot), FieldKind::Text, kStockCodeMaxLength);
        add(ComponentQtyFieldName(slot), FieldKind::Number, 0);
    }
    for (int table = 0; table < kDiscountTables; ++table) {
        for (int level = 1; level <= kDiscountLevels; ++level) {
            add(DiscountQtyFieldName(table, level), FieldKind::Number, 0);
            add(DiscountRateFieldName(table, level), FieldKind::Number, 0);
        }
    }
    return fields;
}

// Built from StockFields(), so the first lookup also builds the catalogue if nothing has yet.
QHash<QString, int> buildIndex() {
    QHash<QString, int> index;
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i)
        index.insert(fields[i].name, i);
    return index;
}

// Tables count from 0, so table 2, level 7 and "RATE" give DISC_CLEVEL_7_RATE.
QString discountName(int table, int level, const char* what) {
    return QStringLiteral("DISC_") + QChar(QLatin1Char(static_cast<char>('A' + table))) +
           QStringLiteral("LEVEL_") + QString::number(level) + QLatin1Char('_') +
           QLatin1String(what);
}

} // namespace

// A function-local static, so the catalogue is built once on first call (initialisation is
// thread-safe in C++11) and the same vector is returned afterwards.
const QVector<StockField>& StockFields() {
    static const QVector<StockField> fields = buildCatalogue();
    return fields;
}

QStringList StockFieldNames() {
    QStringList names;
    for (const auto& f : StockFields())
        names << f.name;
    return names;
}

// Tries the name as given, then upper-cased, so sales_price and Sales_Price both find SALES_PRICE;
// -1 when neither matches.
int FindStockField(const QString& name) {
    static const QHash<QString, int> index = buildIndex();
    auto it = index.constFind(name);
    if (it != index.constEnd())
        return it.value();
    it = index.constFind(name.toUpper());
    return it != index.constEnd() ? it.value() : -1;
}

// Looked up once and cached; with the current table it is index 3.
int LastPurchasePriceField() {
    static const int index = FindStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
    return index;
}

QString ComponentCodeFieldName(int slot) {
    return QStringLiteral("COMPONENT_CODE_") + QString::number(slot);
}

QString ComponentQtyFieldName(int slot) {
    return QStringLiteral("COMPONENT_QTY_") + QString::number(slot);
}

QString DiscountQtyFieldName(int table, int level) {
    return discountName(table, level, "QTY");
}

QString DiscountRateFieldName(int table, int level) {
    return discountName(table, level, "RATE");
}

// Counts every UTF-16 unit except low surrogates, so a surrogate pair counts once: "a" followed by
// one character outside the BMP has size 3 and count 2.
qsizetype CharacterCount(QStringView text) {
    qsizetype count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

// Precondition: field is a valid index, since at() is used. *number is written only for a number
// field.
bool CheckFieldValue(int field, const QString& value, double* number, QString* error) {
    const StockField& f = StockFields().at(field);
    if (f.kind == FieldKind::Number) {
        const auto parsed = StrictNumber(value);
        if (!parsed) {
            // A long value is quoted as its first 37 units plus "...", 40 in all.
            const QString cut = value.size() > 40 ? value.left(37) + QStringLiteral("...") : value;
            *error = QStringLiteral("%1 must be a number, not \"%2\"").arg(f.name, cut);
            return false;
        }
        *number = *parsed;
        return true;
    }
    // Measured in characters, not UTF-16 units, so a limit of 30 admits 30 characters outside the
    // BMP.
    if (CharacterCount(value) > f.maxLength) {
        *error = QStringLiteral("%1 is longer than %2 characters").arg(f.name).arg(f.maxLength);
        return false;
    }
    // Only the Unicode Cc category is refused; format characters pass. The reported position is
    // 1-based in UTF-16 units, so after a surrogate pair it runs one ahead of the character count.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.category() != QChar::Other_Control)
            continue;
        if (f.multiLine &&
            (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')))
            continue;
        *error = QStringLiteral("%1 holds a control character (%2) at character %3")
                     .arg(f.name, VisibleControls(QString(c)))
                     .arg(i + 1);
        return false;
    }
    return true;
}

// At least kLongestNumberText; with the current table MEMO's 32000 decides.
int LongestFieldLength() {
    static const int longest = [] {
        int n = kLongestNumberText;
        for (const StockField& f : StockFields())
            n = std::max(n, f.maxLength);
        return n;
    }();
    return longest;
}

// Text fields add their limit and number fields 100 each: with the current table 36940 from the
// single text fields, 1500 from the component codes and 16400 for the 164 number fields, 54840 in
// all, separators not counted.
int LongestRecordLength() {
    static const int longest = [] {
        int n = 0;
        for (const StockField& f : StockFields())
            n += f.kind == FieldKind::Text ? f.maxLength : kLongestNumberText;
        return n;
    }();
    return longest;
}

// Cuts before escaping: above 64 units it keeps 61 plus "...", and escaping may then lengthen the
// result, each control taking two or more characters.
QString ShownInMessage(const QString& text) {
    return VisibleControls(text.size() > 64 ? text.left(61) + QStringLiteral("...") : text);
}

// A code of only spaces counts as empty. The length checks here give messages for a new record;
// the CheckFieldValue calls then add the control-character check.
bool CheckNewRecord(const QString& code, const QString& description, QString* error) {
    if (code.trimmed().isEmpty()) {
        *error = QStringLiteral("The new stock code is empty");
        return false;
    }
    if (CharacterCount(code) > kStockCodeMaxLength) {
        *error = QStringLiteral("The stock code %1 is longer than %2 characters")
                     .arg(ShownInMessage(code))
                     .arg(kStockCodeMaxLength);
        return false;
    }
    if (CharacterCount(description) > kDescriptionMaxLength) {
        *error =
            QStringLiteral("DESCRIPTION is longer than %1 characters").arg(kDescriptionMaxLength);
        return false;
    }
    double unused = 0;
    return CheckFieldValue(kStockCodeField, code, &unused, error) &&
           CheckFieldValue(kDescriptionField, description, &unused, error);
}

// Cc characters lie in U+0000 to U+001F and U+007F to U+009F, so two hex digits always suffice:
// ESC becomes \x1B, U+0085 becomes \x85.
QString VisibleControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        default:
            out += QLatin1String("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    return out;
}

QStringList SetupFieldNames() {
    return {QStringLiteral("STOCK_QTYDP"), QStringLiteral("STOCK_UNITDP"),
            QStringLiteral("COMPANY_NAME"), QStringLiteral("DATA_VERSION")};
}

int FieldToAccess(const QString& name, QString* error) {
    const int field = FindStockField(name);
    if (field < 0)
        *error = QStringLiteral("Unknown stock field %1").arg(ShownInMessage(name));
    return field;
}

// *field is set on every path: the index, or -1 both for an unknown name and for an unchanged
// STOCK_CODE.
bool CheckFieldWrite(const QString& name, const QString& value, const QString& currentCode,
                     int* field, double* number, QString* error) {
    *field = FieldToAccess(name, error);
    if (*field < 0)
        return false;
    // The record's own code succeeds with nothing to write; any other value is refused, so this
    // path never changes a record's code.
    if (*field == kStockCodeField) {
        *field = -1;
        if (value == currentCode)
            return true;
        *error = QStringLiteral("STOCK_CODE of an existing record cannot be changed");
        return false;
    }
    *number = 0;
    // For a text field *number keeps the 0 set just above, since CheckFieldValue writes it only
    // for numbers.
    return CheckFieldValue(*field, value, number, error);
}

} // namespace replikat
