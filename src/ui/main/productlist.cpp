#include "productlist.h"

#include "bomeditor.h"
#include "componentlistmodel.h"
#include "componentpicker.h"
#include "componenttable.h"
#include "fieldbox.h"
#include "frmmain.h"
#include "listitems.h"
#include "mainform.h"

#include "catalogue/copylog.h"
#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "core/numbertext.h"
#include "core/session.h"
#include "core/templatecodes.h"
#include "seam/windowseam.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace replikat {
namespace {

const QString kTagAscending = QStringLiteral("A");
const QString kTagDescending = QStringLiteral("D");

QString productsLoadedText(int records) {
    return QStringLiteral("Loaded ") + QString::number(records) + QStringLiteral(" Product") +
           (records == 1 ? QString() : QStringLiteral("s"));
}

QString bomEntriesText(int lines, const QString& code) {
    return QString::number(lines) + QStringLiteral(" Bom Entr") +
           (lines == 1 ? QStringLiteral("y") : QStringLiteral("ies")) + QStringLiteral(" for ") +
           code;
}

// A template's line in lviMain. Of a long list a person hovers over a handful of lines, so the
// hover text and the count of copies are worked out when asked, from the line's tag and the
// counts of the load, instead of being built for every line. What is set on the line wins.
class ProductEntry final : public QTreeWidgetItem {
public:
    ProductEntry(const TemplateEntry& entry, const QHash<QString, CopyCount>& counts)
        : QTreeWidgetItem(QStringList{entry.code, entry.description}, UserType), tag_(entry.tag),
          counts_(counts) {}

    QVariant data(int column, int role) const override {
        switch (role) {
        case kItemTagRole:
            if (column == 0)
                return tag_;
            break;
        case kItemCopiesRole:
            if (column == 0)
                return copies().copies;
            break;
        case kItemLastCopyRole:
            if (column == 0)
                return copies().last;
            break;
        case Qt::ToolTipRole: {
            const int columns = treeWidget() ? treeWidget()->columnCount() : columnCount();
            if (column < 0 || column >= columns)
                break;
            QVariant set = QTreeWidgetItem::data(column, role);
            if (set.isValid())
                return set;
            const CopyCount count = copies();
            return SequenceTooltip(tag_, count.copies, count.last);
        }
        default:
            break;
        }
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override {
        if (column == 0 && role == kItemTagRole) {
            tag_ = value.toString();
        } else if (column == 0 && (role == kItemCopiesRole || role == kItemLastCopyRole)) {
            CopyCount count = copies();
            if (role == kItemCopiesRole)
                count.copies = value.toInt();
            else
                count.last = value.toDateTime();
            own_ = count;
            ownCount_ = true;
        } else {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        emitDataChanged();
    }

private:
    CopyCount copies() const { return ownCount_ ? own_ : counts_.value(text(0)); }

    QString tag_;
    // The ProductList's counts of its last load; the lines of a load go before the next one.
    const QHash<QString, CopyCount>& counts_;
    CopyCount own_; // once a save counted a copy here
    bool ownCount_ = false;
};

} // namespace

ProductList::ProductList(frmMain& window, const MainControls& controls, BomEditor& editor,
                         ComponentTable& table, QObject* parent)
    : QObject(parent), w_(window), c_(controls), editor_(editor), table_(table),
      metrics_(controls.lblSize->font()), fastMetrics_(controls.lblSize->font()) {
    componentModel_ = new ComponentListModel(table_, this);
    c_.cobStk->setModel(componentModel_);
    if (auto* view = qobject_cast<QListView*>(c_.cobStk->view()))
        view->setUniformItemSizes(true);
    picker_ = new ComponentPicker(c_.cobStk, table_, this);
    updateMeasure();

    connect(c_.lviMain->header(), &QHeaderView::sectionClicked, this,
            &ProductList::lviMain_ColumnClick);
    // Whatever moves a list's selection shows the line selected: a click, a press on one line
    // released on another, the keyboard. Mouse gestures are taken at the release (see
    // eventFilter), so a drag over a long list loads only the product it ends on.
    for (QTreeWidget* list : {c_.lviMain, c_.lviTran}) {
        list->viewport()->installEventFilter(this);
        connect(list, &QTreeWidget::itemSelectionChanged, this,
                [this, list] { listSelectionChanged(list); });
    }
}

bool ProductList::isShown(QTreeWidget* list, const QTreeWidgetItem* item) const {
    if (list == c_.lviTran)
        return item == editor_.ShownLine();
    return item && item->text(0) == w_.SelectedCode();
}

void ProductList::showSelected(QTreeWidget* list) {
    QTreeWidgetItem* selected = SelectedLine(list);
    if (!selected)
        return;
    if (list == c_.lviMain)
        lviMain_ItemClick(selected);
    else
        lviTran_ItemClick(selected);
}

void ProductList::listSelectionChanged(QTreeWidget* list) {
    // During a mouse gesture the release decides; programmatic changes are the caller's own
    // affair (they show what they select). A disabled list shows nothing new: while a copy is
    // edited, a load there would replace the copy by the template.
    if (mouseDown_ == list || !list->hasFocus() || !list->isEnabled())
        return;
    if (!SelectedLine(list)) {
        // The keyboard's toggle (Ctrl+Space) would leave the list without a selected line
        // while the fields still show one.
        if (QTreeWidgetItem* current = list->currentItem())
            current->setSelected(true);
        return;
    }
    if (list == c_.lviTran) {
        if (!isShown(list, SelectedLine(list)))
            showSelected(list);
        return;
    }
    // A product load lets events run; started from inside the list's own selection change,
    // the next key would move on from the line the list had not yet made current. So the load
    // runs once the key is done, for whatever line is selected then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QTreeWidgetItem* selected = SelectedLine(c_.lviMain);
            if (selected && c_.lviMain->isEnabled() && !editor_.IsEditing() &&
                !isShown(c_.lviMain, selected))
                showSelected(c_.lviMain);
        },
        Qt::QueuedConnection);
}

