#include "pgdb.h"

#include <libpq-fe.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace replikat::pg {
namespace {

// Seconds before the first keepalive probe, between probes, and probes lost before the
// connection counts as dead: a vanished peer is noticed after about 25 s. The user timeout
// bounds unacknowledged writes the same way.
constexpr const char* kKeepalivesIdle = "10";
constexpr const char* kKeepalivesInterval = "5";
constexpr const char* kKeepalivesCount = "3";
constexpr const char* kTcpUserTimeoutMs = "30000";
// libpq's connect_timeout, in seconds, for each connection attempt.
constexpr const char* kConnectTimeout = "10";

// simplified() also collapses runs of spaces, so a multi-line libpq message becomes one sentence
// for the user.
QString oneLine(const char* text) {
    QString s = QString::fromUtf8(text).trimmed();
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s.simplified();
}

// Installed as the notice processor so server notices are dropped instead of going to libpq's
// default, which writes them to stderr.
void quietNotices(void*, const char*) {}

// Both spellings libpq accepts, in any letter case.
bool hasScheme(const QString& uri) {
    return uri.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           uri.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Takes statement_timeout out of the address (libpq does not know it as an option). False
// when its value is not a whole number of milliseconds.
bool takeStatementWait(QString* uri, int* waitMs, QString* error) {
    // Without a query part there is nothing to take, and waitMs keeps the value the caller set.
    const int question = uri->indexOf(QLatin1Char('?'));
    if (question < 0)
        return true;
    QStringList kept;
    for (const QString& option : uri->mid(question + 1).split(QLatin1Char('&'))) {
        if (!option.startsWith(QLatin1String("statement_timeout="))) {
            kept.append(option);
            continue;
        }
        const QString value = option.mid(option.indexOf(QLatin1Char('=')) + 1);
        bool ok = false;
        const int ms = value.toInt(&ok);
        // The digit test also rejects a sign or spaces that toInt might accept, and a value beyond
        // int range fails toInt. A repeated option is checked each time, and the later value
        // overwrites the earlier one.
        if (!ok || ms < 0 ||
            !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); })) {
            *error = QStringLiteral("The option statement_timeout of the server address needs "
                                    "a whole number of milliseconds, not \"%1\"")
                         .arg(value.left(20));
            return false;
        }
        *waitMs = ms;
    }
    *uri = uri->left(question) +
           (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&')));
    return true;
}

} // namespace

