/*
 * Runs one log-on through a backend's LogOnSteps hooks in a fixed order: open the company, find
 * the user, check the password, hold the session, start it. Once openCompany has succeeded, every
 * refusal calls closeCompany before returning false. The Session is filled only after every step
 * has succeeded.
 */
#include "logon.h"

#include "credentials.h"

namespace replikat::store {

QString UserInUseMessage(const QString& userName) {
    return QStringLiteral("User %1 is already logged in (23)").arg(userName);
}

bool LogOn(LogOnSteps& steps, const QString& userName, const QString& password, Session* session,
           StoreError* error) {
    error->clear();
    if (userName.trimmed().isEmpty()) {
        error->set(StoreErrorKind::WrongCredentials, QStringLiteral("Enter a user name"));
        return false;
    }
    // Made before anything is looked up, so that the first log-on of a process costs the same
    // for a known and an unknown name.
    const QString& dummyHash = DummyHash();
    CompanyMeta meta;
    // No closeCompany here: the company was never opened.
    if (!steps.openCompany(&meta, error))
        return false;
    const QString key = UserKey(userName);
    QString storedName;
    QString hash;
    if (!steps.findUser(key, &storedName, &hash, error)) {
        steps.closeCompany();
        return false;
    }
    const bool known = !hash.isEmpty();
    // The password is verified even for an unknown name, and known is tested after it, so a match
    // against the dummy hash still refuses.
    if (!VerifyPassword(password, known ? hash : dummyHash) || !known) {
        error->set(StoreErrorKind::WrongCredentials,
                   QStringLiteral("Wrong user name or password for the company %1").arg(meta.name));
        steps.closeCompany();
        return false;
    }
    switch (steps.holdSession(key, storedName, meta, error)) {
    case LogOnSteps::Hold::Held:
        break;
    case LogOnSteps::Hold::InUse:
        error->set(StoreErrorKind::UserInUse, UserInUseMessage(storedName));
        steps.closeCompany();
        return false;
    // The hook has already set the error for Failed; only InUse gets its message here.
    case LogOnSteps::Hold::Failed:
        steps.closeCompany();
        return false;
    }
    if (!steps.startSession(error)) {
        steps.closeCompany();
        return false;
    }
    session->meta = meta;
    session->userKey = key;
    session->userName = storedName;
    return true;
}

} // namespace replikat::store
