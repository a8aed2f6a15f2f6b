#pragma once

#include "seam/windowseam.h"

namespace replikat {

class SettingsStore;
struct Session;

// Plain working versions of the secondary windows: a title, the values the main window needs,
// OK and Cancel. The program uses them where the full windows are not built in.
class ShellWindows : public WindowSeam {
public:
    ShellWindows(Session& session, SettingsStore& settings);

    void ShowOptions(QWidget* owner) override;
    void ShowPath(QWidget* owner) override;
    void ShowLogin(QWidget* owner) override;
    void ShowHelp(QWidget* owner) override;
    void ShowAbout(QWidget* owner) override;
    void RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) override;
    int Message(QWidget* owner, const QString& prompt, const QString& title, int style) override;

private:
    Session& session_;
    SettingsStore& settings_;
};

} // namespace replikat