// A frozen server process (stopped, swapped out, wedged) still has its kernel acknowledge
// every packet, so neither keepalives nor the TCP user timeout notice it, and the server's own
// statement_timeout cannot fire in a stopped process. This thread ends such a wait from our
// side: it shuts the socket down, the client library sees the connection closed, and the
// statement fails as a lost connection.
class Watchdog {
public:
    // thread_ is declared last, so every member run() reads is initialized before the thread
    // starts.
    Watchdog() : thread_([this] { run(); }) {}
    // stop_ is set under the lock before the notify, so run() cannot miss it between its check and
    // its wait; join completes before the members go away.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Replaces any earlier arming; the notify wakes run() so it waits for the new deadline and not
    // the old one.
    void arm(int socket, int waitMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = socket;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        armed_ = true;
        wake_.notify_one();
    }
    // No notify: run() wakes at the old deadline, sees armed_ false and does nothing.
    void disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    // Read without the lock, hence atomic. It is never cleared, so it stays true until close()
    // drops this Watchdog.
    bool fired() const { return fired_; }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            // A notify from arm or stop returns no_timeout and the loop waits again. The armed_
            // and time checks keep a disarm, or a re-arm to a later deadline, from firing on an
            // old deadline.
            if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                armed_ = false;
                fired_ = true;
                ::shutdown(socket_, SHUT_RDWR);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    int socket_ = -1;
    bool armed_ = false;
    bool stop_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Bounds one round trip to the server by the connection's wait.
class StatementWatch {
    // Added to the wait: with 30000 ms the socket is shut only after 32 s, 2 s after the server's
    // own statement_timeout.
    static constexpr int kGraceMs = 2000;

public:
    // With no connection or a wait of 0 nothing is armed, so the statement waits as long as libpq
    // does.
    explicit StatementWatch(const Connection& conn) : conn_(conn) {
        // A little longer than the server's own statement_timeout, so that a server that
        // still runs answers with its own error first.
        if (conn_.conn_ && conn_.watchdog_ && conn_.waitMs_ > 0)
            conn_.watchdog_->arm(PQsocket(conn_.conn_), conn_.waitMs_ + kGraceMs);
    }
    // The watch lives until the libpq call in the return expression has finished, so the whole
    // exchange is guarded, and it is disarmed on every way out.
    ~StatementWatch() {
        if (conn_.watchdog_)
            conn_.watchdog_->disarm();
    }
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

private:
    // Held by reference; the watch must not outlive the Connection.
    const Connection& conn_;
};

// Example: host "::1" and port "5433" give "[::1]:5433"; no host and no port give "the local
// server".
QString Address::server() const {
    if (host.isEmpty())
        return port.isEmpty() ? QStringLiteral("the local server")
                              : QStringLiteral("the local server (port %1)").arg(port);
    // An IPv6 address keeps its brackets, so the port cannot be read as part of it.
    const QString shown = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                              ? QLatin1Char('[') + host + QLatin1Char(']')
                              : host;
    return port.isEmpty() ? shown : shown + QLatin1Char(':') + port;
}

QString Address::where() const {
    return QStringLiteral("database %1 on %2").arg(database, server());
}

bool ParseUri(const QString& uri, Address* address, QString* error) {
    *address = Address();
    if (!hasScheme(uri)) {
        const int colon = uri.indexOf(QLatin1String("://"));
        *error = colon > 0 ? QStringLiteral("The data path names the unsupported scheme \"%1\"; "
                                            "a company on a server is reached with "
                                            "postgresql://host[:port]/database")
                                 .arg(uri.left(qMin(colon, 20)))
                           : QStringLiteral("The data path is not a postgresql:// URI");
        return false;
    }
    const QByteArray utf8 = uri.toUtf8();
    char* why = nullptr;
    // Parses without connecting; only keywords present in the URI or the environment-free defaults
    // carry a value.
    PQconninfoOption* options = PQconninfoParse(utf8.constData(), &why);
    if (!options) {
        // libpq quotes the offending part, which may be a piece of a password.
        const bool mayHoldSecret = uri.contains(QLatin1Char('@'));
        *error = QStringLiteral("The data path is not a valid PostgreSQL URI "
                                "(postgresql://host[:port]/database[?options])");
        if (why && !mayHoldSecret)
            *error += QStringLiteral(": ") + oneLine(why);
        PQfreemem(why);
        return false;
    }
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        const QByteArray key(o->keyword);
        // host always overwrites and hostaddr only fills an empty host, so host wins whichever
        // comes first.
        if (key == "host" || (key == "hostaddr" && address->host.isEmpty()))
            address->host = value;
        else if (key == "port")
            address->port = value;
        else if (key == "dbname")
            address->database = value;
        else if (key == "user")
            address->user = value;
    }
    // The values were copied into QStrings above, so the option array can go.
    PQconninfoFree(options);
    // libpq reads the port only when it connects; a bad one is a bad URI, said now.
    for (const QString& port : address->port.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            *error = QStringLiteral("The data path is not a valid PostgreSQL URI: the port \"%1\" "
                                    "is not a number from 1 to 65535")
                         .arg(port.left(20));
            return false;
        }
    }
    // A database is required here, so the address never relies on a default database name.
    if (address->database.isEmpty()) {
        *error = QStringLiteral("The data path names no database "
                                "(postgresql://host[:port]/database)");
        return false;
    }
    return true;
}

