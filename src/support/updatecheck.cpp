/*
 * Compares dotted version numbers and, before the main window loads, uses the settings to decide
 * whether the update check runs and which stored newer version is shown.
 */
#include "updatecheck.h"

#include "programsupport.h"

#include "core/session.h"
#include "settings/settingsstore.h"

#include <QStringList>
#include <QVector>

namespace replikat {
namespace {

// Rejects more than six parts, any piece that is not a whole number, negative pieces and a leading
// plus, so "1..2" and "+1" fail.
bool parseVersion(const QString& text, QVector<int>& parts) {
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    if (pieces.isEmpty() || pieces.size() > 6)
        return false;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || n < 0 || piece.startsWith(QLatin1Char('+')))
            return false;
        parts.append(n);
    }
    return true;
}

} // namespace

bool IsNewerVersion(const QString& candidate, const QString& current) {
    QVector<int> a;
    QVector<int> b;
    if (!parseVersion(candidate, a))
        return false;
    if (!parseVersion(current, b))
        return true;
    // Missing parts count as 0: "1.2" against "1.1.9" is decided at the second part (2 > 1), and
    // "1.0" equals "1", so it is not newer.
    const int n = static_cast<int>(std::max(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

void PrepareUpdateCheck(Session& session, SettingsStore& settings, const QString& currentVersion) {
    const bool noInternet = IsSetFlag(settings.ReadGlobal(QLatin1String(kNoInternetKey)));
    const QString feed = settings.Read(QLatin1String(kNewsFeedKey)).trimmed();
    session.RunUpdateCheck = !noInternet && !feed.isEmpty();
    const QString known = settings.Read(QLatin1String(kNewVersionKey)).trimmed();
    session.NewVersionText = IsNewerVersion(known, currentVersion) ? known : QString();
    session.AboutAfterNews = session.AboutAfterNewsDefault;
}

} // namespace replikat
