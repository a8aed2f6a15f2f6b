#pragma once

#include "secondarywindow.h"

class QLabel;
class QPushButton;

namespace replikat {

class SettingsStore;
struct Session;

// frmAbout: the program's title and version, the EULA button and Exit. No update installer
// exists here, so Session::CloseAfterAbout is never set.
class FrmAbout : public SecondaryWindow {
    Q_OBJECT
public:
    FrmAbout(Session& session, SettingsStore& settings, QWidget* parent = nullptr);

    static QString ApplicationTitle() { return QStringLiteral("Replikat"); }

    // What the EULA button opens (the documentation window on the EULA, owned by this window).
    void setShowEula(std::function<void(QWidget* owner)> show) { showEula_ = std::move(show); }

    void Reload();

public Q_SLOTS:
    void cmdEula_Click();
    void cmdOK_Click();

private:
    Session& session_;
    SettingsStore& settings_;
    std::function<void(QWidget*)> showEula_;

    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblSettings = nullptr;
    QPushButton* cmdEula = nullptr;
    QPushButton* cmdOK = nullptr;
};

} // namespace replikat
