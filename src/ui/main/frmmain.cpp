/*
 * The main window: it builds the controls, wires the menu actions and keyboard shortcuts, keeps
 * the connection to the company store and hands product loading to ProductList, with BomEditor for
 * the copy being edited. Form_Load must run first: it reads the stored user and options, shows the
 * window, may start the update check, creates the store, connects and loads the product list.
 * Session flags (Busy, SageConnected and others) are shared with the other windows through
 * session_, and SetBusy is how every command blocks the others. Bracket and operationDepth_ mark a
 * running operation, and a close asked for during one is held back until the last one ends.
 * Form_Unload runs at most once and closes the session before the store is released.
 */
#include "frmmain.h"

#include "fieldbox.h"
#include "mainform.h"
#include "mainicons.h"
#include "productlist.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/session.h"
#include "duplication/recost.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "support/programsupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace replikat {
namespace {

// One title shared by every log-on failure message, from both ConnectToSage and mnuUser_Click.
const QString kLoginFailedTitle = QStringLiteral("Sage Login Failed");
const QString kDiscardEditPrompt =
    QStringLiteral("The copy being edited will be discarded. Continue?");

// False for the log-on failures no other user name or password mends: the company is missing,
// damaged or out of reach.
bool LoginCanHelp(StoreErrorKind kind) {
    // Any other kind, such as a wrong password or a user already in use, sends ConnectToSage into
    // its login loop.
    return kind != StoreErrorKind::NotFound && kind != StoreErrorKind::Damaged &&
           kind != StoreErrorKind::ConnectionLost;
}

// Both sides of the company comparison in the Sage Path command go through this.
QString normalisedPath(const QString& path) {
    // Only surrounding blanks are ignored: " ACCDATA " and "ACCDATA" count as the same company,
    // but "accdata" counts as a change.
    return path.trimmed();
}

QString applicationTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    // An unset display name falls back to the fixed program name.
    return name.isEmpty() ? QStringLiteral("Replikat") : name;
}

} // namespace

// ---- bracket ----