bool ProductList::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the window is taken down, its lists' viewports still send events
    // here after the lists themselves are gone, and those are never mouse buttons or wheels.
    const QEvent::Type type = event->type();
    const bool button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                        type == QEvent::MouseButtonDblClick;
    if (!button && type != QEvent::Wheel && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    QTreeWidget* list = nullptr;
    if (watched == c_.lviMain->viewport())
        list = c_.lviMain;
    else if (watched == c_.lviTran->viewport())
        list = c_.lviTran;
    if (!list)
        return QObject::eventFilter(watched, event);
    // Filters see events before the widget drops them for being disabled; a disabled list
    // takes nothing, so a click there cannot load a product over the copy being edited.
    if (!list->isEnabled()) {
        if (mouseDown_ == list)
            mouseDown_ = nullptr;
        event->ignore();
        return true;
    }
    if (!button)
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->modifiers() & Qt::ControlModifier) {
        // Ctrl+click would take the selection off the selected line; the lists always keep
        // one line selected, so the click goes on as a plain one.
        QMouseEvent plain(type, mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                          mouse->button(), mouse->buttons(),
                          mouse->modifiers() & ~Qt::ControlModifier, mouse->pointingDevice());
        QCoreApplication::sendEvent(watched, &plain);
        event->setAccepted(plain.isAccepted());
        return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        mouseDown_ = list;
        return false;
    }
    if (mouseDown_ != list)
        return false;
    mouseDown_ = nullptr;
    // A single-selection list has its selection settled before the release: the line the
    // gesture ended on, or the one it began on when it ended outside the lines.
    QTreeWidgetItem* selected = SelectedLine(list);
    if (selected && (list->itemAt(mouse->position().toPoint()) || !isShown(list, selected)))
        showSelected(list);
    return false;
}

int ProductList::textPixels(const QString& text) const {
    // The measure QLabel itself sizes by.
    return metrics_.boundingRect(QRect(0, 0, 2000, 2000), Qt::TextExpandTabs | Qt::AlignLeft, text)
        .width();
}

void ProductList::updateMeasure() {
    // lblSize sizes itself to its caption: the text's width rounded up, plus its border.
    metrics_ = QFontMetrics(c_.lblSize->font());
    fastMetrics_ = QFontMetricsF(c_.lblSize->font());
    advanceCache_.fill(-1);
    c_.lblSize->setText(QStringLiteral("X"));
    c_.lblSize->adjustSize();
    measureExtra_ = c_.lblSize->width() - textPixels(QStringLiteral("X"));
}

