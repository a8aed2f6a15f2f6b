#pragma once

#include "maincontrols.h"

#include "catalogue/copylog.h"
#include "catalogue/stockscan.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <functional>

class QTreeWidgetItem;

namespace replikat {

class BomEditor;
class ComponentListModel;
class ComponentPicker;
class ComponentTable;
class frmMain;

// The product list and the product view of the main window: LoadProducts fills lviMain,
// the component table and cobStk from one catalogue scan; LoadProduct shows the selected
// product with its BOM; the list handlers select and sort.
class ProductList : public QObject {
    Q_OBJECT
public:
    ProductList(frmMain& window, const MainControls& controls, BomEditor& editor,
                ComponentTable& table, QObject* parent = nullptr);

    void LoadProducts();
    void LoadProduct();

    void lviMain_ColumnClick(int column);
    void lviMain_ItemClick(QTreeWidgetItem* item);
    void lviTran_ItemClick(QTreeWidgetItem* item);

    // The lviMain entry with the key "P" + code, or nullptr.
    QTreeWidgetItem* productEntry(const QString& key) const;

    // The list's sort state (column from 0, order, whether sorting is on).
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    bool sorted() const { return sorted_; }

    ComponentPicker* picker() const { return picker_; }

    // The width in twips the auto-sizing label lblSize takes for `text`.
    int MeasureTwips(const QString& text) const;
    // The widest of the codes as lblSize measures them, and at least `atLeast`.
    int WidestTwips(const QVector<TemplateEntry>& entries, int atLeast) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One product load of SelectedCode; the code it showed (null when none was selected).
    QString loadOne();
    void listSelectionChanged(QTreeWidget* list);
    // Whether `item` is what the window shows: the BOM line in the entry fields, or the
    // product of SelectedCode.
    bool isShown(QTreeWidget* list, const QTreeWidgetItem* item) const;
    // The list's click handler for its selected line.
    void showSelected(QTreeWidget* list);
    void clearList(QTreeWidget* list);
    void updateMeasure();
    int textPixels(const QString& text) const;
    double estimatePixels(const QString& text) const;
    // The widest of `count` texts as lblSize measures them, and at least `atLeast`.
    int widestOf(int count, const std::function<const QString&(int)>& textAt, int atLeast) const;

    frmMain& w_;
    MainControls c_;
    BomEditor& editor_;
    ComponentTable& table_;
    ComponentListModel* componentModel_ = nullptr;
    ComponentPicker* picker_ = nullptr;
    mutable QHash<QString, QTreeWidgetItem*> keys_; // made when first asked after a load
    mutable bool keysBuilt_ = false;
    QHash<QString, CopyCount> copies_; // the copy log's counts at the last load
    QTreeWidget* mouseDown_ = nullptr; // the list a mouse gesture began in
    bool selectedWhileBusy_ = false;   // a product was selected while an operation ran
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sorted_ = false;
    QFontMetrics metrics_;
    QFontMetricsF fastMetrics_;
    mutable std::array<double, 0x250> advanceCache_{};
    int measureExtra_ = 0;
};

} // namespace replikat
