#include "sessionhold.h"

#include "filelocks.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace replikat::store {

SessionHold::~SessionHold() {
    release();
}

SessionHold::Result SessionHold::acquire(const QString& databasePath, const QString& userKey,
                                         bool writable, QString* error) {
    release();
    const QByteArray digest =
        QCryptographicHash::hash(userKey.toUtf8(), QCryptographicHash::Sha256);
    // 40 bits of the hash above 1 TiB: far past SQLite's lock bytes and any real file size.
    long long slot = 0;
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
        lock.l_type = writable ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offset);
        lock.l_len = 1;
        int rc;
        do {
            rc = ::fcntl(fd, F_OFD_SETLK, &lock);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ReturnDescriptor(fd);
            if (err == EAGAIN || err == EACCES)
                return Result::InUse;
            *error = QStringLiteral("The session lock on the company cannot be taken (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(err)));
            return Result::Failed;
        }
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