double ProductList::estimatePixels(const QString& text) const {
    // The advances of the characters one by one, without shaping: never less than the
    // shaped width except where a pair is kerned apart, which a margin covers.
    double sum = 0;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < advanceCache_.size()) {
            double& cached = advanceCache_[u];
            if (cached < 0)
                cached = fastMetrics_.horizontalAdvance(ch);
            sum += cached;
        } else {
            sum += fastMetrics_.horizontalAdvance(ch);
        }
    }
    if (!text.isEmpty())
        sum += std::max(0.0, -fastMetrics_.rightBearing(text.back()));
    return sum;
}

int ProductList::WidestTwips(const QVector<TemplateEntry>& entries, int atLeast) const {
    return widestOf(
        static_cast<int>(entries.size()),
        [&entries](int i) -> const QString& { return entries[i].code; }, atLeast);
}

int ProductList::widestOf(int count, const std::function<const QString&(int)>& textAt,
                          int atLeast) const {
    // Laying out a text as the label does costs as much as listing a hundred lines; only the
    // texts whose summed advances come nearest the widest are measured by the label.
    constexpr double kMargin = 2.0; // pixels
    constexpr int kMostMeasured = 8;
    QVector<double> estimates;
    estimates.reserve(count);
    double most = -1;
    int widest = atLeast;
    for (int i = 0; i < count; ++i) {
        const QString& text = textAt(i);
        const bool plain =
            std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() < 32; });
        if (!plain) {
            // Tabs and other controls: only the label knows what it makes of them.
            widest = std::max(widest, MeasureTwips(text));
            estimates.append(-1);
            continue;
        }
        estimates.append(estimatePixels(text));
        most = std::max(most, estimates.back());
    }
    QVector<int> near;
    for (int i = 0; i < count; ++i) {
        if (estimates[i] >= 0 && estimates[i] + kMargin >= most)
            near.append(i);
    }
    // Of many texts alike (a generated catalogue, a column of prices), those estimated widest.
    if (near.size() > kMostMeasured) {
        std::partial_sort(near.begin(), near.begin() + kMostMeasured, near.end(),
                          [&estimates](int a, int b) { return estimates[a] > estimates[b]; });
        near.resize(kMostMeasured);
    }
    for (const int i : near)
        widest = std::max(widest, MeasureTwips(textAt(i)));
    return widest;
}

int ProductList::MeasureTwips(const QString& text) const {
    return (textPixels(text) + measureExtra_) * 15;
}

void ProductList::clearList(QTreeWidget* list) {
    list->hide();
    list->setUpdatesEnabled(false);
    list->clear();
    list->setUpdatesEnabled(true);
    list->show();
}

QTreeWidgetItem* ProductList::productEntry(const QString& key) const {
    // Keys are asked for seldom, so the index is made at the first question after a load.
    if (!keysBuilt_) {
        keysBuilt_ = true;
        const int count = c_.lviMain->topLevelItemCount();
        keys_.reserve(count);
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = c_.lviMain->topLevelItem(i);
            keys_.insert(QStringLiteral("P") + item->text(0), item);
        }
    }
    return keys_.value(key);
}

// ---- the product list ----

