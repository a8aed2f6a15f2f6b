#pragma once

#include "stockdata/shared/textbuffer.h"
#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "stockdata/stockdatacomponent.h"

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

// Why a connection to `address` could not be made, as one sentence for people: the server
// refused the user name or password; it wants a password and none was given (and where one can
// be); or it cannot be reached, with host, port and the client library's reason. `conn` is the
// failed connection (null when there was none). *kind says which.
QString DescribeConnectFailure(const Address& address, const pg_conn* conn, StoreErrorKind* kind);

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
    // The text as a view into `buffer`, valid until the buffer is used again.
    QStringView textInto(int row, int column, store::TextBuffer& buffer) const;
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
    // A text[] value ({"a","b"}), each element quoted.
    Params& addTextArray(const QStringList& texts);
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
    // What kind of failure the last open() met (None after a success).
    StoreErrorKind openFailureKind() const { return openFailureKind_; }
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
    // A COPY ... FROM STDIN: begun, fed rows in COPY's text format (sent on as libpq's buffer
    // fills, so the server works while more are made), ended with the server's answer.
    bool beginCopy(const QByteArray& sql, QString* error) const;
    bool putCopy(const QByteArray& data) const;
    bool endCopy(bool sent, QString* error) const;

    bool inFailedTransaction() const;
    bool inTransaction() const;
    QString connectionMessage() const;
    // A failure text for a result that did not succeed, naming what the server said.
    QString describe(const Result& result) const;
    // The kind of that failure.
    StoreErrorKind kindOf(const Result& result) const;

    // Every exchange that waits for the server's answer counts one: over a network each costs
    // a round trip, whatever it carries.
    long long roundTrips() const { return roundTrips_; }

private:
    friend class Pipeline;
    friend class StatementWatch;
    pg_conn* conn_ = nullptr;
    Address address_;
    StoreErrorKind openFailureKind_ = StoreErrorKind::None;
    mutable long long roundTrips_ = 0;
    int waitMs_ = kStatementWaitSeconds * 1000;
    // Ends the wait of a statement the server does not answer in waitMs_ (one thread per
    // connection, started on open).
    std::unique_ptr<Watchdog> watchdog_;
};

// Statements sent one after another without waiting for each answer (libpq's pipeline mode),
// then every answer read in one round trip. After a statement fails the server skips the rest
// (their results are not ok), so a COMMIT sent last runs only when all before it succeeded.
class Pipeline {
public:
    explicit Pipeline(const Connection& conn) : conn_(conn) {}
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void add(const char* sql, const Params& params = Params());
    void addPrepared(const char* name, const Params& params);
    void addPrepare(const char* name, const QByteArray& sql, int params);
    int size() const { return sent_; }
    // Sends everything and reads one result per statement, in order. False when the
    // connection failed; the statements without an answer then have an empty result.
    bool run(std::vector<Result>* results);

private:
    bool enter();

    const Connection& conn_;
    bool entered_ = false;
    bool broken_ = false;
    int sent_ = 0;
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
