#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace replikat {

class StockDataComponent;
struct RecostSettings;

// Message box styles the windows use (the numbers are the classic style values).
enum MessageStyle : int {
    StyleCritical = 16,    // critical-stop icon, OK only
    StyleQuestion = 36,    // question icon, Yes and No
    StyleExclamation = 48, // exclamation icon, OK only
    StyleInformation = 64, // information icon, OK only
};
enum MessageAnswer : int { AnswerOk = 1, AnswerYes = 6, AnswerNo = 7 };

// Everything the main window opens: the secondary windows and message boxes. The program uses
// the real windows; tests put a scripted implementation in its place so that login loops,
// company changes and messages run without a person.
class WindowSeam {
public:
    virtual ~WindowSeam() = default;

    // Options window, modal. `owner` null means shown without an owner window.
    virtual void ShowOptions(QWidget* owner) = 0;
    // Data path window, modal; OK sets Session::SageDataPath.
    virtual void ShowPath(QWidget* owner) = 0;
    // Login window, modal; sets Session::SageUserCode, SagePassword and LoginCancelled.
    virtual void ShowLogin(QWidget* owner) = 0;
    virtual void ShowHelp(QWidget* owner) = 0;
    // Global options window, modal (machine-wide switches).
    virtual void ShowGlobal(QWidget* owner) = 0;
    // About window, modal; may set Session::CloseAfterAbout.
    virtual void ShowAbout(QWidget* owner) = 0;
    // The news-feed window. Modal when shown from the bulb, created without showing at start.
    // Each version check it runs ends with a call of `onExit(updateAvailable)`.
    virtual void RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) = 0;
    // The recost window, modal: checks the products' costs against their BOMs on `store` and
    // writes the ticked ones on Apply. True when costs were written. Reached from the end of
    // the menu.
    virtual bool ShowRecost(QWidget* owner, StockDataComponent& store,
                            const RecostSettings& settings, bool readOnly) = 0;
    // A message box; answers one of MessageAnswer.
    virtual int Message(QWidget* owner, const QString& prompt, const QString& title, int style) = 0;
};

} // namespace replikat
