#pragma once

#include <QString>

// Password hashes and user names, the same for both stores. Internal to the stores.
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

// The user administration's refusals, the same from both stores.
QString NoSuchUserText(const QString& user);
QString LastUserText(const QString& user);
QString UserLoggedInText(const QString& user);

// A hash of no one's password with the same limits as HashPassword, verified in place of a
// stored one when the user name is unknown, so that a refusal takes the same time either way.
const QString& DummyHash();

} // namespace replikat::store
