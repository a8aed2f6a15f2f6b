#pragma once

#include <QAbstractListModel>

namespace replikat {

class ComponentTable;

// The entries of the component picker cobStk, read straight from the component table: entry i
// shows "code - description" and carries row i + 1 as its item data (Qt::UserRole). The combo
// box thus holds no copy of tens of thousands of entries.
class ComponentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ComponentListModel(const ComponentTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Call around every change of the table.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

private:
    const ComponentTable& table_;
};

} // namespace replikat
