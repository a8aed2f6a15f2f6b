#pragma once

#include "seam/windowseam.h"

#include <QString>

#include <memory>

class QDialog;

namespace replikat {

class FrmAbout;
class FrmGetRss;
class FrmGlobal;
class FrmHelp;
class FrmLogin;
class FrmOptions;
class FrmPath;
class FrmPleaseWait;
class FrmRecost;
class SettingsStore;
struct Session;

// The real secondary windows behind the main window's seam. Each window is created the first
// time it is needed and kept until this object goes; it is shown modally with the given
// owner. `session` and `settings` must outlive this object.
class RealWindows : public WindowSeam {
public:
    // `programFolder` holds Help.rtf, Eula.rtf and the bundled companies ("companies/demo",
    // "companies/practice"); empty means the folder of the running program.
    RealWindows(Session& session, SettingsStore& settings, const QString& programFolder = {});
    ~RealWindows() override;

    void ShowOptions(QWidget* owner) override;
    void ShowPath(QWidget* owner) override;
    // The data path window over a server address whose user name or password the server
    // refused: the address stays and only the password is asked for. OK sets
    // Session::SageDataPath as ShowPath does; Cancel leaves it empty.
    void ShowPathForPassword(QWidget* owner, const QString& address, const QString& reason);
    void ShowLogin(QWidget* owner) override;
    void ShowHelp(QWidget* owner) override;
    void ShowAbout(QWidget* owner) override;
    void RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) override;
    int Message(QWidget* owner, const QString& prompt, const QString& title, int style) override;
    bool ShowRecost(QWidget* owner, StockDataComponent& store, const RecostSettings& settings,
                    bool readOnly) override;

    // The global options window; the main window opens it with Ctrl+Shift+G.
    void ShowGlobal(QWidget* owner) override;
    // The documentation window on the EULA.
    void ShowEula(QWidget* owner);
    // On the first run: the EULA with the agreement box, modal. True when the user agreed (or
    // had agreed before); False means the program is to end.
    bool ShowFirstRunAgreement(QWidget* owner = nullptr);

    QString ProgramFolder() const { return programFolder_; }
    QString CompaniesFolder() const;
    // Where the user's copies of the bundled companies go; empty while the bundled companies
    // can be used where they are (a build tree). Set for an installed program.
    QString UserCompaniesFolder() const { return userCompaniesFolder_; }
    void setUserCompaniesFolder(const QString& folder);
    // A bundled company of an installed program comes back as the user's copy, made on first
    // use (`message` then says so); any other folder comes back as it is. "" with `message`
    // set when the copy could not be made.
    QString UsableCompanyFolder(const QString& folder, QString* message) const;

    // The windows themselves, created on first use (the program start and tests reach them
    // here; the please-wait window is shown and hidden by its user).
    FrmOptions* Options();
    FrmPath* Path();
    FrmLogin* Login();
    FrmGlobal* Global();
    FrmHelp* Help();
    FrmAbout* About();
    FrmPleaseWait* PleaseWait();
    FrmGetRss* GetRss();
    FrmRecost* Recost();

private:
    static int ShowModal(QDialog* window, QWidget* owner);

    Session& session_;
    SettingsStore& settings_;
    QString programFolder_;
    QString userCompaniesFolder_;
    std::unique_ptr<FrmOptions> options_;
    std::unique_ptr<FrmPath> path_;
    std::unique_ptr<FrmLogin> login_;
    std::unique_ptr<FrmGlobal> global_;
    std::unique_ptr<FrmHelp> help_;
    std::unique_ptr<FrmAbout> about_;
    std::unique_ptr<FrmPleaseWait> pleaseWait_;
    std::unique_ptr<FrmGetRss> getRss_;
    std::unique_ptr<FrmRecost> recost_;
};

} // namespace replikat
