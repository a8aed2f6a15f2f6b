// The Debian package as a user gets it: made by CPack from this build, unpacked into a
// temporary root, and its programs run from there on a fresh home folder.
#include "stockdata/companystore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

namespace {

// Application id that names the desktop entry, the metainfo file and every icon file.
const char* const kAppId = "org.replikat.Replikat";

// exitCode stays -1 when the program did not start, ran past its timeout or crashed.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// SHA-256 of the whole file, or an empty array if it cannot be opened, so a caller can tell an
// unreadable file from a real hash.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// initTestCase builds and unpacks the package once; every later test reads files under root_ or
// runs the unpacked programs with env_, so none of them can run on its own without it.
class TestPackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nameAndFields_data();
    void nameAndFields();
    void dependenciesAreComputed_data();
    void dependenciesAreComputed();
    void filesInPlace_data();
    void filesInPlace();
    void installedVersion();
    void adminMakesDemoCompany();
    void screenshotOfMadeCompany();
    void bundledCompanyOpensAsUsersCopy();
    void desktopEntryValid();
    void metainfoValid();
    void iconSizes_data();
    void iconSizes();
    void manualPages_data();
    void manualPages();
    void documentation();
    void lintianFindsNoErrors();

private:
    // Runs with env_, by default giving the program two minutes.
    Run run(const QString& program, const QStringList& args, int timeoutMs = 120000);
    // Maps a path inside the package, such as "usr/bin/replikat", to where it was unpacked.
    QString installed(const QString& path) const { return root_.filePath(path); }
    // One control field of the built package, as printed by dpkg-deb --field.
    QString field(const QString& name);

    QTemporaryDir work_;
    QDir root_;
    // Full path of the built .deb file.
    QString deb_;
    // Expected package version, taken from REPLIKAT_PACKAGE_VERSION.
    QString version_;
    // The fresh-user environment every program is run with.
    QProcessEnvironment env_;
};

Run TestPackage::run(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, args);
    Run r;
    // On failure to start or to finish in time the process is killed and waited for, so none
    // outlives the test, and the error names the program.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = program.toUtf8() + " did not start or end";
        return r;
    }
    // A crash counts as -1 rather than whatever exit code Qt reports for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString TestPackage::field(const QString& name) {
    const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb_, name});
    // Empty on any failure, so a comparison with an expected value fails rather than matching
    // stale output.
    return r.exitCode == 0 ? QString::fromUtf8(r.out).trimmed() : QString();
}

// Sets things up in a fixed order: read the settings ctest passes, build a fresh-user environment,
// run CPack into work_/out, then unpack the .deb into work_/root. Any failure stops the whole test
// case.
void TestPackage::initTestCase() {
    QVERIFY(work_.isValid());
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    version_ = system.value(QStringLiteral("REPLIKAT_PACKAGE_VERSION"));
    const QString cpack = system.value(QStringLiteral("REPLIKAT_CPACK"));
    const QString config = system.value(QStringLiteral("REPLIKAT_CPACK_CONFIG"));
    QVERIFY2(!version_.isEmpty() && !cpack.isEmpty() && !config.isEmpty(),
             "run by ctest, which sets REPLIKAT_CPACK, REPLIKAT_CPACK_CONFIG and the version");

    // A fresh user: own home, settings and data folders, no display.
    env_ = system;
    // Home, config, data and cache folders all live under the temporary folder, so programs never
    // read or write the real user's files.
    for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.cache"})
        QVERIFY(QDir().mkpath(work_.filePath(QLatin1String(folder))));
    env_.insert(QStringLiteral("HOME"), work_.filePath(QStringLiteral("home")));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), work_.filePath(QStringLiteral("home/.config")));
    env_.insert(QStringLiteral("XDG_DATA_HOME"),
                work_.filePath(QStringLiteral("home/.local/share")));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), work_.filePath(QStringLiteral("home/.cache")));
    // The offscreen platform lets GUI programs run and draw without a display; dropping the
    // session bus address keeps them off the desktop's D-Bus session.
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    const QString out = work_.filePath(QStringLiteral("out"));
    // Building the package may take up to eight minutes.
    const Run made = run(cpack,
                         {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                          config, QStringLiteral("-B"), out},
                         480000);
    QVERIFY2(made.exitCode == 0,
             QByteArray(made.out.right(3000) + made.err.right(3000)).constData());
    // The file name CPack is expected to give: "replikat_", the version, then "_amd64.deb".
    deb_ = QDir(out).filePath(QStringLiteral("replikat_%1_amd64.deb").arg(version_));
    QVERIFY2(QFileInfo::exists(deb_), qPrintable(QStringLiteral("no ") + deb_));

    root_.setPath(work_.filePath(QStringLiteral("root")));
    const Run unpacked =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_.path()});
    QVERIFY2(unpacked.exitCode == 0, unpacked.err.constData());
}

