/*
 * Creates each secondary window on first use, keeps it in a unique_ptr and names its controls for
 * readers (all except the recost window). Each one is shown modally by giving it the caller's
 * owner as parent only for the length of exec. The Show methods load or prepare their window
 * before running it. The constructor also works out the program's data folder and, for an
 * installed program, the folder where the user's copies of the bundled companies go, and passes
 * that folder on to the path window.
 */
#include "realwindows.h"

#include "accessiblenames.h"
#include "core/session.h"

#include "frmabout.h"
#include "frmgetrss.h"
#include "frmglobal.h"
#include "frmhelp.h"
#include "frmlogin.h"
#include "frmoptions.h"
#include "frmpath.h"
#include "frmpleasewait.h"
#include "frmrecost.h"

#include "support/programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace replikat {

RealWindows::RealWindows(Session& session, SettingsStore& settings, const QString& programFolder)
    : session_(session), settings_(settings), programFolder_(programFolder) {
    // Only when no folder is given: the data folder follows from where the program runs, and a
    // user companies folder is set only when that is an installed data folder. A folder given by
    // the caller leaves it empty.
    if (programFolder_.isEmpty()) {
        const QString running = QCoreApplication::applicationDirPath();
        programFolder_ = ProgramDataFolder(running);
        if (IsInstalledDataFolder(running, programFolder_))
            userCompaniesFolder_ = replikat::UserCompaniesFolder();
    }
}

RealWindows::~RealWindows() = default;

QString RealWindows::CompaniesFolder() const {
    return QDir(programFolder_).filePath(QStringLiteral("companies"));
}

void RealWindows::setUserCompaniesFolder(const QString& folder) {
    userCompaniesFolder_ = folder;
    // Passes the folder to a path window that already exists; a window made later gets it from
    // Path.
    if (path_)
        path_->setUserCompaniesFolder(folder);
}

QString RealWindows::UsableCompanyFolder(const QString& folder, QString* message) const {
    // The folder comes back unchanged unless a user folder is set and the folder's parent is the
    // companies folder, both compared after cleaning; "<companies>/demo" qualifies, "<companies>"
    // itself does not.
    if (userCompaniesFolder_.isEmpty() ||
        QFileInfo(QDir::cleanPath(folder)).absolutePath() != QDir::cleanPath(CompaniesFolder()))
        return folder;
    const CompanyCopy copy = CopyBundledCompany(folder, userCompaniesFolder_);
    if (message)
        *message = copy.ok ? (copy.made ? BundledCopyNote(copy.folder) : QString()) : copy.message;
    return copy.ok ? copy.folder : QString();
}

int RealWindows::ShowModal(QDialog* window, QWidget* owner) {
    // Owned by `owner` only while shown: the window outlives any one owner.
    const Qt::WindowFlags flags = window->windowFlags();
    // setParent resets window flags, so the saved ones are passed back to keep the window a
    // dialog.
    window->setParent(owner, flags);
    const int result = window->exec();
    // The parent is cleared after exec, so deleting the owner does not also delete a window that
    // its unique_ptr still holds.
    window->setParent(nullptr, flags);
    return result;
}

FrmOptions* RealWindows::Options() {
    if (!options_) {
        options_ = std::make_unique<FrmOptions>(settings_);
        NameControlsForReaders(options_.get());
    }
    return options_.get();
}

FrmPath* RealWindows::Path() {
    if (!path_) {
        path_ = std::make_unique<FrmPath>(session_, settings_, CompaniesFolder());
        NameControlsForReaders(path_.get());
    }
    // Set on every call, so the path window always has the current user companies folder.
    path_->setUserCompaniesFolder(userCompaniesFolder_);
    return path_.get();
}

FrmLogin* RealWindows::Login() {
    if (!login_) {
        login_ = std::make_unique<FrmLogin>(session_, settings_);
        NameControlsForReaders(login_.get());
    }
    return login_.get();
}

