#pragma once

#include <QString>

namespace replikat::test {

// The PostgreSQL server the tests run against: the one named by PGHOST/PGPORT/PGUSER/
// PGPASSWORD, as ./test.sh sets them through pg_virtualenv. False with *why when none is set
// or when the one named cannot be reached.
bool PostgresServerAvailable(QString* why);

// Whether the environment names a server at all (PGHOST or PGPORT set).
bool PostgresServerNamed();

} // namespace replikat::test

// For a server suite's initTestCase: skips it when the environment names no server, fails it
// when the server named cannot be reached (a server down or full must not pass as green).
#define REPLIKAT_REQUIRE_TEST_SERVER()                                                             \
    do {                                                                                           \
        QString serverProblem;                                                                     \
        if (!replikat::test::PostgresServerNamed())                                                \
            QSKIP("no PostgreSQL server: PGHOST/PGPORT are not set (./test.sh runs the tests "     \
                  "inside pg_virtualenv, which sets them)");                                       \
        QVERIFY2(replikat::test::PostgresServerAvailable(&serverProblem),                          \
                 qPrintable(serverProblem));                                                       \
    } while (false)

namespace replikat::test {

// A new empty database on that server, with a name unique to this test process, dropped when
// the process ends. Returns its URI (postgresql://host:port/name; the password stays in the
// environment), or an empty text with a warning when it cannot be made.
QString NewTestDatabase(const QString& templateDatabase = QString());

// The URI of a database of the test server (which need not exist).
QString TestServerUri(const QString& database);

// The database name of a URI made by NewTestDatabase.
QString DatabaseOf(const QString& uri);

// Runs SQL on a database of the test server outside any store, as another program would.
// False with a warning when it fails.
bool ServerExec(const QString& uri, const QString& sql);
// The first column of the first row, or an empty text.
QString ServerText(const QString& uri, const QString& sql);

// The fixture company of stockdatacontract.h in a new database of the test server.
QString MakePostgresFixtureCompany();

} // namespace replikat::test
