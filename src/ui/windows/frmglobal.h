#pragma once

#include "secondarywindow.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace replikat {

class SettingsStore;
struct Session;

// frmGlobal: the machine-wide options in "GlobalSettings", one check box chkBox(i) with label
// lblLabel(i) for i = 1, 2, 3, 5, 6. Test reports the session's data path and user name.
class FrmGlobal : public SecondaryWindow {
    Q_OBJECT
public:
    FrmGlobal(Session& session, SettingsStore& settings, QWidget* parent = nullptr);

    // The setting key of check box i; "" for an index without a box.
    static QString SettingKey(int index);

    void Reload();

    QCheckBox* chkBox(int index) const { return chkBox_.at(static_cast<std::size_t>(index)); }
    QLabel* lblLabel(int index) const { return lblLabel_.at(static_cast<std::size_t>(index)); }

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdTest_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    SettingsStore& settings_;
    QGroupBox* fraMain = nullptr;
    std::array<QCheckBox*, 7> chkBox_{}; // 0 and 4 stay empty
    std::array<QLabel*, 7> lblLabel_{};
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace replikat
