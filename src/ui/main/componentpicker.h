#pragma once

#include <QAbstractProxyModel>
#include <QObject>
#include <QString>
#include <QVector>

class QComboBox;
class QCompleter;

namespace replikat {

class ComponentTable;

// The picker's entries narrowed to those whose code or description contains the typed text
// (any case). It stands over cobStk's own model, so a chosen entry maps back to the combo's
// row and the combo's activated signal carries the pick as before.
class ComponentFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    ComponentFilterModel(const ComponentTable& table, QObject* parent = nullptr);

    // The component's code alone: what the completer compares and shows in the edit line
    // while an entry is highlighted.
    static constexpr int CodeRole = Qt::UserRole + 1;

    void setFilter(const QString& text);
    QString filter() const { return text_; }

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel* model) override;

private:
    void refilter(bool narrowing);
    int shownCount() const;
    int sourceRow(int shown) const { return all_ ? shown : rows_[shown]; }

    const ComponentTable& table_;
    QString text_;
    QVector<int> rows_; // source rows, ascending; unused while all_
    // No text: every source row, in order. Their count is taken when the model is told of a
    // new table, not before: the combo, told first, would have the completer go through
    // every row of a table this model has not yet seen.
    bool all_ = false;
    int allCount_ = 0;
};

// Makes cobStk a picker that finds: typing narrows the list shown under it, Enter or a click
// on an entry picks it (the combo's activated signal), Escape closes the list and picks
// nothing.
class ComponentPicker : public QObject {
    Q_OBJECT
public:
    ComponentPicker(QComboBox* combo, const ComponentTable& table, QObject* parent = nullptr);

    ComponentFilterModel* filterModel() const { return model_; }
    QCompleter* completer() const { return completer_; }

    // What a typed change of the picker's text does: narrow the entries and show them.
    void Search(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* combo_;
    ComponentFilterModel* model_;
    QCompleter* completer_;
};

} // namespace replikat