void TestPackage::nameAndFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Package") << "Package"
                             << "replikat";
    QTest::newRow("Architecture") << "Architecture"
                                  << "amd64";
    QTest::newRow("Section") << "Section"
                             << "misc";
}

// Each row also checks that the Version field is the expected version.
void TestPackage::nameAndFields() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(field(name), expected);
    QCOMPARE(field(QStringLiteral("Version")), version_);
}

void TestPackage::dependenciesAreComputed_data() {
    QTest::addColumn<QString>("library");
    for (const char* package :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6printsupport6", "libqt6network6",
          "libsqlite3-0", "libsodium23", "libqt6keychain1", "libstdc++6", "libc6"})
        QTest::newRow(package) << package;
}

void TestPackage::dependenciesAreComputed() {
    QFETCH(QString, library);
    const QString depends = field(QStringLiteral("Depends"));
    // Each with a version taken from the library's symbols, as dpkg-shlibdeps writes them.
    const QRegularExpression entry(QStringLiteral("(^|, )%1( \\(>= [^)]+\\))?(,|$| \\|)")
                                       .arg(QRegularExpression::escape(library)));
    QVERIFY2(entry.match(depends).hasMatch(), qPrintable(depends));
}

void TestPackage::filesInPlace_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "usr/bin/replikat" << true;
    QTest::newRow("admin command") << "usr/bin/replikat-company" << true;
    QTest::newRow("help") << "usr/share/replikat/Help.rtf" << false;
    QTest::newRow("eula") << "usr/share/replikat/Eula.rtf" << false;
    QTest::newRow("demo") << "usr/share/replikat/companies/demo/company.sqlite" << false;
    QTest::newRow("practice") << "usr/share/replikat/companies/practice/company.sqlite" << false;
    QTest::newRow("desktop entry")
        << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId) << false;
    QTest::newRow("metainfo") << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId)
                              << false;
    QTest::newRow("scalable icon")
        << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId) << false;
    QTest::newRow("man replikat") << "usr/share/man/man1/replikat.1.gz" << false;
    QTest::newRow("man replikat-company") << "usr/share/man/man1/replikat-company.1.gz" << false;
    QTest::newRow("readme") << "usr/share/doc/replikat/README.md" << false;
    QTest::newRow("copyright") << "usr/share/doc/replikat/copyright" << false;
    QTest::newRow("changelog") << "usr/share/doc/replikat/changelog.gz" << false;
}

// Each installed file must be a regular file with the expected executable bit.
void TestPackage::filesInPlace() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    QCOMPARE(info.isExecutable(), executable);
    // Anyone may read what is installed; nobody but root may change it.
    QVERIFY(info.permissions().testFlag(QFileDevice::ReadOther));
    QVERIFY(!info.permissions().testFlag(QFileDevice::WriteGroup));
    QVERIFY(!info.permissions().testFlag(QFileDevice::WriteOther));
}