void ProductList::LoadProducts() {
    frmMain::Bracket bracket(w_, QStringLiteral("Loading Products"));
    Session& session = w_.sharedSession();

    w_.setSelectedCode(QString());
    selectedWhileBusy_ = false;
    componentModel_->beginChange();
    table_.clear();
    componentModel_->endChange();

    keys_.clear();
    keysBuilt_ = false;
    clearList(c_.lviMain);
    sorted_ = false;
    c_.lviMain->header()->setSortIndicatorShown(false);
    clearList(c_.lviTran);

    editor_.LockProductFields();
    editor_.LockBomFields();
    editor_.ClearProductFields();
    editor_.ClearBomFields();
    QCoreApplication::processEvents();

    int recordsRead = 0;
    int widest = 600;
    QString failure;
    StockDataComponent* store = w_.Store();
    if (session.SageConnected && store) {
        const int expected = ExpectedStockCount(*store);
        if (expected > 0)
            c_.ProgressBar->setMaximum(expected);
        const int limit = c_.ProgressBar->maximum();
        // The bar is moved in steps of its own width, and no oftener than a screen shows it.
        // A long pass lets the window repaint now and then (the bar, and an uncovered window
        // drawn again), but takes no input until it ends.
        const int step = std::max(1, limit / 400);
        int nextLook = step; // the clock is read once a step, not at every record
        QElapsedTimer sincePaint;
        sincePaint.start();
        QElapsedTimer sinceMove;
        sinceMove.start();
        auto progress = [&](int i) {
            if (i > expected || (i < nextLook && i != expected))
                return;
            nextLook = i + step;
            if (i == expected || sinceMove.elapsed() >= 15) {
                sinceMove.restart();
                MoveProgress(c_.ProgressBar, i);
                if (sincePaint.elapsed() >= 50) {
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                                    QEventLoop::ExcludeSocketNotifiers);
                    sincePaint.restart();
                }
            }
        };
        CatalogueScan scan = ScanCatalogue(*store, w_.options(), w_.UnitDecimals(), progress);
        recordsRead = scan.recordsRead;
        failure = scan.error;

        componentModel_->beginChange();
        table_.assign(std::move(scan.components));
        componentModel_->endChange();

        // The counts of copies are a help in the tooltip only; a log that cannot be read
        // leaves them out rather than stopping the list.
        copies_.clear();
        QVector<CopyLogEntry> log;
        if (store->ReadCopyLog(QDateTime(), &log))
            copies_ = CountCopies(log);

        QList<QTreeWidgetItem*> items;
        items.reserve(scan.templates.size());
        for (const TemplateEntry& entry : scan.templates)
            items.append(new ProductEntry(entry, copies_));
        widest = WidestTwips(scan.templates, widest);
        c_.lviMain->setUpdatesEnabled(false);
        {
            const QSignalBlocker blocker(c_.lviMain);
            c_.lviMain->addTopLevelItems(items);
        }
        c_.lviMain->setUpdatesEnabled(true);
    }

    w_.layout().mainColumn1 = widest + 180;
    c_.lviMain->setColumnWidth(0, TwipsToPixels(widest + 180));
    w_.FormResize();

    bracket.status(productsLoadedText(recordsRead));
    bracket.end();
    c_.lviMain->setFocus();

    if (!failure.isEmpty()) {
        // What was read before the failure stays listed.
        w_.Windows().Message(&w_, failure, QStringLiteral("Loading Products"), StyleCritical);
        return;
    }

    if (c_.lviMain->topLevelItemCount() > 0 && recordsRead > 0) {
        QTreeWidgetItem* first = c_.lviMain->topLevelItem(0);
        {
            const QSignalBlocker blocker(c_.lviMain);
            c_.lviMain->setCurrentItem(first);
            first->setSelected(true);
        }
        const QTreeWidgetItem* selected = SelectedLine(c_.lviMain);
        w_.setSelectedCode(selected ? selected->text(0) : first->text(0));
        w_.LoadProduct();
    }
}

// ---- one product ----

void ProductList::LoadProduct() {
    // A product selected while a load runs (a click or a key taken while busy only moves the
    // selection) is loaded when that load ends, so the product shown is always the one
    // selected. Each pass follows a new selection; the bound only guards against a loop.
    constexpr int kMostPasses = 64;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        selectedWhileBusy_ = false;
        const QString shown = loadOne();
        if (!selectedWhileBusy_ || w_.IsBusy() || editor_.IsEditing())
            return;
        const QTreeWidgetItem* selected = SelectedLine(c_.lviMain);
        if (!selected || selected->text(0) == shown)
            return;
        w_.setSelectedCode(selected->text(0));
    }
}

