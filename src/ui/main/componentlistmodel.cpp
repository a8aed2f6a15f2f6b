/*
 * Serves the picker's entries from the component table without copying them, as one flat column
 * whose text and item data are built on each request.
 */
#include "componentlistmodel.h"

#include "componenttable.h"

namespace replikat {

ComponentListModel::ComponentListModel(const ComponentTable& table, QObject* parent)
    : QAbstractListModel(parent), table_(table) {}

int ComponentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.ComponentCount();
}

QVariant ComponentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    // Table rows count from 1, so list row 0 reads row 1; a row the table lacks gives an empty
    // value.
    const ComponentRow* row = table_.row(index.row() + 1);
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString(row->code + QStringLiteral(" - ") + row->description);
    case Qt::UserRole:
        return index.row() + 1;
    default:
        return QVariant();
    }
}

} // namespace replikat
