#pragma once

#include "core/session.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "ui/windows/secondarywindow.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace replikat::test {

// One message box a window asked for.
struct ShownMessage {
    QString prompt;
    QString title;
    int style = 0;
};

// Records the message boxes of a window and answers them with `answer`.
struct MessageRecorder {
    QList<ShownMessage> shown;
    int answer = 1; // OK
    MessageHook hook() {
        return [this](QWidget*, const QString& prompt, const QString& title, int style) {
            shown.append({prompt, title, style});
            return answer;
        };
    }
};

// A session, a settings file in a temporary folder and an in-memory credential store.
struct WindowFixture {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Session session;
    std::unique_ptr<SettingsStore> settings;

    WindowFixture() { settings = std::make_unique<SettingsStore>(SettingsFile(), secrets); }
    QString SettingsFile() const { return dir.filePath(QStringLiteral("settings.ini")); }
    QByteArray SettingsFileBytes() const {
        QFile f(SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A settings store whose writes fail: its file would have to live below a plain file.
    std::unique_ptr<SettingsStore> BrokenSettings() {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("not a folder");
        blocker.close();
        return std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("blocker/settings.ini")),
                                               secrets);
    }
};

} // namespace replikat::test