void TestPackage::installedVersion() {
    const Run r = run(installed(QStringLiteral("usr/bin/replikat")), {QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    // The whole of standard output, trimmed, must be "Replikat " followed by the version.
    QCOMPARE(QString::fromUtf8(r.out).trimmed(), QStringLiteral("Replikat ") + version_);
}

// The installed admin command must make a folder that IsCompanyFolder accepts.
void TestPackage::adminMakesDemoCompany() {
    const QString company = work_.filePath(QStringLiteral("made/demo"));
    const Run r = run(installed(QStringLiteral("usr/bin/replikat-company")),
                      {QStringLiteral("demo"), company});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(IsCompanyFolder(company));
}

// Makes a demo company with the installed admin command, then has the installed program open it
// and save a screenshot, which must load, be at least 400×300 and show more than five colours
// along its middle row.
void TestPackage::screenshotOfMadeCompany() {
    const QString company = work_.filePath(QStringLiteral("made/shot"));
    QCOMPARE(run(installed(QStringLiteral("usr/bin/replikat-company")),
                 {QStringLiteral("demo"), company})
                 .exitCode,
             0);
    const QString png = work_.filePath(QStringLiteral("main.png"));
    const Run r = run(installed(QStringLiteral("usr/bin/replikat")),
                      {QStringLiteral("--company"), company, QStringLiteral("--screenshot"), png});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QImage image(png);
    QVERIFY(!image.isNull());
    QVERIFY2(image.width() >= 400 && image.height() >= 300,
             qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    // A drawn window, not a blank picture: many colours along its middle.
    QSet<QRgb> colours;
    for (int x = 0; x < image.width(); ++x)
        colours.insert(image.pixel(x, image.height() / 2));
    QVERIFY2(colours.size() > 5, qPrintable(QString::number(colours.size())));
}

// Opening the bundled, read-only demo company must make the user's own copy under XDG_DATA_HOME,
// name that copy on standard error and leave the bundled database byte for byte the same, checked
// by hash.
void TestPackage::bundledCompanyOpensAsUsersCopy() {
    const QString bundled = installed(QStringLiteral("usr/share/replikat/companies/demo"));
    const QByteArray before = fileHash(bundled + QStringLiteral("/company.sqlite"));
    QVERIFY(!before.isEmpty());
    const QString copy =
        work_.filePath(QStringLiteral("home/.local/share/Replikat/companies/demo"));

    const QString png = work_.filePath(QStringLiteral("bundled.png"));
    const Run first =
        run(installed(QStringLiteral("usr/bin/replikat")),
            {QStringLiteral("--company"), bundled, QStringLiteral("--screenshot"), png});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QVERIFY(IsCompanyFolder(copy));
    QVERIFY2(first.err.contains(QDir::toNativeSeparators(copy).toUtf8()), first.err.constData());
    QVERIFY(!QImage(png).isNull());
    QCOMPARE(fileHash(bundled + QStringLiteral("/company.sqlite")), before);

    // Once made, the copy is opened without a word.
    const Run second =
        run(installed(QStringLiteral("usr/bin/replikat")),
            {QStringLiteral("--company"), bundled, QStringLiteral("--screenshot"), png});
    QVERIFY2(second.exitCode == 0, second.err.constData());
    QVERIFY2(!second.err.contains("copy"), second.err.constData());
}

// The validator must exit with 0 and print nothing. The Exec and Icon checks include the newline
// on each side, so they match whole lines only.
void TestPackage::desktopEntryValid() {
    const QString entry =
        installed(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId));
    const Run r = run(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(r.exitCode == 0 && r.out.trimmed().isEmpty(), QByteArray(r.out + r.err).constData());
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("\nExec=replikat\n"));
    QVERIFY(text.contains(QByteArray(QByteArray("\nIcon=") + kAppId + '\n')));
}

void TestPackage::metainfoValid() {
    const QString metainfo =
        installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
    // --no-net keeps validation from reaching the network.
    const Run r = run(QStringLiteral("appstreamcli"),
                      {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(r.exitCode == 0, QByteArray(r.out + r.err).constData());
    QFile f(metainfo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(QStringLiteral("<screenshot type=\"default\">")));
    QVERIFY(text.contains(QStringLiteral("/screenshots/main.png</image>")));
    // The newest release named there is this version.
    const QRegularExpressionMatch release =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(text);
    QVERIFY(release.hasMatch());
    QCOMPARE(release.captured(1), version_);
}

void TestPackage::iconSizes_data() {
    QTest::addColumn<int>("size");
    // Rows are named by size, e.g. "16x16".
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

// Each hicolor PNG must load, be exactly size × size and have an alpha channel.
void TestPackage::iconSizes() {
    QFETCH(int, size);
    const QImage icon(installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png")
                                    .arg(size)
                                    .arg(QLatin1String(kAppId))));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
}

void TestPackage::manualPages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("mentions");
    // Mentions are matched in the roff source, where a dash is written \- (hence "\\-" in C++), so
    // "\\-\\-company" is the --company option.
    QTest::newRow("replikat") << "replikat" << QStringList{".TH REPLIKAT \"1\"",   "\\-\\-company",
                                                           "\\-\\-screenshot",     "\\-\\-version",
                                                           "Replikat.ini",         "EXAMPLES",
                                                           "replikat\\-company(1)"};
    QTest::newRow("replikat-company") << "replikat-company"
                                      << QStringList{".TH REPLIKAT-COMPANY \"1\"",
                                                     "create",
                                                     "add\\-user",
                                                     "import",
                                                     "export",
                                                     "show",
                                                     "demo",
                                                     "generate",
                                                     "Exit status"};
}

void TestPackage::manualPages() {
    QFETCH(QString, page);
    QFETCH(QStringList, mentions);
    // gzip -dc writes the decompressed page to standard output without touching the installed
    // file.
    const Run r = run(
        QStringLiteral("gzip"),
        {QStringLiteral("-dc"), installed(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(page))});
    QCOMPARE(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.out);
    for (const QString& mention : mentions)
        QVERIFY2(text.contains(mention), qPrintable(mention));
    // Made from the programs in the build tree, but naming none of its paths.
    QVERIFY(!text.contains(QStringLiteral("/bin/")));
}

// The copyright file is machine-readable, the changelog names this version, the README is the
// one the manual pages point to.
void TestPackage::documentation() {
    QFile copyright(installed(QStringLiteral("usr/share/doc/replikat/copyright")));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(text.contains("\nFiles: *\n"));
    QVERIFY(text.contains("\nLicense: "));

    const Run changelog = run(
        QStringLiteral("gzip"),
        {QStringLiteral("-dc"), installed(QStringLiteral("usr/share/doc/replikat/changelog.gz"))});
    QCOMPARE(changelog.exitCode, 0);
    // The changelog must start with "replikat (<version>) " and contain a " -- " trailer line.
    QVERIFY2(changelog.out.startsWith(QByteArray("replikat (" + version_.toUtf8() + ") ")),
             changelog.out.left(200).constData());
    QVERIFY(changelog.out.contains("\n -- "));

    const Run help =
        run(installed(QStringLiteral("usr/bin/replikat-company")), {QStringLiteral("--help")});
    // The admin command's --help must point to the installed README.
    QVERIFY(help.out.contains("/usr/share/doc/replikat/README.md"));
}

// No errors from lintian; its warnings are printed for the record.
void TestPackage::lintianFindsNoErrors() {
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (scripts/install-deps.sh --package)");
    const Run r =
        run(QStringLiteral("lintian"), {QStringLiteral("--no-tag-display-limit"), deb_}, 300000);
    // Only requires that lintian ran to an end; the "E: " lines, not its exit code, decide the
    // result.
    QVERIFY2(r.exitCode >= 0, r.err.constData());
    QStringList errors;
    const QList<QByteArray> lines = r.out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("E: "))
            errors << QString::fromUtf8(line);
        else if (!line.trimmed().isEmpty())
            qInfo("%s", line.constData());
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
