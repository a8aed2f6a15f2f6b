#pragma once

#include <QString>

namespace replikat {

class SettingsStore;
struct Session;

// The company name of the data at `dataPath` (a folder or a server address), "" when it is not
// a readable company.
QString CompanyNameForPath(const QString& dataPath);

// The message for a company on a server that cannot be opened at start: the address (never a
// password), the server's host and the store's reason.
QString UnreachableCompanyMessage(const QString& address, const QString& reason);

// True when the duplication options can be used: a Suffix Delimiter and a Suffix Length are
// set. A non-empty `delimiter` or `length` is checked in place of the stored option (the main
// window passes two empty texts and so checks what is stored).
bool OptionsReady(SettingsStore& settings, const QString& delimiter = QString(),
                  const QString& length = QString());

// The setting that names a second Sage user to log on with.
inline constexpr const char* kAlternateUserKey = "AlternateUser";

// Guards the log-on under the alternate user name. Called with False before that log-on: it
// answers whether the log-on may be tried and then leaves the name in
// Session::AlternateUserName (taken from the "AlternateUser" setting; none set answers False).
// Called with True after the attempt: it releases what the first call took; the answer means
// nothing.
bool AlternateUserCheck(bool afterAttempt, Session& session, SettingsStore& settings);

// The stored spelling of a Boolean setting ("1", "-1", "True", "Yes" are set).
bool IsSetFlag(const QString& value);

} // namespace replikat
