#pragma once

#include <QString>

namespace replikat::store {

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

} // namespace replikat::store
