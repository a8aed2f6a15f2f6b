// Every example block (```sh) of the README's admin section, run as a reader would run it:
// in a fresh home whose ~/companies/demo is a new demo company, each command on its own, a
// password question answered with Enter (the demo's MANAGER has an empty password). A ```csv
// block is the file the examples after it name, copies.csv.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One fenced block: language is what follows the opening backticks, text holds the inner lines
// each with its newline, and line is the 1-based README line of the opening fence, used to name
// the row.
struct Block {
    QString language;
    QString text;
    int line = 0;
};

// The fenced blocks between the admin section's heading and the next top-level section.
QVector<Block> adminBlocks(const QString& readme) {
    const int start = readme.indexOf(QStringLiteral("### The admin command"));
    // Searching from start keeps an earlier level-two heading from ending the section; a "###"
    // line does not match "\n## ".
    int end = readme.indexOf(QStringLiteral("\n## "), start);
    if (start < 0)
        return {};
    if (end < 0)
        end = static_cast<int>(readme.size());
    QVector<Block> blocks;
    const QStringList lines = readme.left(end).split(QLatin1Char('\n'));
    // Newlines before the heading give its 0-based index in lines, so fence numbers stay those of
    // the whole README.
    const int firstLine = static_cast<int>(readme.left(start).count(QLatin1Char('\n')));
    Block current;
    bool inside = false;
    for (int i = firstLine; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Each fence line toggles between open and closed; a block still open at the section end
        // is never appended.
        if (line.startsWith(QLatin1String("```"))) {
            if (inside) {
                blocks.append(current);
                inside = false;
            } else {
                current = Block{line.mid(3).trimmed(), QString(), i + 1};
                inside = true;
            }
            continue;
        }
        if (inside)
            current.text += line + QLatin1Char('\n');
    }
    return blocks;
}

} // namespace

class TestReadmeExamples : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void adminExamples_data();
    void adminExamples();
};

void TestReadmeExamples::adminExamples_data() {
    QFile file(QStringLiteral(REPLIKAT_README));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QVector<Block> blocks = adminBlocks(QString::fromUtf8(file.readAll()));
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("csv");
    QString csv;
    int examples = 0;
    for (const Block& block : blocks) {
        // A csv block is the file for every later sh block until the next csv block; earlier sh
        // blocks get an empty string and no copies.csv.
        if (block.language == QLatin1String("csv"))
            csv = block.text;
        if (block.language != QLatin1String("sh"))
            continue;
        ++examples;
        QTest::addRow("README line %d", block.line) << block.text << csv;
    }
    QVERIFY2(examples > 0, "the admin section has no example blocks");
}

void TestReadmeExamples::adminExamples() {
    QFETCH(QString, commands);
    QFETCH(QString, csv);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString bin = QCoreApplication::applicationDirPath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME at the temporary directory bash expands ~ there, and tools built beside this test
    // binary come first on PATH.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    if (!csv.isEmpty()) {
        QFile f(home.filePath(QStringLiteral("copies.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    const auto runLine = [&](const QString& line) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});
        // One newline on stdin answers a single password question with Enter; closing the channel
        // gives any further read end of file.
        p.write("\n");
        p.closeWriteChannel();
        const bool ended = p.waitForFinished(120000);
        const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
        QVERIFY2(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(line + QStringLiteral("\n") + QString::fromUtf8(said)));
    };
    // The demo company is made first unless the block's own commands make it.
    if (!commands.contains(QLatin1String("replikat-company demo ~/companies/demo")))
        runLine(QStringLiteral("replikat-company demo ~/companies/demo"));
    const QStringList lines = commands.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString command = line.trimmed();
        // Each remaining line runs in its own bash -c from the home directory, so a cd or a
        // variable set on one line does not reach the next.
        if (command.isEmpty() || command.startsWith(QLatin1Char('#')))
            continue;
        runLine(command);
        // QVERIFY2 inside the lambda returns only from the lambda, so the failure is checked here
        // after each command; its message joins the command with its stdout and stderr.
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_GUILESS_MAIN(TestReadmeExamples)
#include "test_readmeexamples.moc"