// The kind starts as ConnectionLost and is narrowed below when the message shows a password or
// missing-object case.
QString DescribeConnectFailure(const Address& address, const pg_conn* conn, StoreErrorKind* kind) {
    *kind = StoreErrorKind::ConnectionLost;
    // libpq gives a null handle only when it could not allocate one.
    if (!conn)
        return QStringLiteral("The company %1 cannot be reached: out of memory")
            .arg(address.where());
    auto* c = const_cast<pg_conn*>(conn); // libpq's getters take a non-const handle
    const QString user = QString::fromUtf8(PQuser(c));
    const QString who = user.isEmpty() ? QStringLiteral("this user name")
                                       : QStringLiteral("the user name %1").arg(user);
    // libpq writes one line per address it tried, each prefixed with that address, some
    // followed by a hint on a line of its own: the distinct reasons, joined as one sentence.
    QStringList reasons;
    const QString text = QString::fromUtf8(PQerrorMessage(c));
    // Static so it is compiled once; the lazy .*? stops at the first " failed: ", leaving the
    // reason itself.
    static const QRegularExpression prefix(
        QStringLiteral("^connection to server (at|on socket) .*? failed: "));
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.simplified();
        line.remove(prefix);
        line.remove(QRegularExpression(QStringLiteral("^FATAL: +")));
        if (line.isEmpty())
            continue;
        // libpq hints end in a question mark; the hint is lowercased and appended in brackets to
        // the reason before it, once.
        if (line.endsWith(QLatin1Char('?')) && !reasons.isEmpty()) {
            // A hint: the reason before it carries it in brackets.
            QString hint = line;
            hint[0] = hint[0].toLower();
            if (!reasons.back().contains(hint))
                reasons.back() += QStringLiteral(" (%1)").arg(hint);
            continue;
        }
        // The trailing period goes so that equal reasons compare equal: two addresses both
        // refusing the connection give one reason. startsWith also matches a kept reason that
        // already carries a bracketed hint.
        line.remove(QRegularExpression(QStringLiteral("[.]$")));
        bool known = false;
        for (const QString& r : reasons)
            known = known || r.startsWith(line);
        if (!known)
            reasons << line;
    }
    const QString why = reasons.join(QStringLiteral("; "));
    // Tested before the message text, since a missing password is reported whatever reasons were
    // collected.
    if (PQconnectionNeedsPassword(c)) {
        *kind = StoreErrorKind::WrongCredentials;
        return QStringLiteral("The server %1 asks for a password for %2 and none was given. Type "
                              "it in the data path window, or put it in the file .pgpass in your "
                              "home folder or in PGPASSWORD")
            .arg(address.server(), who);
    }
    if (why.contains(QLatin1String("authentication failed")) && PQconnectionUsedPassword(c)) {
        *kind = StoreErrorKind::WrongCredentials;
        return QStringLiteral("The server %1 refused %2 or its password for the company database "
                              "%3")
            .arg(address.server(), who, address.database);
    }
    // Covers a database or role the server does not know, which is NotFound, not a lost
    // connection.
    if (why.contains(QLatin1String("does not exist"))) {
        *kind = StoreErrorKind::NotFound;
        return QStringLiteral("The company %1 cannot be opened: %2").arg(address.where(), why);
    }
    // The port tried, also when the address names none.
    Address tried = address;
    // PQport gives the port libpq used, so the message shows the default port when none was named.
    if (tried.port.isEmpty())
        tried.port = QString::fromUtf8(PQport(c));
    return QStringLiteral("The company %1 cannot be reached: %2")
        .arg(tried.where(), why.isEmpty() ? QStringLiteral("no reason given") : why);
}

// PQclear accepts a null result, so an empty Result is destroyed without a check.
Result::~Result() {
    PQclear(r_);
}

// The self-check keeps a self-move from clearing the result it would keep.
Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        PQclear(r_);
        r_ = other.r_;
        other.r_ = nullptr;
    }
    return *this;
}

