// Data paths: folders and server addresses, what is stored and shown, and where a password
// goes.
#include "stockdata/datapath.h"

#include <QDir>
#include <QTest>

using namespace replikat;

// Tests the data-path helpers with Qt's data-driven tests. Each *_data slot fills a table, and its
// matching slot fetches the columns and checks ParseDataPath, DisplayDataPath, SameDataPath,
// ConnectionAddress, LooksLikeAddress, TakePasswordOut, WithPassword or CarriesPassword. Folders
// come back cleaned, and server addresses come back in a stored form with any password moved to
// its own field; many rows only check that a password never reaches an error, a stored path or a
// shown path. Q_DECLARE_METATYPE lets DataPathKind be a test column, and
// connectionAddressAddsTheKeptPassword changes process-wide password state, which it resets before
// it ends.
Q_DECLARE_METATYPE(replikat::DataPathKind)

class TestDataPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void errorsNeverRepeatThePassword_data();
    void errorsNeverRepeatThePassword();
    void display_data();
    void display();
    void same_data();
    void same();
    void connectionAddressAddsTheKeptPassword();
    void looksLikeAddress_data();
    void looksLikeAddress();
    void takePasswordOut_data();
    void takePasswordOut();
    void carriesPassword_data();
    void carriesPassword();
};

// Each row gives the typed text, the expected kind, the stored path, the password taken out, the
// first host and the decoded database; an empty string means none is expected.
void TestDataPath::parse_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DataPathKind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");

    const auto folder = DataPathKind::Folder;
    const auto server = DataPathKind::Server;
    // Folder rows fill only the path: a trailing slash is dropped and no password, host or
    // database is set.
    QTest::newRow("folder") << "/srv/companies/acme/" << folder << "/srv/companies/acme"
                            << ""
                            << ""
                            << "";
    // Surrounding spaces are trimmed and the '..' is resolved, so ' /srv/x/../acme ' is stored as
    // /srv/acme.
    QTest::newRow("folder with dots") << " /srv/x/../acme " << folder << "/srv/acme"
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("host and database")
        << "postgresql://db.example.com/acme" << server << "postgresql://db.example.com/acme"
        << ""
        << "db.example.com"
        << "acme";
    QTest::newRow("short scheme, port, case") << "Postgres://DB.Example.com:5433/Acme" << server
                                              << "postgresql://db.example.com:5433/Acme"
                                              << ""
                                              << "db.example.com"
                                              << "Acme";
    QTest::newRow("user kept") << "postgresql://clerk@db/acme" << server
                               << "postgresql://clerk@db/acme"
                               << ""
                               << "db"
                               << "acme";
    // Only ':s3cret' leaves the path; the user and the written port 5432 stay.
    QTest::newRow("password stripped")
        << "postgresql://clerk:s3cret@db:5432/acme" << server << "postgresql://clerk@db:5432/acme"
        << "s3cret"
        << "db"
        << "acme";
    // The password is percent-decoded into the password field, so p%40ss%2Fw comes back as p@ss/w,
    // and the stored path keeps no trace of it.
    QTest::newRow("encoded password with @")
        << "postgresql://clerk:p%40ss%2Fw@db/acme" << server << "postgresql://clerk@db/acme"
        << "p@ss/w"
        << "db"
        << "acme";
    // A password option is cut from between other options, and the remaining options keep their
    // order.
    QTest::newRow("password as option")
        << "postgresql://db/acme?sslmode=require&password=s3cret&connect_timeout=5" << server
        << "postgresql://db/acme?sslmode=require&connect_timeout=5"
        << "s3cret"
        << "db"
        << "acme";
    // With an empty authority, the host option supplies the host, here a socket folder.
    QTest::newRow("local socket by option")
        << "postgresql:///acme?host=/var/run/postgresql" << server
        << "postgresql:///acme?host=/var/run/postgresql"
        << ""
        << "/var/run/postgresql"
        << "acme";
    // With no host anywhere, host stays empty and the parse still succeeds.
    QTest::newRow("local server") << "postgresql:///acme" << server << "postgresql:///acme"
                                  << ""
                                  << ""
                                  << "acme";
    // An IPv6 host keeps its brackets in host.
    QTest::newRow("ipv6") << "postgresql://[::1]:5432/acme" << server
                          << "postgresql://[::1]:5432/acme"
                          << ""
                          << "[::1]"
                          << "acme";
    // With a comma-separated host list, host holds only the first entry, and the stored path keeps
    // the whole list.
    QTest::newRow("two hosts") << "postgresql://a:5432,b:5433/acme" << server
                               << "postgresql://a:5432,b:5433/acme"
                               << ""
                               << "a"
                               << "acme";
    // The database field is decoded to 'acme ltd', while the stored path keeps the escaped
    // acme%20ltd.
    QTest::newRow("encoded database")
        << "postgresql://db/acme%20ltd" << server << "postgresql://db/acme%20ltd"
        << ""
        << "db"
        << "acme ltd";
}

