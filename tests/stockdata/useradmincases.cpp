#include "useradmincases.h"

#include "testsupport.h"

#include "stockdata/companystore.h"

#include <QTest>

namespace replikat::test {

namespace {

bool logsIn(const QString& company, const QString& user, const QString& password) {
    auto store = CreateCompanyStore();
    return store->Connect(company, user, password);
}

} // namespace

void CheckUserAdministration(const QString& company) {
    AdminRun r = RunAdminCommand({"users", company});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("MANAGER\n"));

    r = RunAdminCommand({"add-user", company, "clerk"}, "first pw\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("Added user clerk\n"));
    r = RunAdminCommand({"users", company});
    QCOMPARE(r.out, QByteArray("clerk\nMANAGER\n"));

    // A new password; the old one no longer logs in. The name is matched as a log-in does.
    r = RunAdminCommand({"passwd", company, "CLERK"}, "second pw\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("Changed the password of user CLERK\n"));
    QVERIFY(!r.out.contains("second pw") && !r.err.contains("second pw"));
    QVERIFY(logsIn(company, "clerk", "second pw"));
    QVERIFY(!logsIn(company, "clerk", "first pw"));
    // The same rules as add-user: no line at all is no password.
    r = RunAdminCommand({"passwd", company, "clerk"}, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("no password given"), r.err.constData());
    QVERIFY(logsIn(company, "clerk", "second pw"));
    // An unknown user is said before any password is read.
    r = RunAdminCommand({"passwd", company, "nobody"}, QByteArray());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("no user nobody"), r.err.constData());

    // Refused while the user is logged in, with the log-in's (23).
    {
        auto session = CreateCompanyStore();
        QVERIFY2(session->Connect(company, "clerk", "second pw"), qPrintable(session->LastError()));
        r = RunAdminCommand({"remove-user", company, "clerk"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("(23)"), r.err.constData());
        session->Disconnect();
    }
    r = RunAdminCommand({"users", company});
    QCOMPARE(r.out, QByteArray("clerk\nMANAGER\n"));

    r = RunAdminCommand({"remove-user", company, "clerk"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("Removed user clerk\n"));
    QVERIFY(!logsIn(company, "clerk", "second pw"));
    r = RunAdminCommand({"users", company});
    QCOMPARE(r.out, QByteArray("MANAGER\n"));

    r = RunAdminCommand({"remove-user", company, "clerk"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("no user clerk"), r.err.constData());
    // The last user stays: without one nobody could log in again.
    r = RunAdminCommand({"remove-user", company, "manager"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("only user"), r.err.constData());
    QVERIFY(logsIn(company, "MANAGER", QString()));

    for (const char* command : {"passwd", "remove-user", "users"}) {
        r = RunAdminCommand({command});
        QCOMPARE(r.exitCode, 2);
    }
}

} // namespace replikat::test
