#pragma once

#include "companymeta.h"
#include "storeerror.h"

#include <QString>

// The log-on of a session, the same sequence and messages for both stores; the backend's own
// steps are the hooks.
namespace replikat::store {

class LogOnSteps {
public:
    virtual ~LogOnSteps() = default;
    // Opens the company with all its checks and reads its meta rows.
    virtual bool openCompany(CompanyMeta* meta, StoreError* error) = 0;
    // The stored spelling and password hash of the user with this key; both empty when the
    // company has no such user.
    virtual bool findUser(const QString& key, QString* name, QString* hash, StoreError* error) = 0;
    enum class Hold { Held, InUse, Failed };
    // Takes the one session this user may have of the company (Failed sets the error).
    virtual Hold holdSession(const QString& key, const QString& userName, const CompanyMeta& meta,
                             StoreError* error) = 0;
    // What the session needs once it is held, such as its prepared statements.
    virtual bool startSession(StoreError* error) = 0;
    // Undoes openCompany and holdSession after a refusal.
    virtual void closeCompany() = 0;
};

struct Session {
    CompanyMeta meta;
    QString userKey;
    QString userName; // as the users table spells it
};

// What a log-on of a user who holds a session elsewhere is told.
QString UserInUseMessage(const QString& userName);

// Checks the name, opens the company, looks the user up and verifies the password (an unknown
// name against a hash of no one's password, so that neither the answer nor its time tells
// which names exist), then holds the user's session: "(23)" when it is held elsewhere.
bool LogOn(LogOnSteps& steps, const QString& userName, const QString& password, Session* session,
           StoreError* error);

} // namespace replikat::store
