/*
 * Works with the PostgreSQL test server named by PGHOST and PGPORT through libpq: it builds
 * connection URIs for TCP or a socket folder, runs each statement on a fresh connection, and
 * creates uniquely named databases that a static registry drops WITH (FORCE) when the process
 * exits. MakePostgresFixtureCompany builds the fixture company once on the server and gives each
 * test a new database copied from it as a template.
 */
#include "pgtestserver.h"

#include "fixturecompany.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <mutex>

namespace replikat::test {
namespace {

QString serverHost() {
    const QString host = qEnvironmentVariable("PGHOST");
    return host.isEmpty() || host.startsWith(QLatin1Char('/')) ? QStringLiteral("localhost") : host;
}

QString serverPort() {
    const QString port = qEnvironmentVariable("PGPORT");
    return port.isEmpty() ? QStringLiteral("5432") : port;
}

QString uriFor(const QString& database) {
    const QString host = qEnvironmentVariable("PGHOST");
    // A socket directory goes into the query, as libpq reads it there.
    if (host.startsWith(QLatin1Char('/')))
        return QStringLiteral("postgresql:///%1?host=%2&port=%3")
            .arg(database, QString::fromUtf8(QUrl::toPercentEncoding(host)), serverPort());
    return QStringLiteral("postgresql://%1:%2/%3").arg(serverHost(), serverPort(), database);
}

// Databases made by this process, dropped at its end.
struct Made {
    // Guards names against NewTestDatabase calls running at the same time.
    std::mutex lock;
    QStringList names;
    // Runs at static destruction, connecting to the postgres database; WITH (FORCE) drops a
    // database even when sessions remain on it.
    ~Made() {
        for (const QString& name : names)
            ServerExec(uriFor(QStringLiteral("postgres")),
                       QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    }
};

Made& made() {
    static Made m;
    return m;
}

PGconn* connectTo(const QString& uri) {
    const QByteArray u = uri.toUtf8();
    PGconn* conn = PQconnectdb(u.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        qWarning("test server: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    // Server notices, such as those from IF EXISTS, are dropped instead of printed.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

} // namespace

bool PostgresServerNamed() {
    return !qEnvironmentVariableIsEmpty("PGHOST") || !qEnvironmentVariableIsEmpty("PGPORT");
}

// why must not be null; it is set on each false return.
bool PostgresServerAvailable(QString* why) {
    if (!PostgresServerNamed()) {
        *why = QStringLiteral("no PostgreSQL server: PGHOST/PGPORT are not set (./test.sh runs "
                              "the tests inside pg_virtualenv, which sets them)");
        return false;
    }
    PGconn* conn = connectTo(uriFor(QStringLiteral("postgres")));
    if (!conn) {
        *why = QStringLiteral("the PostgreSQL server named by PGHOST/PGPORT (%1:%2) cannot be "
                              "reached")
                   .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"));
        return false;
    }
    PQfinish(conn);
    return true;
}

QString NewTestDatabase(const QString& templateDatabase) {
    // Process id plus a random 64-bit number in base 36 keeps names apart across processes and
    // calls; the name is quoted in the SQL.
    const QString name = QStringLiteral("replikat_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    QString sql = QStringLiteral("CREATE DATABASE \"%1\"").arg(name);
    if (!templateDatabase.isEmpty())
        sql += QStringLiteral(" TEMPLATE \"%1\"").arg(templateDatabase);
    // A failed CREATE returns an empty string and is not registered for dropping.
    if (!ServerExec(uriFor(QStringLiteral("postgres")), sql))
        return QString();
    {
        std::lock_guard<std::mutex> guard(made().lock);
        made().names << name;
    }
    return uriFor(name);
}

QString TestServerUri(const QString& database) {
    return uriFor(database);
}

QString DatabaseOf(const QString& uri) {
    const QString path = uri.mid(uri.indexOf(QLatin1Char('/'), 13) + 1);
    return path.left(path.indexOf(QLatin1Char('?')));
}

bool ServerExec(const QString& uri, const QString& sql) {
    PGconn* conn = connectTo(uri);
    if (!conn)
        return false;
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    // TUPLES_OK is accepted too, so a SELECT counts as success.
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        qWarning("test server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(conn);
    return ok;
}

QString ServerText(const QString& uri, const QString& sql) {
    PGconn* conn = connectTo(uri);
    if (!conn)
        return QString();
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    QString out;
    // Only the first column of the first row; an error or no rows gives an empty string, the same
    // as an empty value.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(conn);
    return out;
}

QString MakePostgresFixtureCompany() {
    // Built once per process, then copied by the server for each test.
    static const QString master = [] {
        const QString uri = NewTestDatabase();
        QString error;
        if (uri.isEmpty() || !BuildFixtureCompany(uri, &error))
            qFatal("fixture company on the server: %s", qPrintable(error));
        return DatabaseOf(uri);
    }();
    // PostgreSQL will not copy a template while another session is connected to it, so nothing may
    // stay connected to the master.
    return NewTestDatabase(master);
}

} // namespace replikat::test
