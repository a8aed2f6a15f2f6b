#pragma once

#include "secondarywindow.h"

#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

namespace replikat {

class SettingsStore;
struct Session;

// frmGetRss: the version check against the news feed. Without a feed address (none is set by
// default), or with "NoInternet" set, it reports "no update" at once. With one it reads the
// feed and compares the newest item's version with the program's; nothing is downloaded or
// installed. Every check ends with exactly one call of its exit callback.
class FrmGetRss : public SecondaryWindow {
    Q_OBJECT
public:
    FrmGetRss(Session& session, SettingsStore& settings, QWidget* parent = nullptr);
    ~FrmGetRss() override;

    using ExitHook = std::function<void(bool updateAvailable)>;
    // Starts a check; a check still running is ended first (as "no update").
    void StartCheck(ExitHook onExit);
    bool Checking() const { return static_cast<bool>(onExit_); }
    QString StatusText() const;

    // The largest feed read; the rest is ignored.
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;

public Q_SLOTS:
    void cmdExit_Click();
    void done(int result) override;

private:
    void FeedArrived();
    void Finish(bool updateAvailable, const QString& status);

    Session& session_;
    SettingsStore& settings_;
    ExitHook onExit_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;

    QLabel* lblStatus = nullptr;
    QPushButton* cmdExit = nullptr;
};

} // namespace replikat
