#pragma once

#include "secondarywindow.h"
#include "windowrules.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace replikat {

class SettingsStore;
struct Session;

// frmLogin: the user name and password of the session. OK sets Session::SageUserCode and
// SagePassword and clears LoginCancelled; Cancel (or closing the window) sets LoginCancelled.
// The password box masks its text, and the password is kept only through the settings
// store, which hands it to the credential store and never to the settings file.
class FrmLogin : public SecondaryWindow {
    Q_OBJECT
public:
    FrmLogin(Session& session, SettingsStore& settings, QWidget* parent = nullptr);

    void setCompanyInfoReader(CompanyInfoReader reader) { reader_ = std::move(reader); }

    // Shows the company and the session's user name; called before every showing.
    void Reload();

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override;

private:
    Session& session_;
    SettingsStore& settings_;
    CompanyInfoReader reader_;

    QLabel* lblCompany = nullptr;
    std::array<QLabel*, 2> lblLabels{};
    QLineEdit* txtUsercode = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace replikat
