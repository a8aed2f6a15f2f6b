// Commands that move stock records in and out of a company.
#include "commands.h"
#include "stockdata/companybuilder.h"

#include <QFile>

#include <cstdio>

namespace replikat::admin {

namespace {

// Backslashes are doubled first, so the backslashes the CR and LF escapes add are not doubled
// again. a\b followed by a line break and c prints as a\\b\nc.
QString escapeValue(QString value) {
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("\r"), QLatin1String("\\r"));
    value.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return value;
}

} // namespace

int runImport(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("import"), 2, 2, &a);
        status != kGoOn)
        return status;
    QString error;
    int imported = 0;
    // imported is the count ImportCsv reports. 1 prints "record"; any other count prints
    // "records".
    if (!ImportCsv(a.positional[0], a.positional[1], &error, &imported))
        return failed(error);
    return done(QStringLiteral("Imported %1 stock record%2 into %3")
                    .arg(imported)
                    .arg(imported == 1 ? QString() : QStringLiteral("s"))
                    .arg(a.positional[0]));
}

int runExport(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("export"), 1, 2, &a);
        status != kGoOn)
        return status;
    QString error;
    // With a FILE argument, ExportCsv writes the file itself. Without one, the records go to
    // standard output.
    if (a.positional.size() == 2) {
        if (!ExportCsv(a.positional[0], a.positional[1], &error))
            return failed(error);
        return done(QStringLiteral("Exported the stock records of %1 to %2")
                        .arg(a.positional[0], a.positional[1]));
    }
    // This QFile is opened on the C stdout stream, so ExportCsv can write to it like any file. The
    // flush below makes a failed write show here.
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return failed(
            QStringLiteral("standard output cannot be written (%1)").arg(out.errorString()));
    if (!ExportCsv(a.positional[0], out, &error))
        return failed(error);
    if (!out.flush())
        return failed(
            QStringLiteral("writing to standard output failed (%1)").arg(out.errorString()));
    return kOk;
}

int runShow(const QStringList& args) {
    Arguments a;
    QString error;
    // parse is given no option names, and expectPositional then requires exactly DIR and CODE.
    if (!parse(args, {}, {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("show"), a, 2, 2); !e.isEmpty())
        return usage(e);
    QVector<QPair<QString, QString>> fields;
    if (!ReadStockRecord(a.positional[0], a.positional[1], &fields, &error))
        return failed(error);
    QByteArray out;
    // Each field prints as NAME=VALUE on one line. The value is escaped, so a line break inside it
    // cannot start a new line.
    for (const auto& [name, value] : fields)
        out += (name + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n')).toUtf8();
    writeOut(out); // checked when the output is finished
    return kOk;
}

} // namespace replikat::admin