frmMain::Bracket::Bracket(frmMain& window, const QString& startText) : w_(window) {
    // The depth is raised first, so a close asked for at any point inside the bracket is deferred;
    // the override cursor set here is undone once, in end().
    w_.beginOperation();
    w_.SetBusy(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    MoveProgress(w_.c_.ProgressBar, 0);
    w_.c_.panel[1]->setText(startText);
}

// Ends the bracket if its owner did not; a destructor must not throw, so any exception from end()
// is swallowed.
frmMain::Bracket::~Bracket() {
    try {
        end();
    } catch (...) {
    }
}

void frmMain::Bracket::status(const QString& text) {
    w_.c_.panel[1]->setText(text);
}

void frmMain::Bracket::end() {
    // ended_ makes end() run once, because each restoreOverrideCursor pops one entry off Qt's
    // cursor stack and a second call would undo some other caller's cursor.
    if (ended_)
        return;
    ended_ = true;
    MoveProgress(w_.c_.ProgressBar, 0);
    QGuiApplication::restoreOverrideCursor();
    w_.SetBusy(false);
    // Called last, after Busy is cleared, because it may post the deferred close.
    w_.endOperation();
}

void frmMain::beginOperation() {
    ++operationDepth_;
}

void frmMain::endOperation() {
    // The count never goes below zero, even on an unpaired call.
    if (operationDepth_ > 0)
        --operationDepth_;
    if (operationDepth_ == 0 && closePending_) {
        closePending_ = false;
        // The close is posted to the event loop rather than run here, so it happens after the code
        // that ended the operation has returned.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---- construction ----

frmMain::frmMain(Session& session, SettingsStore& settings, WindowSeam& windows,
                 StockDataFactory stockDataFactory, QWidget* parent)
    : QWidget(parent), session_(session), settings_(settings), windows_(windows),
      stockDataFactory_(std::move(stockDataFactory)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // Every later step reads c_, so the controls are built before anything else.
    c_ = BuildMainControls(this);
    resize(TwipsToPixels(kStartClientWidth), TwipsToPixels(kStartClientHeight));

    // The editor comes first because ProductList takes it by reference; componentTable_ is shared
    // by reference with the list, which fills it.
    editor_ = new BomEditor(c_, *this, this);
    productList_ = new ProductList(*this, c_, *editor_, componentTable_, this);

    connect(c_.cmdMenu, &QPushButton::clicked, this, &frmMain::cmdMenu_Click);
    connect(c_.mnuRefresh, &QAction::triggered, this, &frmMain::mnuRefresh_Click);
    connect(c_.mnuOptions, &QAction::triggered, this, &frmMain::mnuOptions_Click);
    connect(c_.mnuPath, &QAction::triggered, this, &frmMain::mnuPath_Click);
    connect(c_.mnuUser, &QAction::triggered, this, &frmMain::mnuUser_Click);
    connect(c_.mnuHelp, &QAction::triggered, this, &frmMain::mnuHelp_Click);
    connect(c_.mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(c_.mnuRecost, &QAction::triggered, this, &frmMain::mnuRecost_Click);
    // A left-button release on the yellow bulb reaches eventFilter, which turns it into
    // picBulbY_Click.
    c_.picBulbY->installEventFilter(this);

    // Esc presses the cancel button, but only while it can be pressed.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escapeShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A disabled or hidden cancel button is never pressed by Esc.
        if (c_.cmdExit->isEnabled() && c_.cmdExit->isVisible())
            c_.cmdExit->click();
    });

    // The buttons' and the menu's keys. Each acts only when its button or command could be
    // used by the mouse now: Ctrl+N while the button reads New, Ctrl+S while it reads Save,
    // Ctrl+Q while Exit reads Exit; F5 and F1 when the menu button is enabled.
    const auto addKey = [this](const QKeySequence& keys, const char* name,
                               std::function<void()> run) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(run));
    };
    // Each shortcut gives up unless it is wanted now and its button could take a mouse click.
    const auto clickIf = [](QPushButton* button, bool wanted) {
        if (!wanted || !button->isEnabled() || !button->isVisible())
            return;
        // As a mouse click does: the field left behind runs its leave rule first.
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
    };
    // Ctrl+N and Ctrl+S both press cmdNew; IsEditing decides which of them acts, since the same
    // button reads Save while a copy is being edited.
    addKey(QKeySequence(QStringLiteral("Ctrl+N")), "newShortcut",
           [this, clickIf] { clickIf(c_.cmdNew, !editor_->IsEditing()); });
    addKey(QKeySequence(QStringLiteral("Ctrl+S")), "saveShortcut",
           [this, clickIf] { clickIf(c_.cmdNew, editor_->IsEditing()); });
    addKey(QKeySequence(QStringLiteral("Ctrl+Q")), "exitShortcut",
           [this, clickIf] { clickIf(c_.cmdExit, !editor_->IsEditing()); });
    addKey(QKeySequence(Qt::Key_F5), "refreshShortcut", [this] {
        if (c_.cmdMenu->isEnabled() && !session_.Busy)
            mnuRefresh_Click();
    });
    addKey(QKeySequence(Qt::Key_F1), "helpShortcut", [this] {
        if (c_.cmdMenu->isEnabled() && !session_.Busy)
            mnuHelp_Click();
    });

    // The machine-wide options have no menu item; they are one shortcut away.
    auto* global = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")), this);
    // This shortcut has no enabled check; mnuGlobal_Click refuses on its own while Busy.
    global->setObjectName(QStringLiteral("globalOptionsShortcut"));
    connect(global, &QShortcut::activated, this, &frmMain::mnuGlobal_Click);

    // endProgramNow calls this after unloading; by default it ends the event loop with exit code
    // 0.
    programEnd_ = [] { QCoreApplication::exit(0); };
    options_ = settings_.LoadOptions();
}

frmMain::~frmMain() {
    // A window destroyed without being closed still ends its session.
    if (loaded_ && !unloaded_)
        Form_Unload();
}

ComponentRow frmMain::Component(int row) const {
    // Row 0 or any number past ComponentCount gives a default-constructed row instead of a null
    // pointer.
    const ComponentRow* r = componentTable_.row(row);
    return r ? *r : ComponentRow{};
}

void frmMain::CloseWindow() {
    close();
}

