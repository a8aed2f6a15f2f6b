/*
 * Hashes and checks passwords with libsodium and validates and keys user names for both stores.
 * Each function first starts the library, once per process; if that start failed, hashing reports
 * an error and verification answers false. Each password is turned into a UTF-8 copy for the
 * library, and that copy is wiped as soon as the library is done with it. DummyHash makes its hash
 * once, through HashPassword, so it carries the same limits as real ones.
 */
#include "credentials.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace replikat::store {
namespace {

bool startSodium() {
    // The static local runs sodium_init once and keeps its answer, so a failed start is never
    // retried.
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
    // Wiped before rc is checked, so the password's bytes are cleared whether hashing worked or
    // not.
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
    // Read back as Latin-1, the same way HashPassword turned the library's ASCII text into a
    // QString.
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
    // " Bob" passes the empty check above but fails here.
    if (userName != userName.trimmed()) {
        *error = QStringLiteral("The user name must not begin or end with a space");
        return false;
    }
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (userName.size() > 30) {
        *error = QStringLiteral("The user name is longer than 30 characters");
        return false;
    }
    for (const QChar c : userName) {
        // Rejects categories such as a tab (control) or a zero-width joiner (format).
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            *error = QStringLiteral("The user name contains a control character");
            return false;
        }
    }
    return true;
}

const QString& DummyHash() {
    static const QString hash = [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        QString out;
        QString ignored;
        // The text hashed is 64 hex characters of fresh random bytes, so no known password matches
        // it.
        HashPassword(QString::fromLatin1(
                         QByteArray(reinterpret_cast<const char*>(secret), sizeof secret).toHex()),
                     &out, &ignored);
        sodium_memzero(secret, sizeof secret);
        return out;
    }();
    return hash;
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

} // namespace replikat::store
