/*
 * Builds a table of BOM test shapes and the helpers that turn a shape into a working company. Each
 * shape is a compact record text, a data version and decimal settings, plus the recost results
 * expected of it. ShapeNamed picks a shape from the table and SettingsFor derives its recost
 * settings. MakeShapeCompany expands the record text into a stock CSV and imports it into a new
 * company. BomPassesAgree reads a store's BOMs twice and compares the two results as text. The
 * table is built once and returned by reference, so references from ShapeNamed stay valid until
 * the program ends.
 */
#include "bomshapes.h"

#include "core/copyrules.h"
#include "stockdata/companybuilder.h"
#include "stockdata/csv.h"

namespace replikat::test {

// A function-local static, built on the first call and shared by every caller. Entries list, in
// order: name, records, data version, quantity decimals, unit decimals, expected code-to-cost
// changes, expected "CODE|reason" problems, and the number of assemblies looked at.
const QVector<BomShape>& BomShapes() {
    // Worked example for "three levels": PART 0.25*4 gives C-LOW 1, C-LOW*3 gives B-MID 3, and
    // B-MID*2 gives A-TOP 6. For "one level", A is 1.25*2 + 0.5*3 = 4 against a stored 0, so A
    // changes.
    static const QVector<BomShape> shapes{
        {"no BOM", "C1=1.25; P=3", "12", 2, 2, {}, {}, 0},
        // A2 already holds its BOM total: unchanged.
        {"one level",
         "C1=1.25; C2=0.5; A:C1*2,C2*3; A2/4:C1*2,C2*3",
         "12",
         2,
         2,
         {{"A", 4}},
         {},
         2},
        // Codes sorted against the order of costing: the top comes first.
        {"three levels",
         "A-TOP:B-MID*2; B-MID:C-LOW*3; C-LOW:PART*4; PART=0.25",
         "12",
         2,
         2,
         {{"A-TOP", 6}, {"B-MID", 3}, {"C-LOW", 1}},
         {},
         3},
        {"shared sub-assembly",
         "SUB:PART*1; X:SUB*2,PART*1; Y:SUB*3; PART=2",
         "12",
         2,
         2,
         {{"SUB", 2}, {"X", 6}, {"Y", 6}},
         {},
         3},
        {"cycle",
         "A:B*1; B:A*1; D:A*1,PART*1; E:E*1; F:PART*2; PART=1.5",
         "12",
         2,
         2,
         {{"F", 3}},
         {"A|cycle of BOMs: A, B", "D|component A cannot be recosted", "E|cycle of BOMs: E"},
         5},
        {"unknown component",
         "P:NOPE*1,PART*1; Q:P*2; R:PART*1; PART=1",
         "12",
         2,
         2,
         {{"R", 1}},
         {"P|unknown component NOPE", "Q|component P cannot be recosted"},
         3},
        // A zero line adds nothing; a BOM of zeros costs 0.
        {"zero quantities",
         "Z:PART*0,PART2*2; Z0/5:PART*0; PART=7; PART2=0.5",
         "12",
         2,
         2,
         {{"Z", 1}, {"Z0", 0}},
         {},
         2},
        // Quantity and unit cost count as shown: 0.5 shows as 1, 1.5 as 2, 0.4 as 0.
        {"rounding at 0 decimals",
         "H:HALF*1,HALF*1,HALF*1; T:TWO5*3; N:Q*1.5; K:Q*0.4,HALF*2; HALF=0.5; TWO5=2.5; Q=2",
         "12",
         0,
         0,
         {{"H", 3}, {"T", 9}, {"N", 4}, {"K", 2}},
         {},
         4},
        {"rounding at 3 decimals",
         "M:THIRD*3; W:ODD*1.0005; THIRD=0.3333333; ODD=2.0005",
         "12",
         3,
         3,
         {{"M", 0.999}, {"W", 2.003}},
         {},
         2},
        // Data version 11 has 10 slots: slots 11 and 12 are not part of the BOM.
        {"data version 11 with 10 slots",
         "V:PART*1,PART*1@11,NOPE*1@12; PART=4; W:NOPE*1@11",
         "11",
         2,
         2,
         {{"V", 4}},
         {},
         1},
    };
    return shapes;
}

// Linear search by C-string comparison. qFatal ends the program when no name matches, so a caller
// always gets a real shape.
const BomShape& ShapeNamed(const char* name) {
    for (const BomShape& s : BomShapes()) {
        if (qstrcmp(s.name, name) == 0)
            return s;
    }
    qFatal("no BOM shape %s", name);
}

// Only the decimals and the slot limit come from the shape. The slot limit follows the data
// version, so a shape on an older version leaves lines in higher slots out of its BOMs.
RecostSettings SettingsFor(const BomShape& shape) {
    RecostSettings s;
    s.qtyDecimals = shape.qtyDecimals;
    s.unitDecimals = shape.unitDecimals;
    s.maxSlots = BomSlotCount(shape.dataVersion);
    return s;
}

// QMap::insert replaces an existing key, so if a code appears in two changes only the last one's
// cost is kept.
QMap<QString, double> NewCosts(const QVector<RecostChange>& changes) {
    QMap<QString, double> costs;
    for (const RecostChange& c : changes)
        costs.insert(c.code, c.newCost);
    return costs;
}

bool MakeShapeCompany(const QString& dataPath, const BomShape& shape, QString* error) {
    // The CSV always carries 12 code/quantity pairs, whatever the data version, so a record can
    // place lines in slots the version itself does not read.
    constexpr int kSlots = 12;
    QStringList header{"STOCK_CODE", "DESCRIPTION", "LAST_PURCHASE_PRICE", "AVERAGE_COST_PRICE",
                       "SALES_PRICE"};
    for (int slot = 1; slot <= kSlots; ++slot)
        header << QStringLiteral("COMPONENT_CODE_%1").arg(slot)
               << QStringLiteral("COMPONENT_QTY_%1").arg(slot);
    QByteArray csv = CsvRecord(header);
    // Records are split on ';' with empty pieces dropped, so a trailing ';' adds no row.
    for (const QString& item : shape.records.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString record = item.trimmed();
        QStringList row(header.size());
        const int colon = record.indexOf(QLatin1Char(':'));
        // No colon means a part, "CODE=price". The price goes into both the last purchase and the
        // average cost columns.
        if (colon < 0) {
            const QStringList part = record.split(QLatin1Char('='));
            row[0] = part.value(0);
            row[2] = row[3] = part.value(1);
            row[4] = QStringLiteral("0");
        } else {
            // The head is "CODE" or "CODE/stored". Without a '/', the stored cost columns get "0".
            const QStringList head = record.left(colon).split(QLatin1Char('/'));
            row[0] = head.value(0);
            row[2] = row[3] = head.value(1, QStringLiteral("0"));
            row[4] = QStringLiteral("0");
            int slot = 0;
            for (const QString& line : record.mid(colon + 1).split(QLatin1Char(','))) {
                QString text = line.trimmed();
                const int at = text.indexOf(QLatin1Char('@'));
                // A line goes to the slot after "@", or to one past the previous line's slot. So
                // "PART*1,PART*1@11,NOPE*1@12" fills slots 1, 11 and 12, and a line after "@11"
                // without its own "@" would go to slot 12.
                slot = at >= 0 ? text.mid(at + 1).toInt() : slot + 1;
                if (at >= 0)
                    text = text.left(at);
                const QStringList codeQty = text.split(QLatin1Char('*'));
                // Slot n maps to columns 5+2(n-1) and 6+2(n-1): slot 1 is columns 5 and 6, slot 12
                // is columns 27 and 28. A line with no "*" leaves the quantity cell null.
                row[5 + 2 * (slot - 1)] = codeQty.value(0);
                row[6 + 2 * (slot - 1)] = codeQty.value(1);
            }
        }
        row[1] = QStringLiteral("Item ") + row[0];
        // Cells never assigned are null QStrings. Each is set to an empty string, so every cell is
        // non-null when the record is written.
        for (QString& cell : row) {
            if (cell.isNull())
                cell = QStringLiteral("");
        }
        csv += CsvRecord(row);
    }
    // The && chain stops at the first failing step, and that step's message is left in *error. The
    // user MANAGER gets an empty password.
    return CreateCompany(dataPath, QStringLiteral("Shapes"), shape.qtyDecimals, shape.unitDecimals,
                         shape.dataVersion, error) &&
           AddUser(dataPath, QStringLiteral("MANAGER"), QString(), error) &&
           ImportCsvData(dataPath, csv, error);
}

namespace {

// Flattens each record into one text per line: "code slot [component] quantity". The quantity is
// printed with 17 significant digits, so two doubles that differ at all print differently.
class BomLister final : public BomRecordReader {
public:
    QStringList lines;
    void take(const BomRecordRow& row) override {
        for (int i = 0; i < row.lineCount; ++i)
            lines << QStringLiteral("%1 %2 [%3] %4")
                         .arg(row.code.toString())
                         .arg(row.lines[i].slot)
                         .arg(row.lines[i].code.toString())
                         .arg(row.lines[i].quantity, 0, 'g', 17);
    }
};

} // namespace

// The first call dispatches virtually to the store's own ReadBomRecords. The second is qualified
// with StockDataComponent::, which runs the base implementation over every slot field. If either
// read fails, *why takes the store's last error.
bool BomPassesAgree(StockDataComponent& store, QString* why) {
    BomLister compact;
    BomLister slots;
    if (!store.ReadBomRecords(compact, 50) ||
        !store.StockDataComponent::ReadBomRecords(slots, 50)) {
        *why = store.LastError();
        return false;
    }
    if (compact.lines == slots.lines)
        return true;
    *why =
        QStringLiteral("compact: %1\nslots: %2")
            .arg(compact.lines.join(QStringLiteral("; ")), slots.lines.join(QStringLiteral("; ")));
    return false;
}

} // namespace replikat::test