bool frmMain::IsBusy() const {
    return session_.Busy;
}
bool frmMain::SageConnected() const {
    return session_.SageConnected;
}

void frmMain::readOptions() {
    options_ = settings_.LoadOptions();
}

// ---- load and unload ----

void frmMain::Form_Load() {
    // A second call does nothing, so the session is opened once per window.
    if (loaded_)
        return;
    loaded_ = true;
    // With nothing stored, the user code is "Manager" and the password is empty.
    session_.SageUserCode = settings_.Read(QStringLiteral("UserCode"), QStringLiteral("Manager"));
    session_.SagePassword = settings_.Read(QStringLiteral("Password"), QString());
    readOptions();
    setWindowTitle(applicationTitle());
    c_.lblCompany->setText(CompanyNameForPath(session_.SageDataPath));
    // The combo's left edge lines up with the line-code box; its height on the form is kept.
    c_.cobStk->move(c_.txtBox[kLineCodeBox]->x(), c_.cobStk->y());
    session_.SageConnected = false;
    // The window starts busy, so the commands stay blocked while it connects and loads.
    SetBusy(true);
    // The window is fitted before show(), so FitOnScreen has to estimate the frame.
    FitOnScreen();
    show();
    session_.MainWindowOpen = true;
    // The red bulb takes the yellow bulb's place, so the two appear in turn at the same spot.
    c_.picBulbR->move(c_.picBulbY->pos());

    if (session_.RunUpdateCheck) {
        c_.picBulbR->show();
        c_.panel[1]->setText(QStringLiteral("Initialising RSS Version Check"));
        // The repaint and event pass let the status text and the red bulb appear before the check
        // starts.
        repaint();
        QCoreApplication::processEvents();
        // The callback may come after the window is gone; the QPointer turns that case into a
        // no-op.
        QPointer<frmMain> self(this);
        windows_.RunNewsCheck(this, false, [self](bool updateAvailable) {
            if (self)
                self->GetRssExit(updateAvailable);
        });
    } else if (!session_.NewVersionText.isEmpty()) {
        // A version already known shows the bulb without running a check.
        showUpdateBulb();
    }

    // Without a factory store_ stays null, and ConnectToSage then returns false at once.
    if (stockDataFactory_)
        store_ = stockDataFactory_();
    ConnectToSage();
    LoadProducts();
}

void frmMain::FitOnScreen() {
    // The starting size is in twips at 96 dots per inch; scaled up, it can outgrow a small
    // screen and leave Exit and the status bar beyond its edge.
    QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on)
        return;
    // Frame margins are the gaps between the outer and the client rectangles, e.g. a client left
    // of 8 and a frame left of 0 give a left margin of 8.
    QMargins frame = frameGeometry().isValid() && frameGeometry() != geometry()
                         ? QMargins(geometry().left() - frameGeometry().left(),
                                    geometry().top() - frameGeometry().top(),
                                    frameGeometry().right() - geometry().right(),
                                    frameGeometry().bottom() - geometry().bottom())
                         : QMargins();
    if (frame.isNull() && !isVisible()) {
        // Not shown yet, so the frame is not known: room for a title bar and a border.
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2;
        // Example: a frame width of 1 gives a border of 3; with a title bar of 30 the top margin
        // becomes 33.
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame = QMargins(border, title + border, border, border);
    }
    const QRect area = on->availableGeometry();
    QRect client = geometry();
    // A window never moved by the program or the user is placed at the top-left of the usable
    // area, shifted by the frame so its title bar stays on screen.
    if (!testAttribute(Qt::WA_Moved))
        client.moveTopLeft(area.topLeft() + QPoint(frame.left(), frame.top()));
    const QRect fitted = FitClientInto(client, frame, area);
    if (fitted.size() != size())
        resize(fitted.size());
    // A move is needed when the window had a position of its own or had to shrink to fit.
    if (testAttribute(Qt::WA_Moved) || fitted.size() != client.size())
        move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