QString ProductList::loadOne() {
    frmMain::Bracket bracket(w_, QStringLiteral("Loading BOM"));
    Session& session = w_.sharedSession();
    int widths[4] = {540, 900, 900, 900};

    clearList(c_.lviTran);
    editor_.LockProductFields();
    editor_.LockBomFields();
    editor_.ClearProductFields();
    editor_.ClearBomFields();
    QCoreApplication::processEvents();

    const QString code = w_.SelectedCode();
    if (code.isEmpty()) {
        bracket.status(QStringLiteral("Loaded 0 BOM Entries"));
        return QString();
    }

    const int unitDecimals = w_.UnitDecimals();
    const double multiplier = w_.options().multiplier();
    bool found = false;
    int lineCount = 0;
    QStringList warnings;
    QString failure;

    if (!session.SageConnected)
        w_.ConnectToSage();
    StockDataComponent* store = w_.Store();
    if (!session.SageConnected || !store) {
        c_.txtBox[kDescriptionBox]->setText(QStringLiteral("Not Connected to Sage"));
        c_.txtBox[kCostPriceBox]->setText(FormatNumber(0, unitDecimals));
        if (multiplier > 0)
            c_.txtBox[kSalesPriceBox]->setText(FormatNumber(0, unitDecimals));
    } else {
        ProductViewRequest request;
        request.code = code;
        request.maxSlots = session.maxBomComponents();
        request.qtyDecimals = w_.QtyDecimals();
        request.unitDecimals = unitDecimals;
        request.multiplier = multiplier;
        const ProductView view = ReadProductView(*store, request);
        found = view.found;
        warnings = view.warnings;
        failure = view.error;

        if (view.looked)
            c_.txtBox[kCodeBox]->setText(code);
        c_.txtBox[kDescriptionBox]->setText(view.description);
        c_.txtBox[kSalesPriceBox]->setText(view.salesPrice);
        c_.rtbMemo->setPlainText(view.memo);

        QList<QTreeWidgetItem*> items;
        items.reserve(view.lines.size());
        for (const BomLine& line : view.lines) {
            auto* item =
                new QTreeWidgetItem(QStringList{line.code, line.qty, line.cost, line.total});
            for (int column = 1; column <= 3; ++column)
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
            SetItemTag(item, line.tag);
            SetItemHoverText(item, line.tooltip);
            items.append(item);
        }
        const auto column = [&view](int c) {
            return [&view, c](int i) -> const QString& {
                const BomLine& line = view.lines[i];
                return c == 0 ? line.code : c == 1 ? line.qty : c == 2 ? line.cost : line.total;
            };
        };
        for (int c = 0; c < 4; ++c)
            widths[c] = widestOf(static_cast<int>(view.lines.size()), column(c), widths[c]);
        lineCount = static_cast<int>(items.size());
        c_.lviTran->addTopLevelItems(items);
        if (!items.isEmpty()) {
            c_.lviTran->setCurrentItem(items.first());
            items.first()->setSelected(true);
        }
        c_.txtBox[kCostPriceBox]->setText(view.costPrice);
    }

    for (int i = 0; i <= 3; ++i) {
        editor_.LeaveField(i);
        editor_.RememberField(i);
    }

    MainLayout& layout = w_.layout();
    layout.tranColumn1 = widths[0] + 180;
    for (int i = 0; i < 3; ++i)
        layout.tranColumns[static_cast<std::size_t>(i)] = widths[i + 1] + 180;
    for (int i = 0; i < 4; ++i)
        c_.lviTran->setColumnWidth(i, TwipsToPixels(widths[i] + 180));
    w_.FormResize();

    bracket.status(bomEntriesText(lineCount, code));
    if (!found)
        w_.setSelectedCode(QString());
    bracket.end();

    c_.lviTran->setFocusPolicy(lineCount > 0 ? Qt::StrongFocus : Qt::ClickFocus);
    if (lineCount > 0)
        editor_.ShowBomLine();

    if (!failure.isEmpty()) {
        w_.Windows().Message(&w_, failure, QStringLiteral("Loading Product"), StyleCritical);
    } else if (!warnings.isEmpty()) {
        w_.Windows().Message(&w_, warnings.join(QStringLiteral("\r\n")),
                             QStringLiteral("Loading Product"), StyleExclamation);
    }
    return code;
}

// ---- list handlers ----

void ProductList::lviMain_ColumnClick(int column) {
    const int k = column;
    Qt::SortOrder order;
    if (k == sortColumn_) {
        order =
            sorted_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = k;
        order =
            HeaderTag(c_.lviMain, k) == kTagDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    sortOrder_ = order;
    sorted_ = true;
    c_.lviMain->sortItems(k, order);
    c_.lviMain->header()->setSortIndicator(k, order);
    c_.lviMain->header()->setSortIndicatorShown(true);
    SetHeaderTag(c_.lviMain, k, order == Qt::AscendingOrder ? kTagAscending : kTagDescending);
    // The selected template stays in view wherever the sort put it.
    if (QTreeWidgetItem* selected = SelectedLine(c_.lviMain))
        c_.lviMain->scrollToItem(selected);
}

void ProductList::lviMain_ItemClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    w_.setSelectedCode(item->text(0));
    if (!w_.IsBusy())
        w_.LoadProduct();
    else
        selectedWhileBusy_ = true;
}

void ProductList::lviTran_ItemClick(QTreeWidgetItem*) {
    editor_.ShowBomLine();
}

} // namespace replikat
