/*
 * Runs the news-feed version check. StartCheck stops at once when the global NoInternet switch is
 * set, when no feed address is stored, or when the address is not an http or https URL with a
 * host. Otherwise it fetches the feed, and FeedArrived compares the version found there with the
 * program's own. Every outcome, including a stopped or replaced check, goes through Finish, which
 * sets the status text and calls the held exit hook once.
 */
#include "frmgetrss.h"

#include "windowrules.h"

#include "core/session.h"
#include "settings/settingsstore.h"
#include "support/programsupport.h"
#include "support/updatecheck.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace replikat {
namespace {
// setTransferTimeout ends the request when no data moves for 15 s, and that reaches FeedArrived as
// an error.
constexpr int kFeedTimeoutMs = 15000;
}

FrmGetRss::FrmGetRss(Session& session, SettingsStore& settings, QWidget* parent)
    : SecondaryWindow(parent), session_(session), settings_(settings) {
    setObjectName(QStringLiteral("frmGetRss"));
    setWindowTitle(QStringLiteral("Program Updates"));

    lblStatus = NewLabel(QStringLiteral("lblStatus"), QString());
    lblStatus->setWordWrap(true);
    lblStatus->setMinimumWidth(320);
    cmdExit = new QPushButton(QStringLiteral("Close"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setDefault(true);
    connect(cmdExit, &QPushButton::clicked, this, &FrmGetRss::cmdExit_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
}

FrmGetRss::~FrmGetRss() {
    // A check still running when the program ends reports nothing any more.
    onExit_ = nullptr;
    // Clearing the hook first makes Checking() false, so if abort raises finished, FeedArrived
    // returns without reporting.
    if (reply_)
        reply_->abort();
}

QString FrmGetRss::StatusText() const {
    return lblStatus->text();
}

void FrmGetRss::StartCheck(ExitHook onExit) {
    if (Checking())
        Finish(false, QString());
    // A null hook becomes a no-op so that Checking(), which tests the hook, still reads true while
    // this check runs.
    onExit_ = onExit ? std::move(onExit) : ExitHook([](bool) {});

    if (IsSetFlag(settings_.ReadGlobal(QLatin1String(kNoInternetKey)))) {
        Finish(false, QStringLiteral("Version checking is turned off in the Global Options."));
        return;
    }
    const QString address = settings_.Read(QLatin1String(kNewsFeedKey)).trimmed();
    if (address.isEmpty()) {
        Finish(false, QStringLiteral("No news feed is set up, so there is no version check."));
        return;
    }
    // E.g. "feed.xml" parses with no scheme or host, and an ftp address has the wrong scheme; both
    // are refused here.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        Finish(false, QStringLiteral("The news feed address is not a web address."));
        return;
    }

    lblStatus->setText(QStringLiteral("Checking for a newer version..."));
    if (network_ == nullptr)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kFeedTimeoutMs);
    // Redirects are followed except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        // The abort makes the reply finish with an error, which FeedArrived reports as an
        // unreadable feed.
        if (received > kMaxFeedBytes)
            reply->abort(); // not a news feed
    });
    connect(reply, &QNetworkReply::finished, this, &FrmGetRss::FeedArrived);
}

void FrmGetRss::FeedArrived() {
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr)
        return;
    reply->deleteLater();
    if (reply != reply_ || !Checking())
        return; // a check that was already ended
    reply_.clear();
    if (reply->error() != QNetworkReply::NoError) {
        Finish(false, QStringLiteral("The news feed could not be read: ") + reply->errorString());
        return;
    }
    const QString version = FeedVersion(reply->read(kMaxFeedBytes));
    // The check date is stored whenever the feed was read, whether or not a newer version is
    // found.
    settings_.Write(QStringLiteral("LastVerCheck"),
                    QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    if (!IsNewerVersion(version, QStringLiteral(REPLIKAT_VERSION))) {
        Finish(false, QStringLiteral("You have the latest version of the program."));
        return;
    }
    // Only a newer version reaches the session and the stored kNewVersionKey setting.
    session_.NewVersionText = version;
    settings_.Write(QLatin1String(kNewVersionKey), version);
    Finish(true,
           QStringLiteral("A program update to ") + version + QStringLiteral(" is available."));
}

void FrmGetRss::Finish(bool updateAvailable, const QString& status) {
    if (!status.isEmpty())
        lblStatus->setText(status);
    // reply_ is cleared before abort so that any finished signal from the abort is treated by
    // FeedArrived as stale.
    if (reply_) {
        QNetworkReply* pending = reply_;
        reply_.clear();
        pending->abort();
    }
    // The hook is moved out and cleared before it runs. Checking() is then false inside it, and a
    // hook that starts a new check keeps its new hook.
    ExitHook onExit = std::move(onExit_);
    onExit_ = nullptr;
    if (onExit)
        onExit(updateAvailable);
}

void FrmGetRss::cmdExit_Click() {
    accept();
}

void FrmGetRss::done(int result) {
    // Closing the window while the feed is being read ends the check.
    if (Checking())
        Finish(false, QStringLiteral("The version check was stopped."));
    SecondaryWindow::done(result);
}

} // namespace replikat