// Only completed commands and queries count: COPY states, empty queries, pipeline aborts and
// errors are not ok.
bool Result::ok() const {
    if (!r_)
        return false;
    const ExecStatusType s = PQresultStatus(r_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

int Result::rows() const {
    return r_ ? PQntuples(r_) : 0;
}

// No range check: r_ must be set and row and column within the result. An SQL NULL reads as an
// empty string, the same as ''.
QString Result::text(int row, int column) const {
    const char* v = PQgetvalue(r_, row, column);
    const int n = PQgetlength(r_, row, column);
    return QString::fromUtf8(v, n);
}

// Hands the raw bytes and their length, not a terminated string, to store::DecodeInto with the
// caller's buffer.
QStringView Result::textInto(int row, int column, store::TextBuffer& buffer) const {
    return store::DecodeInto(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)),
                             PQgetlength(r_, row, column), buffer);
}

// The server's text form is parsed; an SQL NULL, read as an empty string, gives 0.
double Result::number(int row, int column) const {
    return std::strtod(PQgetvalue(r_, row, column), nullptr);
}

long long Result::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10);
}

// PQcmdTuples is empty for commands without a row count, which strtoll reads as 0.
long long Result::changed() const {
    return r_ ? std::strtoll(PQcmdTuples(r_), nullptr, 10) : 0;
}

