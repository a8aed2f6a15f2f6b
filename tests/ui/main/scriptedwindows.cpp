/*
 * Plays the secondary windows from queued scripts against a shared Session. Each Show* method logs
 * its entry through enter() and then runs the next action from its own queue; login and path
 * actions write the user's choice into the session. Message, RunNewsCheck and ShowRecost answer
 * from queued values and fall back to fixed answers when their queue is empty. Non-modal news
 * checks can be held in pendingNews until deliverNews() hands them their answer.
 */
#include "scriptedwindows.h"

#include "core/session.h"

namespace replikat::test {

ScriptedWindows::ScriptedWindows(Session& session) : session_(session) {}

// The entry is appended before onCall runs, so a hook that reads log already sees the current
// call.
void ScriptedWindows::enter(const QString& entry) {
    log << entry;
    if (onCall)
        onCall(entry);
}

void ScriptedWindows::queueLogin(const QString& user, const QString& password) {
    logins.enqueue([this, user, password] {
        session_.SageUserCode = user;
        session_.SagePassword = password;
        session_.LoginCancelled = false;
    });
}

void ScriptedWindows::queueLoginCancel() {
    logins.enqueue([this] { session_.LoginCancelled = true; });
}

void ScriptedWindows::queuePath(const QString& path) {
    paths.enqueue([this, path] { session_.SageDataPath = path; });
}

void ScriptedWindows::deliverNews(bool updateAvailable) {
    // The list is copied and cleared before any callback runs. A callback that starts another
    // deferred check therefore lands in the fresh pendingNews for a later delivery, and the loop
    // never walks a list that is being changed.
    const auto pending = pendingNews;
    pendingNews.clear();
    for (const auto& onExit : pending)
        onExit(updateAvailable);
}

void ScriptedWindows::ShowOptions(QWidget* owner) {
    enter(owner ? QStringLiteral("Options") : QStringLiteral("Options(no owner)"));
    if (!options.isEmpty())
        options.dequeue()();
}

void ScriptedWindows::ShowPath(QWidget*) {
    enter(QStringLiteral("Path"));
    if (!paths.isEmpty())
        paths.dequeue()();
}

void ScriptedWindows::ShowLogin(QWidget*) {
    enter(QStringLiteral("Login"));
    if (!logins.isEmpty())
        logins.dequeue()();
    else
        session_.LoginCancelled = true;
}

void ScriptedWindows::ShowGlobal(QWidget*) {
    enter(QStringLiteral("Global"));
}

void ScriptedWindows::ShowHelp(QWidget*) {
    enter(QStringLiteral("Help"));
    if (!helps.isEmpty())
        helps.dequeue()();
}

void ScriptedWindows::ShowAbout(QWidget*) {
    enter(QStringLiteral("About"));
    if (!abouts.isEmpty())
        abouts.dequeue()();
}

void ScriptedWindows::RunNewsCheck(QWidget*, bool modal, std::function<void(bool)> onExit) {
    enter(modal ? QStringLiteral("News(modal)") : QStringLiteral("News"));
    // Only a non-modal check is held back, and only when deferStartNews is set. A modal check
    // answers at once from newsResults, or with False when that queue is empty.
    if (!modal && deferStartNews) {
        pendingNews.append(std::move(onExit));
        return;
    }
    const bool result = newsResults.isEmpty() ? false : newsResults.dequeue();
    if (onExit)
        onExit(result);
}

int ScriptedWindows::Message(QWidget* owner, const QString& prompt, const QString& title,
                             int style) {
    enter(QStringLiteral("Message:") + title);
    messages.append({prompt, title, style, owner != nullptr});
    return answers.isEmpty() ? int(AnswerOk) : answers.dequeue();
}

bool ScriptedWindows::ShowRecost(QWidget*, StockDataComponent& store,
                                 const RecostSettings& settings, bool readOnly) {
    enter(QStringLiteral("Recost"));
    return recosts.isEmpty() ? false : recosts.dequeue()(store, settings, readOnly);
}

} // namespace replikat::test
