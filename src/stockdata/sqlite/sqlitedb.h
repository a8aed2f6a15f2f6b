#pragma once

#include "stockdata/shared/textbuffer.h"

#include <QString>
#include <QUtf8StringView>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Thin owners of sqlite3 handles for the company store. Internal to stockdata.
namespace replikat::sql {

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // flags: SQLITE_OPEN_* values. On failure the handle is closed and *error set.
    bool open(const QString& path, int flags, QString* error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Whether closing the last connection folds the write-ahead log into the file (SQLite's
    // default). Off for every connection that must leave the file as it found it.
    void setCheckpointOnClose(bool on);
    sqlite3* handle() const { return db_; }

    // Runs constant SQL text (no values); false with *error set on failure.
    bool exec(const char* sql, QString* error);
    QString message() const;
    int extendedCode() const;

private:
    sqlite3* db_ = nullptr;
};

using store::TextBuffer;

// A prepared statement; values are always bound, never written into the SQL text.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    bool prepare(sqlite3* db, const char* sql, QString* error);
    bool isPrepared() const { return stmt_ != nullptr; }
    void finalize();

    void bindText(int index, const QString& value);
    void bindUtf8(int index, const QByteArray& value); // copied by sqlite
    void bindDouble(int index, double value);
    void bindInt(int index, long long value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    QString text(int column) const;
    // The column's text decoded into `buffer`; the view is valid until its next use.
    QStringView textInto(int column, TextBuffer& buffer) const;
    // The column's UTF-8 text as sqlite holds it: valid until the next step or reset.
    QUtf8StringView utf8(int column) const;
    double real(int column) const;
    long long integer(int column) const;
    bool isNull(int column) const;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE now, ROLLBACK in the destructor unless commit() succeeded. Taking the write
// lock up front lets the busy timeout serialise writers of several processes.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool begin(QString* error);
    bool commit(QString* error);

private:
    Database& db_;
    bool active_ = false;
};

} // namespace replikat::sql