FrmGlobal* RealWindows::Global() {
    if (!global_) {
        global_ = std::make_unique<FrmGlobal>(session_, settings_);
        NameControlsForReaders(global_.get());
    }
    return global_.get();
}

FrmHelp* RealWindows::Help() {
    if (!help_) {
        help_ = std::make_unique<FrmHelp>(settings_, programFolder_);
        NameControlsForReaders(help_.get());
    }
    return help_.get();
}

FrmAbout* RealWindows::About() {
    if (!about_) {
        about_ = std::make_unique<FrmAbout>(session_, settings_);
        NameControlsForReaders(about_.get());
        // The About window's EULA request goes through ShowEula and so uses the same help window.
        about_->setShowEula([this](QWidget* owner) { ShowEula(owner); });
    }
    return about_.get();
}

FrmPleaseWait* RealWindows::PleaseWait() {
    if (!pleaseWait_) {
        pleaseWait_ = std::make_unique<FrmPleaseWait>();
        NameControlsForReaders(pleaseWait_.get());
    }
    return pleaseWait_.get();
}

FrmGetRss* RealWindows::GetRss() {
    if (!getRss_) {
        getRss_ = std::make_unique<FrmGetRss>(session_, settings_);
        NameControlsForReaders(getRss_.get());
    }
    return getRss_.get();
}

void RealWindows::ShowOptions(QWidget* owner) {
    Options()->Reload();
    ShowModal(Options(), owner);
}

void RealWindows::ShowPath(QWidget* owner) {
    Path()->Reload();
    ShowModal(Path(), owner);
}

void RealWindows::ShowPathForPassword(QWidget* owner, const QString& address,
                                      const QString& reason) {
    // Cleared before the window opens, so only OK can put a path back.
    session_.SageDataPath.clear();
    Path()->Reload();
    Path()->AskServerPassword(address, reason);
    ShowModal(Path(), owner);
}

void RealWindows::ShowLogin(QWidget* owner) {
    Login()->Reload();
    ShowModal(Login(), owner);
}

void RealWindows::ShowGlobal(QWidget* owner) {
    Global()->Reload();
    ShowModal(Global(), owner);
}

void RealWindows::ShowHelp(QWidget* owner) {
    // Help and the EULA share one FrmHelp; each call picks its document before showing.
    Help()->ShowDocument(FrmHelp::Document::Help);
    ShowModal(Help(), owner);
}

void RealWindows::ShowEula(QWidget* owner) {
    Help()->ShowDocument(FrmHelp::Document::Eula);
    ShowModal(Help(), owner);
}

void RealWindows::ShowAbout(QWidget* owner) {
    About()->Reload();
    ShowModal(About(), owner);
}

bool RealWindows::ShowFirstRunAgreement(QWidget* owner) {
    // Nothing is shown when no agreement is needed. Otherwise the answer is read from
    // FinishAgreement after the modal window closes.
    if (!Help()->AgreementNeeded())
        return true;
    Help()->BeginAgreement();
    ShowModal(Help(), owner);
    return Help()->FinishAgreement();
}

void RealWindows::RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) {
    // The check starts before any showing; when `modal` is false it runs without the window being
    // shown here.
    GetRss()->StartCheck(std::move(onExit));
    if (modal)
        ShowModal(GetRss(), owner);
}

int RealWindows::Message(QWidget* owner, const QString& prompt, const QString& title, int style) {
    return ShowMessageBox(owner, prompt, title, style);
}

FrmRecost* RealWindows::Recost() {
    if (!recost_)
        recost_ = std::make_unique<FrmRecost>();
    return recost_.get();
}

bool RealWindows::ShowRecost(QWidget* owner, StockDataComponent& store,
                             const RecostSettings& settings, bool readOnly) {
    FrmRecost* window = Recost();
    // The check runs once the window is up, so its progress shows.
    QTimer::singleShot(0, window, [window, &store, settings, readOnly] {
        window->Check(store, settings, readOnly);
    });
    ShowModal(window, owner);
    // True only when Apply wrote at least one product.
    return window->Written() > 0;
}

} // namespace replikat