void TestDataPath::parse() {
    QFETCH(QString, typed);
    QFETCH(DataPathKind, kind);
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, database);
    const DataPath parsed = ParseDataPath(typed);
    // QVERIFY2 prints the parser's error, so a refused row shows why it failed.
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.path, path);
    QCOMPARE(parsed.password, password);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.database, database);
    // The stored form reads back as itself.
    QCOMPARE(ParseDataPath(parsed.path).path, parsed.path);
    // Parsing the stored form must find no password, which shows the first parse removed every
    // trace of it.
    QVERIFY(ParseDataPath(parsed.path).password.isEmpty());
}

// Each row pairs a refused text with a fragment its error must contain, so the error text may say
// more around the fragment.
void TestDataPath::refused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "  "
                           << "Please enter the data path of a company.";
    QTest::newRow("other scheme") << "mysql://db/acme"
                                  << "scheme \"mysql\"";
    QTest::newRow("http") << "https://example.com/acme"
                          << "scheme \"https\"";
    QTest::newRow("no database") << "postgresql://db"
                                 << "names no database";
    QTest::newRow("no database, slash") << "postgresql://db/"
                                        << "names no database";
    QTest::newRow("nested path") << "postgresql://db/a/b"
                                 << "database name";
    // A port must be a number from 1 to 65535: non-digits, 0, 65536 and an empty port are refused,
    // and each error quotes the port text as written.
    QTest::newRow("port not a number") << "postgresql://db:54x2/acme"
                                       << "port \"54x2\"";
    QTest::newRow("port zero") << "postgresql://db:0/acme"
                               << "port \"0\"";
    QTest::newRow("port too big") << "postgresql://db:65536/acme"
                                  << "port \"65536\"";
    QTest::newRow("empty port") << "postgresql://db:/acme"
                                << "port \"\"";
    // A port with nothing before it is reported as a missing host.
    QTest::newRow("port without host") << "postgresql://:5432/acme"
                                       << "no host";
    QTest::newRow("open bracket") << "postgresql://[::1/acme"
                                  << "\"[\"";
    QTest::newRow("space inside") << "postgresql://db/ac me"
                                  << "spaces";
    // A percent escape that is not two hex digits makes the database name invalid.
    QTest::newRow("bad escape") << "postgresql://db/acme%zz"
                                << "database name";
    QTest::newRow("option without value") << "postgresql://db/acme?sslmode"
                                          << "name=value";
    QTest::newRow("empty host in list") << "postgresql://a,,b/acme"
                                        << "empty host";
    // A password may be given only once, counting the user part and the options together, even
    // when the second value is empty.
    QTest::newRow("password twice") << "postgresql://db/acme?password=a&password="
                                    << "more than once";
    QTest::newRow("password in user part and option") << "postgresql://u:a@db/acme?password=b"
                                                      << "more than once";
}

void TestDataPath::refused() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const DataPath parsed = ParseDataPath(typed);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error.contains(message), qPrintable(parsed.error));
}

