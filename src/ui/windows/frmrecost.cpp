/*
 * Shows a recost plan and writes the part of it the user keeps. Check reads the stock through
 * PlanRecost while moving the progress bar, then ShowPlan fills a sortable list of changes, each
 * with a tick box, and a list of problems. Apply sends the ticked codes and the plan to
 * ApplyRecost. On commit it keeps the written count and accepts; on failure it shows the error and
 * runs Check again. The store pointer, settings and plan are kept from Check for Apply, so Apply
 * does nothing until Check has run.
 */
#include "frmrecost.h"

#include "core/numbertext.h"
#include "seam/windowseam.h"
#include "stockdata/stockdatacomponent.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace replikat {
namespace {

// The order matches the header labels. Count is the number of columns, used to resize them all,
// and every column from StoredCost on holds a number.
enum Column { Code, Description, StoredCost, NewCost, Difference, StoredSales, NewSales, Count };

const QString kTitle = QStringLiteral("Recost from BOM");
// Holds the raw double behind each number column's text, which ChangeItem compares when sorting.
constexpr int kNumberRole = Qt::UserRole;
// Progress lets the event loop run only at 2000, 4000 and so on, rather than on every record.
constexpr int kEventsEvery = 2000; // records read between repaints

// Number columns sort by value, not by text.
class ChangeItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        // With no tree the item compares by column 0. From StoredCost on, the stored doubles are
        // compared, so 9.5 sorts before 10.25 even though its text sorts after.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column >= StoredCost)
            return data(column, kNumberRole).toDouble() <
                   other.data(column, kNumberRole).toDouble();
        return QTreeWidgetItem::operator<(other);
    }
};

// A '+' is added only when the value, rounded to `decimals`, is above zero; any other value is
// shown as FormatNumber gives it. With 2 decimals, 0.004 rounds to 0 and gets no '+'.
QString signedNumber(double value, int decimals) {
    const QString text = FormatNumber(value, decimals);
    return RoundToDecimals(value, decimals) > 0 ? QLatin1Char('+') + text : text;
}

} // namespace

FrmRecost::FrmRecost(QWidget* parent) : SecondaryWindow(parent) {
    setObjectName(QStringLiteral("frmRecost"));
    setWindowTitle(kTitle);

    lblSummary = NewLabel(QStringLiteral("lblSummary"), QString());
    lviRecost = new QTreeWidget(this);
    lviRecost->setObjectName(QStringLiteral("lviRecost"));
    lviRecost->setRootIsDecorated(false);
    lviRecost->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description"),
                                QStringLiteral("Stored Cost"), QStringLiteral("New Cost"),
                                QStringLiteral("Difference"), QStringLiteral("Stored Sales Price"),
                                QStringLiteral("New Sales Price")});
    lviRecost->setSortingEnabled(true);
    lviRecost->setToolTip(QStringLiteral(
        "Untick the products whose costs are to stay as they are. Rising costs show in red "
        "with a + sign, falling ones in green with a - sign."));
    lviProblems = new QTreeWidget(this);
    lviProblems->setObjectName(QStringLiteral("lviProblems"));
    lviProblems->setRootIsDecorated(false);
    lviProblems->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Cannot be recosted")});
    lviProblems->setMaximumHeight(120);
    prgRecost = new QProgressBar(this);
    prgRecost->setObjectName(QStringLiteral("prgRecost"));
    prgRecost->setTextVisible(false);

    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    cmdApply->setToolTip(
        QStringLiteral("Press this button to write the new costs of the ticked products."));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(
        QStringLiteral("Press this button to close this window without changing any costs."));
    connect(cmdApply, &QPushButton::clicked, this, &FrmRecost::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmRecost::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prgRecost, 1);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lviRecost, 1);
    layout->addWidget(lviProblems);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
    resize(760, 480);
}

// Every call starts over: the written count is zeroed, both lists are emptied and Apply stays off
// until ShowPlan decides.
void FrmRecost::Check(StockDataComponent& store, const RecostSettings& settings, bool readOnly) {
    store_ = &store;
    settings_ = settings;
    readOnly_ = readOnly;
    written_ = 0;
    lviRecost->clear();
    lviProblems->clear();
    cmdApply->setEnabled(false);
    lblSummary->setText(QStringLiteral("Checking the costs..."));
    // The leading number of StockCount sets the bar's range; when it is not positive the range
    // becomes 0..1, so the bar never gets an empty range.
    expected_ = static_cast<int>(LeadingNumber(store.StockCount()));
    prgRecost->setRange(0, expected_ > 0 ? expected_ : 1);
    prgRecost->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // PlanRecost runs to the end here and calls Progress with the running record count; the wait
    // cursor covers the whole read.
    plan_ = PlanRecost(store, settings, [this](int records) { Progress(records); });
    QApplication::restoreOverrideCursor();
    prgRecost->setValue(0);
    ShowPlan();
}

