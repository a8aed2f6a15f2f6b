#pragma once

#include "secondarywindow.h"

#include "duplication/recost.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace replikat {

class StockDataComponent;

// frmRecost: the products whose stored costs differ from their BOM totals, each with a tick
// box; Apply writes the ticked ones all together, Cancel writes nothing. The products that
// cannot be recosted are listed below with the reason.
class FrmRecost : public SecondaryWindow {
    Q_OBJECT
public:
    explicit FrmRecost(QWidget* parent = nullptr);

    // Runs the check on `store` and shows what would change: the busy pointer and the
    // progress bar while the records are read. Called before every showing.
    void Check(StockDataComponent& store, const RecostSettings& settings, bool readOnly);
    // Products written by the last Apply (0 after Cancel or a failure).
    int Written() const { return written_; }
    const RecostPlan& Plan() const { return plan_; }

    QTreeWidget* lviRecost = nullptr;   // the changes, sortable; column 0 carries the tick
    QTreeWidget* lviProblems = nullptr; // code and why it cannot be recosted
    QLabel* lblSummary = nullptr;
    QProgressBar* prgRecost = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;

public Q_SLOTS:
    void cmdApply_Click();
    void cmdCancel_Click();

private:
    void ShowPlan();
    void Progress(int records);
    QStringList Ticked() const;

    StockDataComponent* store_ = nullptr;
    RecostSettings settings_;
    RecostPlan plan_;
    bool readOnly_ = false;
    int written_ = 0;
    int expected_ = 0; // records, for the progress bar
};

} // namespace replikat
