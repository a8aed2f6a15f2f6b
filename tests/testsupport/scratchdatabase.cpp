/*
 * Creates an empty PostgreSQL database for one test and drops it again when the object is
 * destroyed, each step over its own short libpq connection to the server's maintenance database
 * "postgres". When creation fails the server's message is kept and the name is cleared, so the
 * destructor only drops a database this object created.
 */
#include "scratchdatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <libpq-fe.h>

namespace replikat::test {
namespace {

// Runs one statement on the server's maintenance database; "" or the server's message.
QString RunOnServer(const QByteArray& sql) {
    // The connection string names only the database and a ten-second timeout; host, port, user and
    // password come from the standard libpq environment variables.
    PGconn* conn = PQconnectdb("dbname=postgres connect_timeout=10");
    QString error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    } else {
        PGresult* result = PQexec(conn, sql.constData());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    PQfinish(conn);
    return error;
}

} // namespace

bool ServerInEnvironment() {
    return qEnvironmentVariableIsSet("PGHOST") || qEnvironmentVariableIsSet("PGPORT");
}

ScratchDatabase::ScratchDatabase(const QString& purpose) {
    // Only letters, digits and "_": the name is safe to write into the statement.
    QByteArray tag;
    for (const QChar c : purpose.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            tag += c.toLatin1();
    }
    // Example: purpose "Copy Log!" gives the tag "copylog" and a name like
    // "replikat_copylog_4242_17", where the process id and a random number below 1000000 keep
    // concurrent runs apart.
    name_ = "replikat_" + tag.left(20) + '_' +
            QByteArray::number(QCoreApplication::applicationPid()) + '_' +
            QByteArray::number(QRandomGenerator::global()->bounded(1000000));
    error_ = RunOnServer("CREATE DATABASE " + name_);
    if (!error_.isEmpty())
        name_.clear();
}

ScratchDatabase::~ScratchDatabase() {
    // WITH (FORCE) ends sessions still connected to the database, so a connection a test left open
    // does not make the drop fail.
    if (!name_.isEmpty())
        RunOnServer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

} // namespace replikat::test