void FrmRecost::Progress(int records) {
    // Clamped because the count can pass the expected total, e.g. 1200 records against 1000
    // expected holds the bar at 1000.
    prgRecost->setValue(std::min(records, prgRecost->maximum()));
    // User input is left out, so the window repaints but clicks and keys wait, and Apply or Cancel
    // cannot be pressed during the read.
    if (records % kEventsEvery == 0)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FrmRecost::ShowPlan() {
    // On failure both lists stay empty and Apply stays off from Check.
    if (!plan_.ok) {
        lblSummary->setText(QStringLiteral("The costs could not be checked."));
        Message(plan_.error, kTitle, StyleCritical);
        return;
    }
    const int decimals = settings_.unitDecimals;
    const bool withSales = settings_.multiplier > 0;
    // Sorting is off while the rows go in so the tree does not re-sort on each insert; it is
    // turned on again and sorted by code afterwards.
    lviRecost->setSortingEnabled(false);
    QList<QTreeWidgetItem*> items;
    items.reserve(plan_.changes.size());
    for (const RecostChange& c : plan_.changes) {
        auto* item = new ChangeItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every change starts ticked. The tick is in the Code column, which is the one Ticked
        // reads.
        item->setCheckState(Code, Qt::Checked);
        item->setText(Code, c.code);
        item->setText(Description, c.description);
        const auto number = [&](int column, double value, const QString& text) {
            item->setText(column, text);
            item->setData(column, kNumberRole, value);
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        };
        number(StoredCost, c.storedCost(), FormatNumber(c.storedCost(), decimals));
        number(NewCost, c.newCost, FormatNumber(c.newCost, decimals));
        // The difference is rounded to the shown decimals before its sign and colour are chosen,
        // so 0.001 with 2 decimals shows as 0.00, in the default colour and without a sign.
        const double difference = RoundToDecimals(c.difference(), decimals);
        number(Difference, difference, signedNumber(difference, decimals));
        if (difference != 0)
            item->setForeground(Difference, difference > 0 ? QColor(192, 0, 0) : QColor(0, 128, 0));
        number(StoredSales, c.storedSalesPrice, FormatNumber(c.storedSalesPrice, decimals));
        number(NewSales, c.newSalesPrice, FormatNumber(c.newSalesPrice, decimals));
        items.append(item);
    }
    lviRecost->addTopLevelItems(items);
    // The sales price columns show only when the settings' multiplier is above zero.
    lviRecost->setColumnHidden(StoredSales, !withSales);
    lviRecost->setColumnHidden(NewSales, !withSales);
    lviRecost->setSortingEnabled(true);
    lviRecost->sortByColumn(Code, Qt::AscendingOrder);
    for (int column = 0; column < Count; ++column)
        lviRecost->resizeColumnToContents(column);

    for (const RecostProblem& p : plan_.problems) {
        auto* item = new QTreeWidgetItem(lviProblems);
        // A problem that lists members shows them joined by commas in place of its own code.
        item->setText(0, p.members.isEmpty() ? p.code : p.members.join(QStringLiteral(", ")));
        item->setText(1, p.reason);
    }
    lviProblems->setVisible(!plan_.problems.isEmpty());

    const int n = static_cast<int>(plan_.changes.size());
    lblSummary->setText(
        QStringLiteral("%1 product%2 would change, %3 unchanged, %4 cannot be recosted.")
            .arg(n)
            .arg(n == 1 ? QString() : QStringLiteral("s"))
            .arg(plan_.unchanged())
            .arg(plan_.problemProducts));
    // Apply needs at least one change and a company that is not read-only.
    cmdApply->setEnabled(n > 0 && !readOnly_);
    if (readOnly_)
        cmdApply->setToolTip(QStringLiteral("The company is read-only here."));
}

// Collects the codes of the ticked rows, in the order the list is currently sorted.
QStringList FrmRecost::Ticked() const {
    QStringList codes;
    for (int i = 0; i < lviRecost->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lviRecost->topLevelItem(i);
        if (item->checkState(Code) == Qt::Checked)
            codes << item->text(Code);
    }
    return codes;
}

void FrmRecost::cmdApply_Click() {
    // Does nothing before any Check has run, or while the company is read-only.
    if (!store_ || readOnly_)
        return;
    const QStringList chosen = Ticked();
    if (chosen.isEmpty()) {
        Message(QStringLiteral("Tick the products whose costs are to be written."), kTitle,
                StyleExclamation);
        return;
    }
    // Both buttons stay off while ApplyRecost writes.
    cmdApply->setEnabled(false);
    cmdCancel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // ApplyRecost gets the ticked codes, the plan on show and the same Progress callback as the
    // check.
    const RecostOutcome outcome = ApplyRecost(*store_, settings_, &chosen, &plan_,
                                              [this](int records) { Progress(records); });
    QApplication::restoreOverrideCursor();
    prgRecost->setValue(0);
    // Only Cancel is turned back on: after a failure Check decides about Apply again, and after a
    // commit the window closes.
    cmdCancel->setEnabled(true);
    if (!outcome.committed) {
        Message(outcome.error, kTitle, StyleCritical);
        // What is shown is looked at again, so the next Apply meets the company as it is.
        Check(*store_, settings_, readOnly_);
        return;
    }
    // written_ is set only on commit, so Written stays 0 after a failure.
    written_ = outcome.written;
    accept();
}

void FrmRecost::cmdCancel_Click() {
    written_ = 0;
    reject();
}

} // namespace replikat
