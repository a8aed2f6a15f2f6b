#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

// Thin owners of libpq handles for the PostgreSQL company store. Internal to stockdata.
namespace replikat::pg {

// Where a company lives on a server, taken apart from its URI. Never holds the password.
struct Address {
    QString host;     // as the URI names it; empty means the local socket
    QString port;     // empty means the default
    QString database; // the company's database
    QString user;     // the server's user name, when the URI names one
    // "database NAME on server HOST:PORT", for messages
    QString where() const;
    QString server() const; // "HOST:PORT" or "the local server"
};

// Checks the URI's scheme and form and takes it apart. False with *error for anything that
// is not a usable postgresql:// or postgres:// URI; the error never repeats a password.
bool ParseUri(const QString& uri, Address* address, QString* error);

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r) : r_(r) {}
    ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Result& operator=(Result&& other) noexcept;

    // True for a command or query that completed.
    bool ok() const;
    int rows() const;
    QString text(int row, int column) const;
    double number(int row, int column) const;
    long long integer(int row, int column) const;
    // Rows changed by an INSERT/UPDATE/DELETE.
    long long changed() const;
    QByteArray sqlState() const;
    QString message() const; // the server's primary message
    pg_result* get() const { return r_; }

private:
    pg_result* r_ = nullptr;
};

// Values passed to a statement as text, never written into its SQL.
class Params {
public:
    Params& add(const QString& text);
    Params& add(double number);
    Params& add(long long number);
    int size() const { return static_cast<int>(values_.size()); }
    const char* const* values() const;

private:
    std::vector<QByteArray> values_;
    mutable std::vector<const char*> pointers_;
};

// Seconds a statement may wait for the server's answer unless the address sets
// statement_timeout (in milliseconds; 0 waits for ever).
inline constexpr int kStatementWaitSeconds = 30;

class StatementWatch;
class Watchdog;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the URI's database with TCP keepalives on both ends, so that the server
    // ends a session whose machine vanished within about a minute, and with every commit
    // synchronous. On failure *error names the server and the reason.
    bool open(const QString& uri, QString* error);
    void close();
    bool isOpen() const { return conn_ != nullptr; }
    // False once the server connection has broken.
    bool isAlive() const;
    const Address& address() const { return address_; }

    Result exec(const char* sql) const;
    Result exec(const char* sql, const Params& params) const;
    // Named server-side statements, prepared once per connection.
    bool prepare(const char* name, const QByteArray& sql, int params, QString* error) const;
    Result execPrepared(const char* name, const Params& params) const;

    bool inFailedTransaction() const;
    bool inTransaction() const;
    QString connectionMessage() const;
    // A failure text for a result that did not succeed, naming what the server said.
    QString describe(const Result& result) const;

private:
    friend class StatementWatch;
    pg_conn* conn_ = nullptr;
    Address address_;
    int waitMs_ = kStatementWaitSeconds * 1000;
    // Ends the wait of a statement the server does not answer in waitMs_ (one thread per
    // connection, started on open).
    std::unique_ptr<Watchdog> watchdog_;
};

// BEGIN now, ROLLBACK in the destructor unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(const Connection& conn) : conn_(conn) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(QString* error);
    // False when the server did not commit (a failed statement inside rolls all back).
    bool commit(QString* error);
    bool isActive() const { return active_; }

private:
    const Connection& conn_;
    bool active_ = false;
};

} // namespace replikat::pg
