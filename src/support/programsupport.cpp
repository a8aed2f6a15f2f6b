/*
 * Start-up helpers that read a company's name, build the message for a server company that cannot
 * be opened, check the duplication options, guard the alternate-user log-on and read Boolean
 * settings. Each works on the store it is given and keeps no state of its own.
 */
#include "programsupport.h"

#include "core/session.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"

namespace replikat {

QString CompanyNameForPath(const QString& dataPath) {
    // A blank or whitespace-only path answers "" without reading any company.
    if (dataPath.trimmed().isEmpty())
        return QString();
    const CompanyInfo info = ReadCompanyInfo(dataPath);
    return info.ok ? info.name : QString();
}

QString UnreachableCompanyMessage(const QString& address, const QString& reason) {
    const DataPath parsed = ParseDataPath(address);
    QString message = QStringLiteral("Could not open the company at ") + DisplayDataPath(address) +
                      QStringLiteral(" on ") + ServerDescription(parsed) + QLatin1Char('.');
    if (!reason.isEmpty())
        message += QStringLiteral("\n\n") + reason.trimmed();
    return message + QStringLiteral("\n\nChoose the company again.");
}

bool OptionsReady(SettingsStore& settings, const QString& delimiter, const QString& length) {
    const DuplicationOptions options = settings.LoadOptions();
    // An argument replaces the stored value only when it is non-empty: with delimiter "-" and an
    // empty length, the stored length is checked.
    const QString d = delimiter.isEmpty() ? options.suffixDelimiter : delimiter;
    const QString n = length.isEmpty() ? options.suffixLength : length;
    return !d.isEmpty() && !n.trimmed().isEmpty();
}

bool AlternateUserCheck(bool afterAttempt, Session& session, SettingsStore& settings) {
    if (afterAttempt)
        return true; // the least form holds nothing between the two calls
    const QString name = settings.Read(QLatin1String(kAlternateUserKey)).trimmed();
    if (name.isEmpty())
        return false;
    session.AlternateUserName = name;
    return true;
}

bool IsSetFlag(const QString& value) {
    const QString v = value.trimmed();
    // Comparison is made after trimming, so " Yes " and "TRUE" count as set, while "0" and "no" do
    // not.
    return v == QLatin1String("1") || v == QLatin1String("-1") ||
           v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

} // namespace replikat