// Every row carries the same marker password and fails at a different step, from the scheme check
// to decoding the password itself.
void TestDataPath::errorsNeverRepeatThePassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("bad port") << "postgresql://u:Hidden99@db:99999/acme";
    QTest::newRow("bad database") << "postgresql://u:Hidden99@db/a/b";
    QTest::newRow("other scheme") << "mysql://u:Hidden99@db/acme";
    QTest::newRow("bad option") << "postgresql://db/acme?password=Hidden99&x";
    // Here the password's own escape is the part that fails, and its text must still stay out of
    // the error.
    QTest::newRow("bad password escape") << "postgresql://u:Hidden99%q@db/acme";
}

void TestDataPath::errorsNeverRepeatThePassword() {
    QFETCH(QString, typed);
    const DataPath parsed = ParseDataPath(typed);
    QVERIFY(!parsed.ok());
    // The marker is looked for in the error, in whatever path the failed parse left behind, and in
    // the shown form of the raw text.
    QVERIFY(!parsed.error.contains(QLatin1String("Hidden99")));
    QVERIFY(!parsed.path.contains(QLatin1String("Hidden99")));
    QVERIFY(!DisplayDataPath(typed).contains(QLatin1String("Hidden99")));
}

// Folders are shown with the platform's separators and addresses without their password; an
// address that fails to parse is shown only as its scheme and '://...'.
void TestDataPath::display_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("folder") << "/srv/acme" << QDir::toNativeSeparators("/srv/acme");
    QTest::newRow("address") << "postgresql://db:5432/acme"
                             << "postgresql://db:5432/acme";
    QTest::newRow("address with password") << "postgresql://clerk:s3cret@db/acme"
                                           << "postgresql://clerk@db/acme";
    QTest::newRow("malformed address") << "postgresql://clerk:s3cret@db:x/acme"
                                       << "postgresql://...";
}

void TestDataPath::display() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(DisplayDataPath(path), shown);
}

// Texts are compared in parsed form, so a trailing slash, host case, a password and the postgres
// spelling make no difference, while the database, the port or the kind do.
void TestDataPath::same_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("folder, trailing slash") << "/srv/acme/"
                                            << "/srv/acme" << true;
    QTest::newRow("different folders") << "/srv/acme"
                                       << "/srv/beta" << false;
    QTest::newRow("address, host case and password") << "postgresql://clerk:x@DB/acme"
                                                     << "postgres://clerk@db/acme" << true;
    QTest::newRow("other database") << "postgresql://db/acme"
                                    << "postgresql://db/beta" << false;
    QTest::newRow("other port") << "postgresql://db:5433/acme"
                                << "postgresql://db/acme" << false;
    QTest::newRow("folder and address") << "/acme"
                                        << "postgresql://db/acme" << false;
    // Two identical texts that fail to parse are reported as different, so an invalid path matches
    // nothing, not even itself.
    QTest::newRow("malformed never the same") << "postgresql://db"
                                              << "postgresql://db" << false;
}

void TestDataPath::same() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Both argument orders are checked, so the comparison must not depend on which path comes
    // first.
    QCOMPARE(SameDataPath(a, b), same);
    QCOMPARE(SameDataPath(b, a), same);
}

