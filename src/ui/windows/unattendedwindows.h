#pragma once

#include "seam/windowseam.h"

#include <QString>

#include <functional>

namespace replikat {

// The seam for a run no person watches (a picture taken with --screenshot): every window or
// message box that would wait for someone ends the run instead, through `stop` with the
// reason. Only the version check that starts unseen at load goes on to `windows`.
class UnattendedWindows : public WindowSeam {
public:
    // `stop` must not return to the caller's loop in a real run (it ends the process); tests
    // record the reason.
    UnattendedWindows(WindowSeam& windows, std::function<void(const QString& reason)> stop);

    void ShowOptions(QWidget* owner) override;
    void ShowPath(QWidget* owner) override;
    void ShowLogin(QWidget* owner) override;
    void ShowHelp(QWidget* owner) override;
    void ShowGlobal(QWidget* owner) override;
    void ShowAbout(QWidget* owner) override;
    void RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) override;
    bool ShowRecost(QWidget* owner, StockDataComponent& store, const RecostSettings& settings,
                    bool readOnly) override;
    int Message(QWidget* owner, const QString& prompt, const QString& title, int style) override;

private:
    WindowSeam& windows_;
    std::function<void(const QString&)> stop_;
};

} // namespace replikat
