// Commands about copies of templates: making them in bulk and reading the log of copies.
#include "commands.h"

#include "core/copyrules.h"
#include "core/duplicationoptions.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"
#include "duplication/bulkcopies.h"
#include "duplication/createproduct.h"
#include "duplication/savecopy.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <memory>

namespace replikat::admin {

namespace {

// The log's times are printed in this pattern. The quoted Z is written literally.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'");

// A date (the start of that day, local time) or a date and time (local unless it names its
// zone).
QDateTime parseSince(const QString& text) {
    // A length of 10 admits only a bare date such as 2026-03-01, which is taken from local
    // midnight. Anything longer goes through the date-and-time parse. Both results are returned in
    // UTC. Text that neither parse accepts gives a null QDateTime, which runLog turns into a usage
    // error.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return day.startOfDay().toUTC();
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    return when.isValid() ? when.toUTC() : QDateTime();
}

// Codes and names shown on a terminal: no control characters reach it.
QString plain(QString text) {
    // Every UTF-16 code unit below 32, and DEL (127), becomes "?", so "A\tB" prints as "A?B". All
    // other characters pass unchanged.
    for (QChar& ch : text) {
        if (ch.unicode() < 32 || ch.unicode() == 127)
            ch = QLatin1Char('?');
    }
    return text;
}

int positiveCount(const Arguments& a, int* count, QString* error) {
    // An absent --count becomes 1 through intOption's fallback. A given value must lie from 1 to
    // 10000.
    if (!intOption(a, QStringLiteral("--count"), 1, count, error))
        return false;
    if (*count < 1 || *count > 10000) {
        *error = QStringLiteral("--count needs a whole number from 1 to 10000");
        return false;
    }
    return true;
}

} // namespace

int runLog(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {QStringLiteral("--since")},
               {QStringLiteral("--csv"), QStringLiteral("--recosts")}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("log"), a, 1, 1); !e.isEmpty())
        return usage(e);
    // Without --since this stays a null QDateTime, and it is passed that way to both log readers.
    QDateTime since;
    if (a.options.contains(QStringLiteral("--since"))) {
        since = parseSince(a.options.value(QStringLiteral("--since")));
        if (since.isNull())
            return usage(QStringLiteral("--since needs a date such as 2026-03-01 or a date and "
                                        "time such as 2026-03-01T14:30"));
    }
    // The recosts are read first, so an unreadable recost log fails the command before anything is
    // printed, in every output mode.
    QVector<RecostLogEntry> recosts;
    if (!ReadCompanyRecostLog(a.positional[0], since, &recosts, &error))
        return failed(error);
    // --recosts prints only the recosts, as CSV when --csv is also given, and never reads the copy
    // log.
    const bool recostsOnly = a.flags.contains(QStringLiteral("--recosts"));
    if (recostsOnly) {
        writeOut(RecostLogText(recosts, a.flags.contains(QStringLiteral("--csv"))));
        return kOk;
    }
    QVector<CopyLogEntry> rows;
    if (!ReadCompanyCopyLog(a.positional[0], since, &rows, &error))
        return failed(error);
    if (a.flags.contains(QStringLiteral("--csv"))) {
        // The CSV has one header row, then one row per copy. Text cells go through GuardCell and
        // amounts through GeneralNumber, so both output forms print the numbers alike.
        QByteArray out = CsvRecord(
            {"WHEN", "USER", "TEMPLATE_CODE", "NEW_CODE", "COST", "SALES_PRICE", "BOM_LINES"});
        for (const CopyLogEntry& r : rows) {
            out +=
                CsvRecord({r.when.toString(kTimeFormat), GuardCell(r.user),
                           GuardCell(r.templateCode), GuardCell(r.newCode), GeneralNumber(r.cost),
                           GeneralNumber(r.salesPrice), QString::number(r.bomLines)});
        }
        writeOut(out);
        return kOk;
    }
    // Plain output is one line per copy, with control characters shown as "?". A count line
    // follows and is printed even when there are none: "0 copies", "1 copy", "3 copies"; BOM lines
    // read the same way, "1 BOM line", "2 BOM lines".
    QByteArray out;
    for (const CopyLogEntry& r : rows) {
        out += QStringLiteral("%1  %2  %3 -> %4  cost %5  sales price %6  %7 BOM line%8\n")
                   .arg(r.when.toString(kTimeFormat), plain(r.user), plain(r.templateCode),
                        plain(r.newCode), GeneralNumber(r.cost), GeneralNumber(r.salesPrice))
                   .arg(r.bomLines)
                   .arg(r.bomLines == 1 ? QString() : QStringLiteral("s"))
                   .toUtf8();
    }
    out += QStringLiteral("%1 cop%2\n")
               .arg(rows.size())
               .arg(rows.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
               .toUtf8();
    // The recosts follow the copies; a company without any prints as before.
    if (!recosts.isEmpty())
        out += RecostLogText(recosts, false);
    writeOut(out);
    return kOk;
}