// ConnectionAddress adds connect_timeout with kConnectTimeoutSeconds unless the address sets it,
// then a password from the address, the run's remembered one or the source, in that order.
void TestDataPath::connectionAddressAddsTheKeptPassword() {
    const QString address = QStringLiteral("postgresql://clerk@db/acme");
    const QString timeout = QStringLiteral("?connect_timeout=%1").arg(kConnectTimeoutSeconds);
    QCOMPARE(ConnectionAddress(ParseDataPath(address)), address + timeout);
    // An address with its own connect_timeout=3 keeps that value and gets no second one.
    QCOMPARE(ConnectionAddress(ParseDataPath(address + "?connect_timeout=3")),
             address + "?connect_timeout=3");

    // asked and askedFor record each call to the password source, to show how often it is asked
    // and for which address.
    int asked = 0;
    QString askedFor;
    // The source answers with a space, '&' and '=', so the option must be escaped: 'from store&='
    // is appended as from%20store%26%3D.
    SetServerPasswordSource([&](const QString& a) {
        ++asked;
        askedFor = a;
        return QStringLiteral("from store&=");
    });
    QCOMPARE(ConnectionAddress(ParseDataPath(address)),
             address + timeout + QStringLiteral("&password=from%20store%26%3D"));
    // The source is asked with the stored address, which holds the user but no password.
    QCOMPARE(askedFor, address);
    QCOMPARE(ConnectionAddress(ParseDataPath(address)),
             address + timeout + QStringLiteral("&password=from%20store%26%3D"));
    // The second call gives the same text while asked stays 1, so the source's first answer is
    // kept for the address.
    QCOMPARE(asked, 1);

    // A password remembered for this run comes before the store; one in the address first.
    RememberServerPassword(address, QStringLiteral("run"));
    QCOMPARE(ConnectionAddress(ParseDataPath(address)),
             address + timeout + QStringLiteral("&password=run"));
    // A password typed into the address wins over the remembered one, and the timeout goes after
    // sslmode but before the password.
    QCOMPARE(ConnectionAddress(ParseDataPath("postgresql://clerk:typed@db/acme?sslmode=require")),
             QStringLiteral("postgresql://clerk@db/acme?sslmode=require&connect_timeout=%1"
                            "&password=typed")
                 .arg(kConnectTimeoutSeconds));
    // An empty remembered password and an empty source return the state to the start; the next
    // check then gets only the timeout, so the source's earlier answer is no longer used.
    RememberServerPassword(address, QString());
    SetServerPasswordSource({});
    QCOMPARE(ConnectionAddress(ParseDataPath(address)), address + timeout);

    // Folders pass unchanged.
    QCOMPARE(ConnectionAddress(ParseDataPath("/srv/acme")), QStringLiteral("/srv/acme"));
}

void TestDataPath::looksLikeAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::newRow("postgresql") << "postgresql://db/acme" << true;
    QTest::newRow("any scheme") << "ftp://x" << true;
    QTest::newRow("drive letter") << "C://companies/acme" << false;
    QTest::newRow("folder") << "/srv/acme" << false;
    QTest::newRow("relative with colon") << "acme:2024" << false;
}

void TestDataPath::looksLikeAddress() {
    QFETCH(QString, text);
    QFETCH(bool, address);
    QCOMPARE(LooksLikeAddress(text), address);
}

// What the data path window does with each key typed: a password leaves the address as soon
// as it can be told from the rest, and the address goes on as typed.
void TestDataPath::takePasswordOut_data() {
    // rest is what stays in the typed field and password what was removed; an empty password means
    // nothing could be taken yet.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("password");
    // Without an @, anna:sec could still be a host and port, so nothing is taken; once the @ is
    // typed, the password part is known and removed.
    QTest::newRow("still typing") << "postgresql://anna:sec"
                                  << "postgresql://anna:sec"
                                  << "";
    QTest::newRow("at its @") << "postgresql://anna:secret@"
                              << "postgresql://anna@"
                              << "secret";
    QTest::newRow("whole") << "postgresql://anna:s%40c@db:5433/acme"
                           << "postgresql://anna@db:5433/acme"
                           << "s@c";
    // db:5433 with no @ is a host and port, so nothing is taken.
    QTest::newRow("host and port, no user") << "postgresql://db:5433/acme"
                                            << "postgresql://db:5433/acme"
                                            << "";
    // An @ after the slash belongs to the database and takes nothing out.
    QTest::newRow("@ in the database part") << "postgresql://db/a@b"
                                            << "postgresql://db/a@b"
                                            << "";
    QTest::newRow("option, more follow") << "postgres://db/acme?password=pw&sslmode=require"
                                         << "postgres://db/acme?sslmode=require"
                                         << "pw";
    QTest::newRow("option last") << "postgresql://db/acme?sslmode=require&password=pw"
                                 << "postgresql://db/acme?sslmode=require"
                                 << "pw";
    QTest::newRow("option alone") << "postgresql://db/acme?password=pw"
                                  << "postgresql://db/acme"
                                  << "pw";
    // An empty password= option stays in place until a value follows it.
    QTest::newRow("option being typed") << "postgresql://db/acme?password="
                                        << "postgresql://db/acme?password="
                                        << "";
    // Text without a scheme is a folder and is never changed.
    QTest::newRow("folder") << "/srv/anna:pw@x"
                            << "/srv/anna:pw@x"
                            << "";
}

