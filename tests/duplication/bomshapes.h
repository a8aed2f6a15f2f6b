#pragma once

#include "duplication/recost.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// The BOM shapes every door of the recost is tested on: the rule, the command and the window.
namespace replikat::test {

struct BomShape {
    const char* name;
    // Records separated by ";": "CODE=price" is a part with that last purchase price;
    // "CODE:PART*qty,PART*qty" an assembly (slots from 1, or "@slot" after a line), with stored
    // costs 0, or the stored cost after a "/" ("CODE/4:...").
    QString records;
    QString dataVersion = QStringLiteral("12");
    int qtyDecimals = 2;
    int unitDecimals = 2;
    QMap<QString, double> changes; // code -> new cost, for every product that changes
    QStringList problems;          // "CODE|words of its reason"
    int assemblies = 0;            // products with a BOM the recost looks at
};

const QVector<BomShape>& BomShapes();
// The shape of that name (the program stops on a name that is not in the table).
const BomShape& ShapeNamed(const char* name);

// The recost settings of a shape's company: its decimals and its data version's slots.
RecostSettings SettingsFor(const BomShape& shape);

// Code -> new cost of the changes, to compare with BomShape::changes.
QMap<QString, double> NewCosts(const QVector<RecostChange>& changes);

// The company of a shape in a folder or a server database: user MANAGER, empty password.
bool MakeShapeCompany(const QString& dataPath, const BomShape& shape, QString* error);

// Whether the store's own pass over the BOMs (its compact copy of the slots) gives every
// record the same lines as the interface's pass over every slot field; *why says where not.
bool BomPassesAgree(StockDataComponent& store, QString* why);

} // namespace replikat::test
