#pragma once

#include "seam/windowseam.h"

#include <QQueue>
#include <QStringList>
#include <QVector>

#include <functional>

namespace replikat {
struct Session;
}

namespace replikat::test {

// The secondary windows as a script: each Show* call takes the next action queued for that
// window and runs it in place of the user. A login window with nothing queued is cancelled
// (so a login loop can never hang a test); the other windows with nothing queued are closed
// with Cancel. Every call is logged, and message boxes are recorded and answered from
// `answers`, then OK.
class ScriptedWindows : public WindowSeam {
public:
    explicit ScriptedWindows(Session& session);

    using Action = std::function<void()>;
    QQueue<Action> options, paths, logins, helps, abouts;
    // Results of version checks, in order; none queued answers False.
    QQueue<bool> newsResults;

    void queueLogin(const QString& user, const QString& password);
    void queueLoginCancel();
    void queuePath(const QString& path);

    struct Shown {
        QString prompt;
        QString title;
        int style = 0;
        bool hadOwner = false;
    };
    QVector<Shown> messages;
    // Answers of the message boxes, in turn; OK once none is left.
    QQueue<int> answers;
    // "Options", "Options(no owner)", "Path", "Login", "Help", "About", "News(modal)",
    // "News", "Message:<title>".
    QStringList log;
    // Runs at the start of every call with its log entry (for looking at the window then).
    std::function<void(const QString&)> onCall;
    // Version checks whose answer has not been delivered (a news window loaded at start
    // reports later); deliverNews() gives them their answers.
    QVector<std::function<void(bool)>> pendingNews;
    bool deferStartNews = false;
    void deliverNews(bool updateAvailable);

    void ShowOptions(QWidget* owner) override;
    void ShowPath(QWidget* owner) override;
    void ShowLogin(QWidget* owner) override;
    void ShowHelp(QWidget* owner) override;
    void ShowGlobal(QWidget* owner) override;
    void ShowAbout(QWidget* owner) override;
    void RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) override;
    int Message(QWidget* owner, const QString& prompt, const QString& title, int style) override;
    // Logged as "Recost"; runs the next queued action with the store and settings given and
    // answers what it answers (False with nothing queued).
    using RecostAction = std::function<bool(StockDataComponent&, const RecostSettings&, bool)>;
    QQueue<RecostAction> recosts;
    bool ShowRecost(QWidget* owner, StockDataComponent& store, const RecostSettings& settings,
                    bool readOnly) override;

private:
    void enter(const QString& entry);
    Session& session_;
};

} // namespace replikat::test