void TestDataPath::takePasswordOut() {
    QFETCH(QString, typed);
    QFETCH(QString, rest);
    QFETCH(QString, password);
    QString taken;
    QCOMPARE(TakePasswordOut(typed, &taken), rest);
    QCOMPARE(taken, password);
    // What is taken out goes back in as an option the parser reads.
    if (!password.isEmpty() && ParseDataPath(rest + QStringLiteral("x")).ok()) {
        const DataPath back = ParseDataPath(WithPassword(rest, taken));
        QCOMPARE(back.password, password);
    }
}

// Whether a text names a password decides whether it may come from a command line: no
// spelling, place or malformation of the address may hide one.
void TestDataPath::carriesPassword_data() {
    // true means the text names a password in any form: empty, with its key in upper case or
    // escaped, or inside an address that fails to parse.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("carries");
    // A folder never carries a password, even with password= in its text.
    QTest::newRow("folder") << "/srv/acme:password=x" << false;
    QTest::newRow("plain address") << "postgresql://db/acme?sslmode=require" << false;
    QTest::newRow("user only") << "postgresql://clerk@db/acme" << false;
    QTest::newRow("user and password") << "postgresql://clerk:s3cret@db/acme" << true;
    QTest::newRow("empty password in user part") << "postgresql://clerk:@db/acme" << true;
    QTest::newRow("option") << "postgresql://db/acme?password=s3cret" << true;
    QTest::newRow("option after another") << "postgresql://db/acme?a=b&password=s3cret" << true;
    QTest::newRow("empty option") << "postgresql://db/acme?password=" << true;
    // The parser refuses two password options, yet CarriesPassword must still report one.
    QTest::newRow("second, empty option hides the first")
        << "postgresql://db/acme?password=s3cret&password=" << true;
    QTest::newRow("encoded key") << "postgresql://db/acme?pass%77ord=s3cret" << true;
    QTest::newRow("upper case key") << "postgresql://db/acme?PASSWORD=s3cret" << true;
    QTest::newRow("malformed host") << "postgresql://[::1/co1?password=s3cret" << true;
    QTest::newRow("malformed port") << "postgresql://u:s3cret@db:x/acme" << true;
    // A slash inside u:s3/cret still counts as a password in the user part.
    QTest::newRow("slash in the password") << "postgresql://u:s3/cret@db/acme" << true;
    // A password counts under any scheme, though the parser refuses this one.
    QTest::newRow("other scheme") << "mysql://u:s3cret@db/acme" << true;
}

void TestDataPath::carriesPassword() {
    QFETCH(QString, typed);
    QFETCH(bool, carries);
    QCOMPARE(CarriesPassword(typed), carries);
    const DataPath parsed = ParseDataPath(typed);
    // Whatever CarriesPassword answers, s3cret must not appear in the parsed path, the error or
    // the shown form.
    QVERIFY(!parsed.path.contains(QLatin1String("s3cret")));
    QVERIFY(!parsed.error.contains(QLatin1String("s3cret")));
    QVERIFY(!DisplayDataPath(typed).contains(QLatin1String("s3cret")));
}
// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDataPath)
#include "test_datapath.moc"
