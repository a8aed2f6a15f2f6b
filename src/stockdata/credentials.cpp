#include "credentials.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace replikat::store {
namespace {

bool startSodium() {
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
    const bool ok = crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                             static_cast<size_t>(utf8.size())) == 0;
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return ok;
}

QString UserKey(const QString& userName) {
    return userName.toCaseFolded();
}

bool ValidUserName(const QString& userName, QString* error) {
    if (userName.trimmed().isEmpty()) {
        *error = QStringLiteral("The user name is empty");
        return false;
    }
    if (userName != userName.trimmed()) {
        *error = QStringLiteral("The user name must not begin or end with a space");
        return false;
    }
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

SessionHold::~SessionHold() {
    release();
}

SessionHold::Result SessionHold::acquire(const QString& companyDir, const QString& userKey,
                                         QString* error) {
    release();
    const QByteArray digest =
        QCryptographicHash::hash(userKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString path = QDir(companyDir)
                             .filePath(QStringLiteral(".session-") + QString::fromLatin1(digest) +
                                       QStringLiteral(".lock"));
    const QByteArray native = QFile::encodeName(path);
    // The file is never removed: a process that opened it just before a removal would lock
    // an orphan while the next one locks a new file.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("The session lock in the company folder cannot be opened (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::InUse;
        *error = QStringLiteral("The session lock in the company folder cannot be taken (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(err)));
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Held;
}

void SessionHold::release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the only descriptor drops the lock
        fd_ = -1;
    }
}

} // namespace replikat::store