// The five-character SQLSTATE; empty when there is no result or no error code.
QByteArray Result::sqlState() const {
    const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

// The primary message alone when the server sent fields, else libpq's whole error text in one
// line.
QString Result::message() const {
    const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (s)
        return oneLine(s);
    return r_ ? oneLine(PQresultErrorMessage(r_)) : QString();
}

Params& Params::add(const QString& text) {
    // Sent as UTF-8 bytes, the client_encoding open() sets.
    values_.push_back(text.toUtf8());
    return *this;
}

Params& Params::add(double number) {
    // 17 significant digits give the same double back; -0 is stored as 0.
    values_.push_back(QByteArray::number(number == 0 ? 0.0 : number, 'g', 17));
    return *this;
}

Params& Params::add(long long number) {
    values_.push_back(QByteArray::number(number));
    return *this;
}

// Builds an array literal with every element quoted, so a text "NULL" or "" stays text:
// {"x","a\"b"} for x and a"b.
Params& Params::addTextArray(const QStringList& texts) {
    QByteArray array = "{";
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            array += ',';
        array += '"';
        for (const char c : texts[i].toUtf8()) {
            if (c == '"' || c == '\\')
                array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    values_.push_back(array);
    return *this;
}

// Rebuilt on each call: the pointers stay valid only while this Params lives and no value is added
// after.
const char* const* Params::values() const {
    pointers_.clear();
    for (const QByteArray& v : values_)
        pointers_.push_back(v.constData());
    return pointers_.data();
}

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

bool Connection::open(const QString& address, QString* error) {
    // Drops any earlier connection and watchdog first, so open can be called again on the same
    // object.
    close();
    QString uri = address;
    waitMs_ = kStatementWaitSeconds * 1000;
    // statement_timeout is taken out before ParseUri and libpq see the address; the default wait
    // stands if it is absent.
    if (!takeStatementWait(&uri, &waitMs_, error) || !ParseUri(uri, &address_, error))
        return false;
    const QByteArray utf8 = uri.toUtf8();
    // Our defaults come before the URI, which may tune them; the encoding comes after it,
    // since every text is exchanged as UTF-8.
    const char* keys[] = {"connect_timeout",  "keepalives",
                          "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout",
                          "application_name", "dbname",
                          "client_encoding",  nullptr};
    // expand_dbname = 1 makes libpq read the dbname entry holding the URI as a connection string
    // and apply its settings at that place in the list.
    const char* values[] = {kConnectTimeout,  "1",
                            kKeepalivesIdle,  kKeepalivesInterval,
                            kKeepalivesCount, kTcpUserTimeoutMs,
                            "replikat",       utf8.constData(),
                            "UTF8",           nullptr};
    // Reset so a failure kind from an earlier open does not linger after this one.
    openFailureKind_ = StoreErrorKind::None;
    conn_ = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
    // On failure the handle may still be set; its error text is read before close() frees it.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        *error = DescribeConnectFailure(address_, conn_, &openFailureKind_);
        close();
        return false;
    }
    PQsetNoticeProcessor(conn_, quietNotices, nullptr);
    // The server watches our end as well: its keepalives end the session, and with it the
    // user's hold, when this machine goes away. Every commit waits for the server's disk.
    const QByteArray settings =
        QByteArray("SET synchronous_commit = on; SET lock_timeout = 10000; ") +
        "SET tcp_keepalives_idle = " + kKeepalivesIdle +
        "; SET tcp_keepalives_interval = " + kKeepalivesInterval +
        "; SET tcp_keepalives_count = " + kKeepalivesCount +
        "; SET tcp_user_timeout = " + kTcpUserTimeoutMs +
        "; SET client_min_messages = warning; SET TIME ZONE 'UTC'" +
        "; SET statement_timeout = " + QByteArray::number(waitMs_);
    // Made before the settings are sent, so that exchange is already guarded by the wait.
    watchdog_ = std::make_unique<Watchdog>();
    // One PQexec with several statements; the first failure stops the rest and comes back as the
    // result. lock_timeout of 10000 ms ends a lock wait with 55P03, which describe() reports as
    // busy.
    const Result set = exec(settings.constData());
    if (!set.ok()) {
        *error = QStringLiteral("The company %1 cannot be opened: %2")
                     .arg(address_.where(), describe(set));
        close();
        return false;
    }
    return true;
}

// Can be called repeatedly; resetting the watchdog joins its thread.
void Connection::close() {
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
    watchdog_.reset();
}

bool Connection::isAlive() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

Result Connection::exec(const char* sql) const {
    if (!conn_)
        return Result();
    // Counted before the answer, so a failed exchange counts as well. Without a connection an
    // empty Result comes back, which describe() reports as a lost connection.
    ++roundTrips_;
    const StatementWatch watch(*this);
    return Result(PQexec(conn_, sql));
}

Result Connection::exec(const char* sql, const Params& params) const {
    if (!conn_)
        return Result();
    ++roundTrips_;
    const StatementWatch watch(*this);
    return Result(
        PQexecParams(conn_, sql, params.size(), nullptr, params.values(), nullptr, nullptr, 0));
}

bool Connection::prepare(const char* name, const QByteArray& sql, int params,
                         QString* error) const {
    // Without a connection nothing is counted, no watch is armed, and the null result is described
    // as a lost connection.
    if (conn_)
        ++roundTrips_;
    const StatementWatch watch(*this);
    const Result r(conn_ ? PQprepare(conn_, name, sql.constData(), params, nullptr) : nullptr);
    if (r.ok())
        return true;
    *error = describe(r);
    return false;
}

Result Connection::execPrepared(const char* name, const Params& params) const {
    if (!conn_)
        return Result();
    ++roundTrips_;
    const StatementWatch watch(*this);
    return Result(PQexecPrepared(conn_, name, params.size(), params.values(), nullptr, nullptr, 0));
}

// Not under a StatementWatch. On success the connection is in COPY mode and must be finished with
// putCopy and endCopy before any other statement.
bool Connection::beginCopy(const QByteArray& sql, QString* error) const {
    if (!conn_) {
        *error = describe(Result());
        return false;
    }
    ++roundTrips_;
    Result start(PQexec(conn_, sql.constData()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
        *error = describe(start);
        return false;
    }
    return true;
}

// Empty data counts as sent without a call. conn_ must be set, since beginCopy has succeeded.
bool Connection::putCopy(const QByteArray& data) const {
    return data.isEmpty() ||
           PQputCopyData(conn_, data.constData(), static_cast<int>(data.size())) == 1;
}

bool Connection::endCopy(bool sent, QString* error) const {
    // When the caller's data failed, the end carries an error message, so the server aborts the
    // COPY; sent stays false either way.
    sent = PQputCopyEnd(conn_, sent ? nullptr : "the data could not be sent") == 1 && sent;
    ++roundTrips_;
    Result end(PQgetResult(conn_));
    // The remaining results are drained so the connection is ready for the next command.
    while (PGresult* extra = PQgetResult(conn_))
        PQclear(extra);
    if (!sent || !end.ok()) {
        *error = describe(end);
        return false;
    }
    return true;
}

bool Connection::inFailedTransaction() const {
    return conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

// A transaction whose command is still running also counts.
bool Connection::inTransaction() const {
    if (!conn_)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

QString Connection::connectionMessage() const {
    return conn_ ? oneLine(PQerrorMessage(conn_)) : QStringLiteral("not connected");
}

// A dead connection wins over any code. 08 and 57P are connection and operator-intervention
// classes, 23 and 22 constraint and data errors, XX001 and XX002 corruption.
StoreErrorKind Connection::kindOf(const Result& result) const {
    if (!isAlive() || !result.get())
        return StoreErrorKind::ConnectionLost;
    const QByteArray state = result.sqlState();
    if (state.startsWith("08") || state.startsWith("57P"))
        return StoreErrorKind::ConnectionLost;
    if (state.startsWith("23") || state.startsWith("22"))
        return StoreErrorKind::Refused;
    if (state == "XX001" || state == "XX002")
        return StoreErrorKind::Damaged;
    return StoreErrorKind::Other;
}

QString Connection::describe(const Result& result) const {
    const QString server = address_.host.isEmpty()
                               ? address_.server()
                               : QStringLiteral("the server at ") + address_.server();
    // Tested first: after the watchdog shuts the socket the connection also looks lost. waitMs_
    // 2500 is shown as 2.5 seconds.
    if (watchdog_ && watchdog_->fired())
        return QStringLiteral("%1 did not answer within %2 seconds, so the connection was closed "
                              "(the address may set a longer wait with statement_timeout, in "
                              "milliseconds)")
            .arg(server)
            .arg(waitMs_ / 1000.0);
    if (!isAlive() || !result.get()) {
        const QString why = connectionMessage();
        return QStringLiteral("the connection to %1 was lost%2")
            .arg(address_.server(), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    const QByteArray state = result.sqlState();
    const QString message = result.message();
    if (state.startsWith("08"))
        return QStringLiteral("the connection to %1 was lost (%2)").arg(address_.server(), message);
    // Lock wait timeout, deadlock and serialization failure: all may succeed when tried again.
    if (state == "55P03" || state == "40P01" || state == "40001")
        return QStringLiteral("the company is busy in another session; try again (%1)")
            .arg(message);
    // 57014 is a cancel, which the server's statement_timeout raises.
    if (state == "57014")
        return QStringLiteral("%1 did not finish the statement within %2 seconds (%3)")
            .arg(server)
            .arg(waitMs_ / 1000.0)
            .arg(message);
    if (state == "53100")
        return QStringLiteral("the server's disk is full (%1)").arg(message);
    if (state == "42501")
        return QStringLiteral("the server refused access (%1)").arg(message);
    if (state == "25006")
        return QStringLiteral("the company database cannot be written (%1)").arg(message);
    return message;
}

Pipeline::~Pipeline() {
    // Nothing to end when pipeline mode was never entered or the connection is gone.
    if (!entered_ || !conn_.conn_)
        return;
    // Statements queued but never run are dropped with their answers.
    if (sent_ > 0 && !broken_) {
        std::vector<Result> unread;
        run(&unread);
    }
    // Leaving pipeline mode needs its answers read; the outcome is not checked.
    PQexitPipelineMode(conn_.conn_);
}

// Entered once, on the first statement; later calls only report whether the pipeline is usable.
bool Pipeline::enter() {
    if (entered_)
        return !broken_;
    entered_ = true;
    broken_ = !conn_.conn_ || PQenterPipelineMode(conn_.conn_) != 1;
    return !broken_;
}

void Pipeline::add(const char* sql, const Params& params) {
    if (!enter())
        return;
    // A send that fails still counts the statement, so run pads its results to the number added.
    if (PQsendQueryParams(conn_.conn_, sql, params.size(), nullptr, params.values(), nullptr,
                          nullptr, 0) != 1)
        broken_ = true;
    ++sent_;
}

void Pipeline::addPrepared(const char* name, const Params& params) {
    if (!enter())
        return;
    if (PQsendQueryPrepared(conn_.conn_, name, params.size(), params.values(), nullptr, nullptr,
                            0) != 1)
        broken_ = true;
    ++sent_;
}

void Pipeline::addPrepare(const char* name, const QByteArray& sql, int params) {
    if (!enter())
        return;
    if (PQsendPrepare(conn_.conn_, name, sql.constData(), params, nullptr) != 1)
        broken_ = true;
    ++sent_;
}

// All queued statements travel with one sync and count as one round trip. Once broken, the
// pipeline stays broken, and later runs fail.
bool Pipeline::run(std::vector<Result>* results) {
    results->clear();
    const int expected = sent_;
    sent_ = 0;
    if (expected == 0)
        return !broken_;
    pg_conn* conn = conn_.conn_;
    // The wait covers the whole batch as one exchange, not each statement.
    const StatementWatch watch(conn_);
    bool ok = !broken_ && PQpipelineSync(conn) == 1;
    if (ok)
        ++conn_.roundTrips_;
    // After a failed statement libpq answers the following ones with a pipeline-aborted result,
    // which is stored but not ok.
    for (int i = 0; ok && i < expected; ++i) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            ok = false;
            break;
        }
        results->emplace_back(r);
        // Each statement's answer ends with a null; a broken connection gives nulls only.
        while (PGresult* extra = PQgetResult(conn))
            PQclear(extra);
        if (PQstatus(conn) != CONNECTION_OK)
            ok = false;
    }
    if (ok) {
        PGresult* sync = PQgetResult(conn);
        ok = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
    }
    // Padded with empty Results, so results always has one entry per statement added, and each
    // missing one reads as a lost connection.
    while (static_cast<int>(results->size()) < expected)
        results->emplace_back();
    if (!ok)
        broken_ = true;
    return ok;
}

// Rolls back a transaction that began but never sent COMMIT; the answer is ignored.
Transaction::~Transaction() {
    if (active_)
        conn_.exec("ROLLBACK");
}

bool Transaction::begin(QString* error) {
    const Result r = conn_.exec("BEGIN");
    if (!r.ok()) {
        *error = conn_.describe(r);
        return false;
    }
    // Set only after BEGIN succeeded, so a failed begin leaves nothing to roll back.
    active_ = true;
    return true;
}

bool Transaction::commit(QString* error) {
    if (!active_)
        return false;
    // A transaction in which a statement failed answers COMMIT with a rollback, not an error.
    if (conn_.inFailedTransaction()) {
        *error = QStringLiteral("a write of the group failed, so none was kept");
        return false;
    }
    const Result r = conn_.exec("COMMIT");
    // Cleared before the result is checked: once COMMIT was sent the destructor must not send
    // ROLLBACK.
    active_ = false;
    if (!r.ok()) {
        *error = conn_.describe(r);
        return false;
    }
    // The tag catches a rollback that the failed-transaction test above did not see, since such a
    // COMMIT still reports success.
    if (QByteArray(PQcmdStatus(r.get())) != "COMMIT") {
        *error = QStringLiteral("the server rolled the writes back");
        return false;
    }
    return true;
}

} // namespace replikat::pg
