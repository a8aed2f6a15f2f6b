#pragma once

#include "secondarywindow.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace replikat {

class SettingsStore;

// frmOptions: the five duplication options, items 1 to 5 in txtBox(1..5) under lblLabel(1..5);
// lblLabel(0) shows a sample of the copy-number suffix.
class FrmOptions : public SecondaryWindow {
    Q_OBJECT
public:
    explicit FrmOptions(SettingsStore& settings, QWidget* parent = nullptr);

    // Fills the boxes with the stored options; called before every showing.
    void Reload();

    QLineEdit* txtBox(int index) const { return txtBox_.at(static_cast<std::size_t>(index)); }
    QLabel* lblLabel(int index) const { return lblLabel_.at(static_cast<std::size_t>(index)); }

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    void ShowSample();

    SettingsStore& settings_;
    QGroupBox* fraMain = nullptr;
    std::array<QLineEdit*, 6> txtBox_{}; // index 0 is unused
    std::array<QLabel*, 6> lblLabel_{};
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace replikat