// There are two modes. --count makes N copies of the template unchanged, while --from makes one
// copy per CSV row, with that row's changes. The mode decides how the loop below gets its next
// row.
int runDuplicate(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args,
               {QStringLiteral("--count"), QStringLiteral("--from"), QStringLiteral("--user"),
                QStringLiteral("--multiplier"), QStringLiteral("--delimiter"),
                QStringLiteral("--suffix-length"), QStringLiteral("--template-prefix")},
               {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("duplicate"), a, 2, 2); !e.isEmpty())
        return usage(e);
    const QString dir = a.positional[0];
    // Giving both options is a usage error before anything is read.
    if (a.options.contains(QStringLiteral("--count")) &&
        a.options.contains(QStringLiteral("--from")))
        return usage(QStringLiteral("duplicate: give --count or --from, not both"));

    BulkSettings settings;
    settings.templateCode = a.positional[1];
    // The user's own duplication options, as the window uses them; the flags override them.
    NullSecretStore noSecrets;
    // The options come from the settings store, built here with a NullSecretStore. Each flag below
    // then replaces just its own option.
    settings.options = SettingsStore(QString(), noSecrets).LoadOptions();
    if (a.options.contains(QStringLiteral("--template-prefix")))
        settings.options.templatePrefix = a.options.value(QStringLiteral("--template-prefix"));
    if (a.options.contains(QStringLiteral("--delimiter")))
        settings.options.suffixDelimiter = a.options.value(QStringLiteral("--delimiter"));
    if (a.options.contains(QStringLiteral("--suffix-length"))) {
        int length = 0;
        // A failed intOption and a value outside 0 to 9 give the same message. The length is kept
        // as text, "4" for 4.
        if (!intOption(a, QStringLiteral("--suffix-length"), 3, &length, &error) || length < 0 ||
            length > 9)
            return usage(QStringLiteral("--suffix-length needs a whole number from 0 to 9"));
        settings.options.suffixLength = QString::number(length);
    }
    if (a.options.contains(QStringLiteral("--multiplier"))) {
        // StrictNumber gives no value for text it does not take as a number. 0 is allowed and a
        // negative value refused. The value is written back as text through GeneralNumber.
        const auto m = StrictNumber(a.options.value(QStringLiteral("--multiplier")));
        if (!m || *m < 0)
            return usage(QStringLiteral("--multiplier needs a number of 0 or more"));
        settings.options.priceMultiplier = GeneralNumber(*m);
    }

    // In the order a user reads them, and all before logging in: the company, the template,
    // the list of copies; the password last.
    if (const QString problem = companyProblem(dir); !problem.isEmpty())
        return failed(problem);
    if (const QString why = NotATemplate(settings.templateCode, settings.options); !why.isEmpty())
        return failed(why);
    QVector<QPair<QString, QString>> templateFields;
    if (!ReadStockRecord(dir, settings.templateCode, &templateFields, &error))
        return failed(error);
    QStringList templateComponents;
    // The template's component codes are its COMPONENT_CODE_ fields whose trimmed value is not
    // blank. They are handed to UnknownCopyColumn along with the list's header.
    for (const auto& [name, value] : templateFields) {
        if (name.startsWith(QLatin1String("COMPONENT_CODE_")) && !value.trimmed().isEmpty())
            templateComponents.append(value.trimmed());
    }

    // The copies to make. A list is read row by row, never whole. A file is read through
    // once before logging in, up to its first bad row, so that text that is no CSV costs no
    // session and no copy; a pipe can be read only once, so it stops where it goes bad.
    int count = 1;
    // in is declared before list, so list, which reads from it, is destroyed first.
    std::unique_ptr<QFile> in;
    std::unique_ptr<CopyListReader> list;
    CopyChanges row;
    // haveRow starts true, so count mode enters the loop with an empty row and needs no first
    // read.
    bool haveRow = true;
    QString file;
    if (a.options.contains(QStringLiteral("--from"))) {
        file = a.options.value(QStringLiteral("--from"));
        in = std::make_unique<QFile>(file);
        if (!in->open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read %1: %2").arg(file, in->errorString()));
        // Only a seekable file gets the first pass. A pipe is sequential and goes straight to the
        // reader below.
        if (!in->isSequential()) {
            CopyListReader check(in.get());
            bool any = false;
            if (check.readHeader()) {
                // Reading stops at the first row that carries its own error. any records whether
                // at least one row was read before that.
                while (check.next(&row)) {
                    any = true;
                    if (!row.error.isEmpty())
                        break;
                }
            }
            if (!check.error().isEmpty())
                return failed(file + QStringLiteral(": ") + check.error());
            if (!any)
                return failed(file + QStringLiteral(": no copies listed under the header"));
            // This rewinds the file so the reader made next starts again at the header.
            if (!in->seek(0))
                return failed(QStringLiteral("cannot read %1: %2").arg(file, in->errorString()));
        }
        list = std::make_unique<CopyListReader>(in.get());
        if (!list->readHeader())
            return failed(file + QStringLiteral(": ") + list->error());
        const QString unknown =
            UnknownCopyColumn(list->header(), templateComponents, [&dir](const QString& code) {
                QVector<QPair<QString, QString>> fields;
                QString why;
                return ReadStockRecord(dir, code, &fields, &why);
            });
        if (!unknown.isEmpty())
            return failed(file + QStringLiteral(": ") + unknown);
        // The first row is read before logging in, so a header with nothing under it fails without
        // opening a session.
        haveRow = list->next(&row);
        if (!list->error().isEmpty())
            return failed(file + QStringLiteral(": ") + list->error());
        if (!haveRow)
            return failed(file + QStringLiteral(": no copies listed under the header"));
    } else {
        if (!positiveCount(a, &count, &error))
            return usage(error);
    }

    // MANAGER is the default user, as the help text says.
    const QString user = a.options.value(QStringLiteral("--user"), QStringLiteral("MANAGER"));
    auto store = LogIn(dir, user, &error);
    if (!store)
        return failed(error); // "(23)": the user is logged in elsewhere

    // The decimal places and the number of BOM slots come from the company's setup fields, which
    // is why they are read only once there is a session.
    settings.qtyDecimals = DecimalPlaces(store->GetSetupField(QStringLiteral("STOCK_QTYDP")));
    settings.unitDecimals = DecimalPlaces(store->GetSetupField(QStringLiteral("STOCK_UNITDP")));
    settings.maxSlots = BomSlotCount(store->GetSetupField(QStringLiteral("DATA_VERSION")));

    int made = 0;
    QString stop;
    while (haveRow) {
        DuplicateRequest request;
        // A row that cannot be turned into a request ends the run. The copies already saved stay.
        if (!PrepareCopy(*store, settings, row, &request, &error)) {
            stop = error;
            break;
        }
        // A code another user took meanwhile: the copy takes the next free one and goes on,
        // as the window's Yes does.
        const SaveCopyOutcome outcome =
            SaveCopy(*store, &request, settings.options, kStockCodeMaxLength,
                     [](const QString&, const QString&) { return true; });
        // A copy that was not committed ends the run. Its message is prefixed with the CSV line
        // when row.line is above 0.
        if (!outcome.written.committed) {
            stop = (row.line > 0 ? QStringLiteral("line %1: ").arg(row.line) : QString()) +
                   outcome.error;
            break;
        }
        ++made;
        // Each copy is listed as soon as it is kept: a run that is killed still tells them.
        writeOut((plain(request.newCode) + QLatin1Char(' ') + plain(request.description) +
                  QLatin1Char('\n'))
                     .toUtf8());
        // This flushes stdout so each line leaves promptly rather than waiting for the end of the
        // run.
        std::fflush(stdout);
        if (list) {
            // The next row comes from the list. A read error is kept as the stop message.
            haveRow = list->next(&row);
            if (!list->error().isEmpty())
                stop = file + QStringLiteral(": ") + list->error();
        } else {
            // In count mode each copy starts from an empty row, and the loop ends once made
            // reaches count: --count 3 goes round three times.
            row = CopyChanges();
            haveRow = made < count;
        }
    }
    // The session is closed before the summary, on both the success and the stop path.
    store->Disconnect();
    const QString summary = QStringLiteral("%1 cop%2 of %3 made")
                                .arg(made)
                                .arg(made == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                                .arg(plain(settings.templateCode));
    // On a stop, the summary goes to standard error ahead of the failure message, so the number of
    // copies already kept is still told. Otherwise it goes to standard output.
    if (!stop.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(summary));
        return failed(stop);
    }
    writeOut((summary + QLatin1Char('\n')).toUtf8());
    return kOk;
}

} // namespace replikat::admin
