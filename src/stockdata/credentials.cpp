/*
 * Hashes and checks passwords in libsodium's crypto_pwhash string form, turns user names into
 * case-folded keys and checks new ones, and keeps one session per user through an
 * open-file-description lock on a single byte of the company database. The dummy hash is made once
 * per process from random bytes, so an unknown name is refused in the time a real check takes. A
 * SessionHold takes its lock in acquire and gives it up in release or its destructor, borrowing
 * its descriptor from filelocks and returning it there instead of closing it.
 */
#include "credentials.h"

#include "filelocks.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace replikat::store {
namespace {

bool startSodium() {
    // A function-local static, so sodium_init runs once even across threads and its outcome,
    // success or failure, is kept for every later call.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

bool HashPassword(const QString& password, QString* hash, QString* error) {
    if (!startSodium()) {
        *error = QStringLiteral("The password library could not start");
        return false;
    }
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(out, utf8.constData(), static_cast<size_t>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The UTF-8 copy of the password is wiped whether or not hashing succeeded.
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    if (rc != 0) {
        *error = QStringLiteral("Not enough memory to hash the password");
        return false;
    }
    *hash = QString::fromLatin1(out);
    return true;
}

bool VerifyPassword(const QString& password, const QString& hash) {
    if (!startSodium())
        return false;
    QByteArray utf8 = password.toUtf8();
    const QByteArray stored = hash.toLatin1();
    // Zero means a match; a stored text that is not a valid hash string fails like a wrong
    // password.
    const bool ok = crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                             static_cast<size_t>(utf8.size())) == 0;
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return ok;
}

QString UserKey(const QString& userName) {
    // Case folding, not lowercasing, so names that differ only in case compare equal, e.g.
    // "Manager" and "MANAGER".
    return userName.toCaseFolded();
}

bool ValidUserName(const QString& userName, QString* error) {
    // Checked first, so a name of spaces only is reported as empty rather than as having
    // surrounding spaces.
    if (userName.trimmed().isEmpty()) {
        *error = QStringLiteral("The user name is empty");
        return false;
    }
    if (userName != userName.trimmed()) {
        *error = QStringLiteral("The user name must not begin or end with a space");
        return false;
    }
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two.
    if (userName.size() > 30) {
        *error = QStringLiteral("The user name is longer than 30 characters");
        return false;
    }
    for (const QChar c : userName) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            *error = QStringLiteral("The user name contains a control character");
            return false;
        }
    }
    return true;
}

const QString& DummyHash() {
    // Computed once on first use; the 32 random bytes, as 64 hex characters, form a password no
    // one knows, and they are wiped afterwards.
    static const QString hash = [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        QString out;
        QString ignored;
        HashPassword(QString::fromLatin1(
                         QByteArray(reinterpret_cast<const char*>(secret), sizeof secret).toHex()),
                     &out, &ignored);
        sodium_memzero(secret, sizeof secret);
        return out;
    }();
    return hash;
}

SessionHold::~SessionHold() {
    release();
}

QString NoSuchUserText(const QString& user) {
    return QStringLiteral("The company has no user %1").arg(user);
}

QString LastUserText(const QString& user) {
    return QStringLiteral("User %1 is the company's only user; add another user before "
                          "removing this one")
        .arg(user);
}

QString UserLoggedInText(const QString& user) {
    return QStringLiteral("User %1 is logged in (23); remove the user when that session has ended")
        .arg(user);
}

SessionHold::Result SessionHold::acquire(const QString& databasePath, const QString& userKey,
                                         bool writable, QString* error) {
    // Any earlier hold of this object is dropped before a new one is sought.
    release();
    const QByteArray digest =
        QCryptographicHash::hash(userKey.toUtf8(), QCryptographicHash::Sha256);
    // 40 bits of the hash above 1 TiB: far past SQLite's lock bytes and any real file size.
    long long slot = 0;
    // The first five digest bytes, big-endian, give a slot from 0 to 2^40 − 1; e.g. bytes 00 00 00
    // 01 02 give 258 and an offset of 1099511627776 + 258 = 1099511628034.
    for (int i = 0; i < 5; ++i)
        slot = (slot << 8) | static_cast<unsigned char>(digest[i]);
    const long long offset = (1LL << 40) + slot;

    // A file swapped in between opening and locking would leave the lock on the old one;
    // lock, then make sure the path still names what was locked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString why;
        const int fd = BorrowDescriptor(databasePath, writable, &why);
        if (fd < 0) {
            *error = QStringLiteral("The company database cannot be opened for the session (%1)")
                         .arg(why);
            return Result::Failed;
        }
        struct flock lock {};
        // A write lock excludes every other hold of the byte; a read lock, for a company that
        // cannot be written, excludes only write locks.
        lock.l_type = writable ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offset);
        lock.l_len = 1;
        int rc;
        do {
            // F_OFD_SETLK locks belong to the open file description, not the process, so a second
            // descriptor in the same process conflicts too; it never waits, and a call cut short
            // by a signal is retried.
            rc = ::fcntl(fd, F_OFD_SETLK, &lock);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ReturnDescriptor(fd);
            // Either errno can report a conflicting lock; both mean another session holds the
            // byte.
            if (err == EAGAIN || err == EACCES)
                return Result::InUse;
            *error = QStringLiteral("The session lock on the company cannot be taken (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(err)));
            return Result::Failed;
        }
        // Only a descriptor that still names the file at the path keeps the lock; otherwise it is
        // unlocked and returned, and the loop tries again, five times at most.
        if (StillNames(databasePath, fd)) {
            fd_ = fd;
            offset_ = offset;
            return Result::Held;
        }
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        ReturnDescriptor(fd);
    }
    *error = QStringLiteral("The company database kept changing while logging in; try again");
    return Result::Failed;
}

void SessionHold::release() {
    // fd_ of -1 means nothing is held, so a second release, or the destructor after a release,
    // does nothing.
    if (fd_ >= 0) {
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offset_);
        lock.l_len = 1;
        ::fcntl(fd_, F_OFD_SETLK, &lock);
        ReturnDescriptor(fd_); // never closed: see filelocks.h
        fd_ = -1;
    }
}

} // namespace replikat::store
