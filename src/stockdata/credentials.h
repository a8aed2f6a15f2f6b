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

// Holds one user's session of one company: an exclusive flock on a lock file in the company
// folder, kept on an open descriptor for as long as the session lasts. The kernel drops the
// lock when the descriptor closes or the process dies in any way, so no stale hold survives
// a crash; a second open of the same file, even in the same process, is refused.
class SessionHold {
public:
    SessionHold() = default;
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    enum class Result { Held, InUse, Failed };
    // The lock file name comes from a hash of the user key, so no user name can reach
    // another path.
    Result acquire(const QString& companyDir, const QString& userKey, QString* error);
    void release();
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace replikat::store