void frmMain::Form_Unload() {
    // Safe to call repeatedly, so closeEvent, the destructor and endProgramNow can each call it.
    if (unloaded_)
        return;
    unloaded_ = true;
    session_.MainWindowOpen = false;
    CloseSession();
    // The store is released after CloseSession, which still uses it to disconnect.
    store_.reset();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // A close asked for while an operation lets events run would release the component under
    // that operation's feet; it runs when the operation has ended.
    if (operationDepth_ > 0) {
        // endOperation picks up closePending_ and closes once the depth returns to zero.
        closePending_ = true;
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmMain::endProgramNow() {
    // The company's session is not left open behind the program.
    Form_Unload();
    hide();
    // programEnd_ may be empty, in which case the window is only unloaded and hidden.
    if (programEnd_)
        programEnd_();
}

// ---- update indication ----

void frmMain::showUpdateBulb() {
    c_.picBulbY->setToolTip(QStringLiteral("A program update to ") + session_.NewVersionText +
                            QStringLiteral(" is available - Click the Bulb for details"));
    c_.picBulbY->show();
}

void frmMain::GetRssExit(bool updateAvailable) {
    // The red bulb is hidden whatever the outcome; About opens only when an update exists and
    // nothing else is running.
    c_.picBulbR->hide();
    if (!updateAvailable)
        return;
    showUpdateBulb();
    if (!session_.Busy)
        mnuAbout_Click();
}

void frmMain::picBulbY_Click() {
    if (session_.Busy)
        return;
    SetBusy(true);
    c_.picBulbY->hide();
    c_.picBulbR->show();
    // AboutAfterNews is reset to its default before each check; its value once the check returns
    // decides whether About opens.
    session_.AboutAfterNews = session_.AboutAfterNewsDefault;
    QPointer<frmMain> self(this);
    windows_.RunNewsCheck(this, true, [self](bool updateAvailable) {
        if (self)
            self->GetRssExit(updateAvailable);
    });
    // Busy covers only the news check itself; About sets Busy again on its own.
    SetBusy(false);
    if (session_.AboutAfterNews)
        mnuAbout_Click();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c_.picBulbY && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release inside the bulb counts, so a press dragged off it does
        // nothing; returning true keeps the release from the bulb.
        if (mouse->button() == Qt::LeftButton && c_.picBulbY->rect().contains(mouse->pos())) {
            picBulbY_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- commands ----

void frmMain::cmdMenu_Click() {
    if (session_.Busy)
        return;
    // The command menu opens where the mouse pointer is, whatever the menu button's position.
    c_.mnuMenu->popup(QCursor::pos());
}

// The commands that reload the list, change the options or the company or user end an edit
// first, as Cancel does: a pending save must not meet another list, delimiter or session.
// Opening one of them just to look must not throw the copy away unasked.
bool frmMain::EndEditingFirst() {
    if (!editor_->IsEditing())
        return true;
    // Any answer other than Yes keeps the copy, and the calling command does not run.
    const int answer = windows_.Message(this, kDiscardEditPrompt,
                                        QStringLiteral("Duplicating Product"), StyleQuestion);
    if (answer != AnswerYes)
        return false;
    editor_->CancelEditing();
    return true;
}

void frmMain::mnuRefresh_Click() {
    if (!EndEditingFirst())
        return;
    LoadProducts();
}

void frmMain::mnuOptions_Click() {
    if (!EndEditingFirst())
        return;
    SetBusy(true);
    windows_.ShowOptions(this);
    readOptions();
    SetBusy(false);
}

void frmMain::mnuPath_Click() {
    if (!EndEditingFirst())
        return;
    SetBusy(true);
    // Both sides are normalised, so a path that changed only by blanks leaves the session open.
    const QString before = normalisedPath(session_.SageDataPath);
    windows_.ShowPath(this);
    if (normalisedPath(session_.SageDataPath) != before) {
        // The old company's session is closed before the label and data version move to the new
        // one.
        CloseSession();
        c_.lblCompany->setText(CompanyNameForPath(session_.SageDataPath));
        // The number of component slots follows the company now open.
        const CompanyInfo info = ReadCompanyInfo(session_.SageDataPath);
        // A company that cannot be read leaves the data version empty.
        session_.SageDataVersion = info.ok ? info.dataVersion : QString();
        // Options are checked again for the new company; if they are still not ready after the
        // options window, the program ends.
        if (!OptionsReady(settings_, QString(), QString())) {
            windows_.ShowOptions(nullptr);
            readOptions();
            if (!OptionsReady(settings_, QString(), QString())) {
                endProgramNow();
                return;
            }
        }
        ConnectToSage();
        LoadProducts();
    }
    SetBusy(false);
}

void frmMain::mnuUser_Click() {
    if (!EndEditingFirst())
        return;
    SetBusy(true);
    // Products are reloaded only when the connection state differs from what it was before the
    // dialog.
    const bool wasConnected = session_.SageConnected;
    bool result = false;
    while (!result) {
        windows_.ShowLogin(this);
        if (session_.LoginCancelled)
            break;
        // The session is closed before each attempt, because ConnectToSage returns at once while
        // connected.
        CloseSession();
        result = ConnectToSage();
        if (!result) {
            windows_.Message(this, store_ ? store_->LastError() : QString(), kLoginFailedTitle,
                             StyleCritical);
        }
    }
    if (session_.SageConnected != wasConnected)
        LoadProducts();
    SetBusy(false);
}

void frmMain::mnuHelp_Click() {
    SetBusy(true);
    windows_.ShowHelp(this);
    SetBusy(false);
}

void frmMain::mnuGlobal_Click() {
    if (session_.Busy)
        return;
    SetBusy(true);
    windows_.ShowGlobal(this);
    SetBusy(false);
}

void frmMain::mnuAbout_Click() {
    SetBusy(true);
    windows_.ShowAbout(this);
    SetBusy(false);
    if (session_.CloseAfterAbout) {
        close();
        endProgramNow();
    }
}

void frmMain::mnuRecost_Click() {
    if (session_.Busy)
        return;
    // Unlike EndEditingFirst, this discards any edit without asking.
    editor_->CancelEditing();
    // ConnectToSage returns true at once while connected; otherwise it may show the login dialog.
    if (!store_ || !ConnectToSage())
        return;
    SetBusy(true);
    RecostSettings settings;
    // The decimal places come from the last successful ConnectToSage.
    settings.qtyDecimals = qtyDecimals_;
    settings.unitDecimals = unitDecimals_;
    settings.maxSlots = session_.maxBomComponents();
    settings.multiplier = options_.multiplier();
    settings.delimiter = options_.suffixDelimiter;
    const bool written = windows_.ShowRecost(this, *store_, settings, companyReadOnly_);
    SetBusy(false);
    // The shown product's stored costs may be among those written.
    if (written && !selectedCode_.isEmpty())
        LoadProduct();
}

// ---- busy state and session ----

void frmMain::SetBusy(bool busy) {
    session_.Busy = busy;
    c_.cmdMenu->setEnabled(!busy);
    c_.cmdExit->setEnabled(!busy);
    // New stays disabled until a product is selected, whatever the busy state.
    c_.cmdNew->setEnabled(!selectedCode_.isEmpty() && !busy);
}

void frmMain::CloseSession() {
    // The store is only told to disconnect while connected; the panel and the read-only marker are
    // reset in every case.
    if (session_.SageConnected) {
        if (store_)
            store_->Disconnect();
        session_.SageConnected = false;
    }
    c_.panel[2]->clear();
    companyReadOnly_ = false;
    ShowReadOnlyMarker();
}

void frmMain::ShowReadOnlyMarker() {
    // Panel 1 lies under the progress bar, which is never hidden: the marker is the bar's text.
    c_.ProgressBar->setFormat(companyReadOnly_ ? QStringLiteral("Read-only") : QString());
    // The marker text shows only while the company is read-only.
    c_.ProgressBar->setTextVisible(companyReadOnly_);
}

bool frmMain::ConnectToSage() {
    if (session_.SageConnected)
        return true;
    if (!store_)
        return false;
    bool ok = false;
    // A user code whose first five letters, upper-cased, match a fixed prefix first tries the
    // alternate user name; on success that name replaces the user code, and
    // AlternateUserCheck(true) runs afterwards whether or not the attempt worked.
    if (session_.SageUserCode.left(5).toUpper() == QLatin1String("VELOR")) {
        if (AlternateUserCheck(false, session_, settings_)) {
            ok = store_->Connect(session_.SageDataPath, session_.AlternateUserName,
                                 session_.SagePassword);
            if (ok)
                session_.SageUserCode = session_.AlternateUserName;
            AlternateUserCheck(true, session_, settings_);
        }
    }
    // Without the alternate path, or when it failed, the stored user code is tried.
    if (!ok)
        ok = store_->Connect(session_.SageDataPath, session_.SageUserCode, session_.SagePassword);
    // A missing, damaged or unreachable company: asking for a user first would only delay the
    // reason.
    const bool loginCanHelp = ok || LoginCanHelp(store_->LastErrorKind());
    if (!loginCanHelp)
        windows_.Message(this, store_->LastError(), kLoginFailedTitle, StyleCritical);
    // Repeats until a log-on works or the login dialog is cancelled; each failure is reported
    // before the next try.
    while (!ok && loginCanHelp) {
        windows_.ShowLogin(this);
        if (session_.LoginCancelled)
            break;
        ok = store_->Connect(session_.SageDataPath, session_.SageUserCode, session_.SagePassword);
        if (!ok) {
            const QString error = store_->LastError();
            QString prompt = error;
            // A user already in use gets an explanation added to the store's own message.
            if (store_->LastErrorKind() == StoreErrorKind::UserInUse) {
                prompt = error + QStringLiteral("\r\n\r\n") +
                         QStringLiteral("The Sage User Name that you use for this\r\n"
                                        "add-on must not be in use anywhere else\r\n"
                                        "and that includes the copy of Sage that\r\n"
                                        "is running on this computer.");
            }
            windows_.Message(this, prompt, kLoginFailedTitle, StyleCritical);
        }
    }
    if (ok) {
        // The quantity and unit decimal places are read from the company setup after each
        // successful connection.
        qtyDecimals_ = DecimalPlaces(store_->GetSetupField(QStringLiteral("STOCK_QTYDP")));
        unitDecimals_ = DecimalPlaces(store_->GetSetupField(QStringLiteral("STOCK_UNITDP")));
    }
    session_.SageConnected = ok;
    // Panel 2 shows the upper-cased user code, and is cleared when no connection could be made.
    c_.panel[2]->setText(ok ? session_.SageUserCode.toUpper() : QString());
    // readOnlyCheck_, when set, replaces IsCompanyReadOnly; an unconnected company is never marked
    // read-only.
    companyReadOnly_ =
        ok && (readOnlyCheck_ ? readOnlyCheck_ : &IsCompanyReadOnly)(session_.SageDataPath);
    ShowReadOnlyMarker();
    return ok;
}

void frmMain::LoadProducts() {
    productList_->LoadProducts();
}

void frmMain::LoadProduct() {
    productList_->LoadProduct();
    // Listeners hear of each single product load, including the reload after a recost.
    Q_EMIT productLoaded();
}

// ---- layout ----

void frmMain::FormResize() {
    // Columns the user dragged keep their new width.
    const auto sync = [](double& twips, int pixels) {
        // A width is taken back from the screen only when the stored twips no longer map to the
        // column's pixels, so rounding alone never changes a stored width.
        if (TwipsToPixels(twips) != pixels)
            twips = PixelsToTwips(pixels);
    };
    sync(layout_.mainColumn1, c_.lviMain->columnWidth(0));
    // lviTran's columns 1 to 3 map to tranColumns 0 to 2; its column 0 is not synced.
    for (int i = 0; i < 3; ++i)
        sync(layout_.tranColumns[static_cast<std::size_t>(i)], c_.lviTran->columnWidth(i + 1));
    // The layout is recomputed from the window's size in twips and then applied to every control.
    layout_ = replikat::FormResize(layout_, PixelsToTwips(width()), PixelsToTwips(height()));
    ApplyLayout(c_, layout_);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The status bar is pinned to the bottom edge at its layout height before the rest of the
    // layout is recomputed.
    const int barHeight = TwipsToPixels(layout_.statusBarHeight);
    c_.StatusBar->setGeometry(0, height() - barHeight, width(), barHeight);
    FormResize();
}

} // namespace replikat
