/*
 * Implements the thin owners over the sqlite3 C API. Database holds one connection, Statement
 * holds one prepared statement, and WriteTransaction ties BEGIN IMMEDIATE and ROLLBACK to a scope.
 * A Statement is prepared on a handle from Database::handle(), and callers finalize their
 * statements before closing that connection. Error text and codes are read from the connection, so
 * they must be taken before the next call on it.
 */
#include "sqlitedb.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace replikat::sql {

Database::~Database() {
    close();
}

bool Database::open(const QString& path, int flags, QString* error) {
    close();
    // sqlite3_open_v2 may hand back a handle even when it fails. It is used only for its message
    // and then closed, so a failed open always leaves db_ null.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_))
                         : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return false;
    }
    // With extended codes on, step and the error code report cases such as
    // SQLITE_CONSTRAINT_PRIMARYKEY rather than a bare SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void Database::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Database::setCheckpointOnClose(bool on) {
    if (db_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
}

bool Database::exec(const char* sql, QString* error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

QString Database::message() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
}

int Database::extendedCode() const {
    return db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

bool Statement::prepare(sqlite3* db, const char* sql, QString* error) {
    finalize();
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        finalize();
        return false;
    }
    return true;
}

void Statement::finalize() {
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

void Statement::bindText(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes sqlite copy the bytes. This is needed because utf8 is destroyed when
    // this method returns.
    sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bindUtf8(int index, const QByteArray& value) {
    sqlite3_bind_text(stmt_, index, value.constData(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bindDouble(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
}

void Statement::bindInt(int index, long long value) {
    sqlite3_bind_int64(stmt_, index, value);
}

int Statement::step() {
    return sqlite3_step(stmt_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // Clearing the bindings means a parameter left unbound on the next use is NULL rather than the
    // previous value.
    sqlite3_clear_bindings(stmt_);
}

namespace {

bool isAscii(const char* bytes, int size) {
    unsigned char any = 0;
    // OR-ing every byte together gives a single test: any byte at or above 0x80 sets the top bit.
    // For example, 0x41 | 0xC3 = 0xC3, which fails the test.
    for (int i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

} // namespace

// Codes and most descriptions are ASCII, which widens without the UTF-8 decoder.
QString Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!bytes)
        return QString();
    const int size = sqlite3_column_bytes(stmt_, column);
    // Pure ASCII is identical in Latin-1 and UTF-8, so the Latin-1 widening gives the same text.
    return isAscii(bytes, size) ? QString::fromLatin1(bytes, size) : QString::fromUtf8(bytes, size);
}

QStringView Statement::textInto(int column, TextBuffer& buffer) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sqlite3_column_text(stmt_, column));
    return store::DecodeInto(bytes, bytes ? sqlite3_column_bytes(stmt_, column) : 0, buffer);
}

QUtf8StringView Statement::utf8(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The text is fetched before the byte count, so the size is that of the column's text form.
    return bytes ? QUtf8StringView(bytes, sqlite3_column_bytes(stmt_, column)) : QUtf8StringView();
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

long long Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {}

WriteTransaction::~WriteTransaction() {
    // A transaction still open because commit failed or was never called is rolled back here. The
    // error is dropped, since a destructor cannot report it.
    if (active_)
        db_.exec("ROLLBACK", nullptr);
}

bool WriteTransaction::begin(QString* error) {
    if (!db_.exec("BEGIN IMMEDIATE", error))
        return false;
    active_ = true;
    return true;
}

bool WriteTransaction::commit(QString* error) {
    if (!db_.exec("COMMIT", error))
        return false; // the destructor rolls back
    active_ = false;
    return true;
}

} // namespace replikat::sql
