#pragma once

#include "bomeditor.h"
#include "componenttable.h"
#include "maincontrols.h"

#include "core/duplicationoptions.h"
#include "stockdata/stockdatacomponent.h"
#include "support/layout.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace replikat {

class ProductList;
class SettingsStore;
class WindowSeam;
struct Session;

// The main window. It builds its controls, runs the load, the menu commands and the unload,
// the layout on resize, the busy state and the Sage session; the product list and the BOM
// editor work on its controls through their own classes.
class frmMain : public QWidget, public EditorContext {
    Q_OBJECT
public:
    // `windows` opens every secondary window and message box; `stockDataFactory` creates the
    // stock data component during the load. All of them must outlive the window.
    frmMain(Session& session, SettingsStore& settings, WindowSeam& windows,
            StockDataFactory stockDataFactory, QWidget* parent = nullptr);
    ~frmMain() override;

    const MainControls& controls() const { return c_; }
    BomEditor& editor() { return *editor_; }
    ProductList& productList() { return *productList_; }
    const ComponentTable& componentTable() const { return componentTable_; }
    MainLayout& layout() { return layout_; }

    // Load handling: settings, caption, company, busy, shown, update indication, the stock
    // data component, the session and the product list.
    void Form_Load();
    // Unload handling: the session is closed and the component released. Runs once.
    void Form_Unload();

    // Called by the news-feed window at the end of each version check.
    void GetRssExit(bool updateAvailable);

    void cmdMenu_Click();
    void mnuRefresh_Click();
    void mnuOptions_Click();
    void mnuPath_Click();
    void mnuUser_Click();
    void mnuHelp_Click();
    void mnuGlobal_Click();
    void mnuAbout_Click();
    // The recost window on the open company, through the seam.
    void mnuRecost_Click();
    void picBulbY_Click();

    void SetBusy(bool busy) override;
    void CloseSession();
    bool ConnectToSage();
    void LoadProducts();
    void LoadProduct() override;
    // The window's size and place kept inside the available area of its screen.
    void FitOnScreen();
    // The layout of the current inner size, applied to the controls.
    void FormResize();

    void setSelectedCode(const QString& code) { selectedCode_ = code; }
    bool ProductEditable() const { return editor_->ProductEditable(); }
    bool BomEntryEditable() const { return editor_->BomEntryEditable(); }
    bool IsBusy() const;
    bool SageConnected() const;

    // EditorContext
    QString SelectedCode() const override { return selectedCode_; }
    int QtyDecimals() const override { return qtyDecimals_; }
    int UnitDecimals() const override { return unitDecimals_; }
    DuplicationOptions Options() const override { return options_; }
    const Session& session() const override { return session_; }
    StockDataComponent* Store() override { return store_.get(); }
    WindowSeam& Windows() override { return windows_; }
    ComponentRow Component(int row) const override;
    void CloseWindow() override;
    bool CompanyReadOnly() const override { return companyReadOnly_; }
    // How a company folder is found read-only; tests replace it.
    void setReadOnlyCheck(std::function<bool(const QString&)> check) {
        readOnlyCheck_ = std::move(check);
    }

    Session& sharedSession() { return session_; }
    const DuplicationOptions& options() const { return options_; }

    // What ends the program at once (options still not usable after a company change, or the
    // About window asking to close). By default the application's event loop is left.
    void setProgramEnd(std::function<void()> end) { programEnd_ = std::move(end); }

    // An operation brackets its work with this: busy, hourglass, progress 0, its starting
    // text; at the end (also on a failure or an exception part-way) progress 0, the default
    // pointer and not busy. A close of the window asked for meanwhile runs after it.
    class Bracket {
    public:
        Bracket(frmMain& window, const QString& startText);
        ~Bracket();
        Bracket(const Bracket&) = delete;
        Bracket& operator=(const Bracket&) = delete;
        void status(const QString& text);
        void end();

    private:
        frmMain& w_;
        bool ended_ = false;
    };

Q_SIGNALS:
    // A product view has been shown (LoadProduct ended).
    void productLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowReadOnlyMarker();
    friend class ProductList;
    void readOptions();
    void showUpdateBulb();
    void endProgramNow();
    // While a copy is edited: asks whether to discard it; Yes ends the edit as Cancel does.
    // False when the user keeps editing (the command is then not run).
    bool EndEditingFirst();
    void beginOperation();
    void endOperation();

    Session& session_;
    SettingsStore& settings_;
    WindowSeam& windows_;
    StockDataFactory stockDataFactory_;
    std::unique_ptr<StockDataComponent> store_;
    MainControls c_;
    MainLayout layout_;
    ComponentTable componentTable_;
    DuplicationOptions options_;
    QString selectedCode_;
    qint16 qtyDecimals_ = 2;
    qint16 unitDecimals_ = 2;
    BomEditor* editor_ = nullptr;
    ProductList* productList_ = nullptr;
    std::function<void()> programEnd_;
    std::function<bool(const QString&)> readOnlyCheck_;
    bool companyReadOnly_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
    int operationDepth_ = 0;
    bool closePending_ = false;
};

} // namespace replikat
