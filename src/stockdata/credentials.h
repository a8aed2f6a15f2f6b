#pragma once

#include <QString>

// Password hashes and the one-session-per-user hold. Internal to stockdata.
namespace replikat::store {

// argon2id with the library's interactive limits; the text carries salt and limits.
// False only when the library cannot start or memory runs out.
bool HashPassword(const QString& password, QString* hash, QString* error);
bool VerifyPassword(const QString& password, const QString& hash);

// The key a user name is stored and compared under: case-folded, so "manager" is MANAGER.
QString UserKey(const QString& userName);

// Checks a new user name: not empty, no surrounding spaces, no control characters, at most
// 30 characters.
bool ValidUserName(const QString& userName, QString* error);

// Holds one user's session of one company: an exclusive lock on a byte of the company
// database file chosen by a hash of the user key, far beyond anything SQLite locks. The
// database cannot be removed or replaced without removing the company, so there is no lock
// file to delete under a session. The kernel drops the lock when the session ends or the
// process dies in any way; a second hold of the same user, even in the same process, is
// refused. On a company that cannot be written the hold is shared: read-only sessions of one
// user may meet, but not beside a writing one.
class SessionHold {
public:
    SessionHold() = default;
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    enum class Result { Held, InUse, Failed };
    Result acquire(const QString& databasePath, const QString& userKey, bool writable,
                   QString* error);
    void release();
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    long long offset_ = 0;
};

// The user administration's refusals, the same from both stores.
QString NoSuchUserText(const QString& user);
QString LastUserText(const QString& user);
QString UserLoggedInText(const QString& user);

// A hash of no one's password with the same limits as HashPassword, verified in place of a
// stored one when the user name is unknown, so that a refusal takes the same time either way.
const QString& DummyHash();

} // namespace replikat::store
