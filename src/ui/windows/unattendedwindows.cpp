/*
 * Implements the window seam for an unwatched run: each window that would wait for input reports a
 * reason through stop_ instead of opening. Only a non-modal news check is passed on to the wrapped
 * seam. The return values below matter only where stop_ records the reason and returns, as in
 * tests.
 */
#include "unattendedwindows.h"

namespace replikat {

UnattendedWindows::UnattendedWindows(WindowSeam& windows, std::function<void(const QString&)> stop)
    : windows_(windows), stop_(std::move(stop)) {}

void UnattendedWindows::ShowOptions(QWidget*) {
    stop_(QStringLiteral("the duplication options need to be set up in the Options window"));
}

void UnattendedWindows::ShowPath(QWidget*) {
    stop_(QStringLiteral("no company to open: give one with --company (the data path window "
                         "would ask for it)"));
}

void UnattendedWindows::ShowLogin(QWidget*) {
    stop_(QStringLiteral("the company's log-in failed with the stored user name and password "
                         "(the login window would ask for them)"));
}

void UnattendedWindows::ShowHelp(QWidget*) {
    stop_(QStringLiteral("the Help window would open"));
}

void UnattendedWindows::ShowGlobal(QWidget*) {
    stop_(QStringLiteral("the global options window would open"));
}

void UnattendedWindows::ShowAbout(QWidget*) {
    stop_(QStringLiteral("the About window would open"));
}

// A modal check would wait for a person, so it stops the run. A non-modal check runs unseen and is
// forwarded with onExit unchanged.
void UnattendedWindows::RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) {
    if (modal) {
        stop_(QStringLiteral("the news window would open"));
        return;
    }
    windows_.RunNewsCheck(owner, modal, std::move(onExit));
}

bool UnattendedWindows::ShowRecost(QWidget*, StockDataComponent&, const RecostSettings&, bool) {
    stop_(QStringLiteral("the recost window would open"));
    return false;
}

int UnattendedWindows::Message(QWidget*, const QString& prompt, const QString& title, int) {
    // The reason reads "title: prompt", or just the prompt when the title is empty. AnswerNo is
    // given back when stop_ returns, so a recording test sees the question declined rather than
    // accepted.
    stop_(title.isEmpty() ? prompt : title + QStringLiteral(": ") + prompt);
    return AnswerNo;
}

} // namespace replikat
