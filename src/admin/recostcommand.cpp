// replikat-company recost: assemblies' costs recomputed from their BOMs.
#include "commands.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "duplication/recost.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/csv.h"

#include <cstdio>

namespace replikat::admin {

namespace {

// Chooses the plural by the count alone: 1 gives "1 product", and 0 or 2 give "0 products" and "2
// products".
QString productCount(int n) {
    return QStringLiteral("%1 product%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// Builds one text line per product, with code, description and the cost before and after, both
// formatted to `decimals` places. The sales price pair is appended only when `withSales` is set,
// and runRecost sets it only for a multiplier above zero.
QByteArray changeLine(const RecostChange& c, int decimals, bool withSales) {
    QString line =
        QStringLiteral("%1  %2  cost %3 -> %4")
            .arg(PlainText(c.code), PlainText(c.description),
                 FormatNumber(c.storedCost(), decimals), FormatNumber(c.newCost, decimals));
    if (withSales)
        line += QStringLiteral("  sales price %1 -> %2")
                    .arg(FormatNumber(c.storedSalesPrice, decimals),
                         FormatNumber(c.newSalesPrice, decimals));
    return (line + QLatin1Char('\n')).toUtf8();
}

QByteArray problemLine(const RecostProblem& p) {
    // A problem that lists members names those members, joined by commas, and says they were left
    // unchanged. Any other problem names its own code.
    if (!p.members.isEmpty())
        return QStringLiteral("%1  cannot be recosted: %2; left unchanged\n")
            .arg(PlainText(p.members.join(QStringLiteral(", "))), PlainText(p.reason))
            .toUtf8();
    return QStringLiteral("%1  cannot be recosted: %2\n")
        .arg(PlainText(p.code), PlainText(p.reason))
        .toUtf8();
}

} // namespace

// Renders the recost log either as CSV with a header record, or as one text line per row followed
// by a count line. Only the CSV form carries the old last purchase price, and it has no count
// line.
QByteArray RecostLogText(const QVector<RecostLogEntry>& rows, bool csv) {
    // The 'Z' is a literal suffix: the format string does not convert the time, so each row's time
    // is printed in whatever time spec it already holds.
    const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'");
    QByteArray out;
    if (csv) {
        out =
            CsvRecord({"WHEN", "USER", "STOCK_CODE", "OLD_AVERAGE_COST", "OLD_LAST_PURCHASE_PRICE",
                       "NEW_COST", "OLD_SALES_PRICE", "NEW_SALES_PRICE"});
        for (const RecostLogEntry& r : rows)
            out += CsvRecord({r.when.toString(timeFormat), GuardCell(r.user), GuardCell(r.code),
                              GeneralNumber(r.oldAverageCost),
                              GeneralNumber(r.oldLastPurchasePrice), GeneralNumber(r.newCost),
                              GeneralNumber(r.oldSalesPrice), GeneralNumber(r.newSalesPrice)});
        return out;
    }
    for (const RecostLogEntry& r : rows) {
        out += QStringLiteral("%1  %2  recost %3  cost %4 -> %5  sales price %6 -> %7\n")
                   .arg(r.when.toString(timeFormat), PlainText(r.user), PlainText(r.code),
                        GeneralNumber(r.oldAverageCost), GeneralNumber(r.newCost),
                        GeneralNumber(r.oldSalesPrice), GeneralNumber(r.newSalesPrice))
                   .toUtf8();
    }
    // Ends the text form with a count, such as "1 recost" or "3 recosts"; an empty log still
    // prints "0 recosts".
    out += QStringLiteral("%1 recost%2\n")
               .arg(rows.size())
               .arg(rows.size() == 1 ? QString() : QStringLiteral("s"))
               .toUtf8();
    return out;
}

// Parses options, logs in, then either plans or applies the recost, disconnects, and reports
// changes, problems and a summary. Every return after a successful log-in disconnects first.
int runRecost(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args,
               {QStringLiteral("--code"), QStringLiteral("--template"),
                QStringLiteral("--multiplier"), QStringLiteral("--user")},
               {QStringLiteral("--dry-run"), QStringLiteral("--csv")}, &a, &error))
        return usage(error);
    // With --code, extra positionals after the company folder are taken as more codes; without it,
    // only the folder is accepted.
    const bool byCode = a.options.contains(QStringLiteral("--code"));
    // Codes may follow --code one after another.
    if (const QString e = expectPositional(QStringLiteral("recost"), a, 1, byCode ? 1000000 : 1);
        !e.isEmpty())
        return usage(e);
    const QString dir = a.positional[0];
    RecostSettings settings;
    // Codes from every --code come first, followed by the positionals after the folder.
    settings.codes = a.repeated.value(QStringLiteral("--code")) + a.positional.mid(1);
    settings.templateCode = a.options.value(QStringLiteral("--template"));
    // An explicitly empty --template is refused here, because value() alone could not tell it
    // apart from no --template at all.
    if (a.options.contains(QStringLiteral("--template")) && settings.templateCode.isEmpty())
        return usage(QStringLiteral("--template needs a stock code"));
    // Any empty code, whether from --code or from a positional, stops the run before the log-in.
    for (const QString& code : settings.codes) {
        if (code.isEmpty())
            return usage(QStringLiteral("--code needs a stock code"));
    }
    if (a.options.contains(QStringLiteral("--multiplier"))) {
        // The multiplier must parse as a number and be zero or more; text and negatives are usage
        // errors. Without --multiplier the setting keeps its default.
        const auto m = StrictNumber(a.options.value(QStringLiteral("--multiplier")));
        if (!m || *m < 0)
            return usage(QStringLiteral("--multiplier needs a number of 0 or more"));
        settings.multiplier = *m;
    }
    const bool dryRun = a.flags.contains(QStringLiteral("--dry-run"));
    const bool csv = a.flags.contains(QStringLiteral("--csv"));

    // Logs in as MANAGER unless --user names someone else.
    const QString user = a.options.value(QStringLiteral("--user"), QStringLiteral("MANAGER"));
    auto store = LogIn(dir, user, &error);
    if (!store)
        return failed(error); // "(23)": the user is logged in elsewhere
    // Precision and the BOM slot count come from the company's setup before planning. unitDecimals
    // also sets how many decimals the printed costs show.
    settings.qtyDecimals = DecimalPlaces(store->GetSetupField(QStringLiteral("STOCK_QTYDP")));
    settings.unitDecimals = DecimalPlaces(store->GetSetupField(QStringLiteral("STOCK_UNITDP")));
    settings.maxSlots = BomSlotCount(store->GetSetupField(QStringLiteral("DATA_VERSION")));

    RecostPlan plan;
    QVector<RecostChange> changes;
    // A dry run only plans. A real run takes both its plan and its changes from the apply outcome,
    // so both paths feed the same report below.
    if (dryRun) {
        plan = PlanRecost(*store, settings);
        if (!plan.ok) {
            store->Disconnect();
            return failed(plan.error);
        }
        changes = plan.changes;
    } else {
        // The lines printed are the plan made under the write group: exactly what was written.
        const RecostOutcome outcome = ApplyRecost(*store, settings);
        if (!outcome.committed) {
            store->Disconnect();
            return failed(outcome.error);
        }
        plan = outcome.plan;
        changes = outcome.changes;
    }
    // The store is released before any output is written.
    store->Disconnect();

    const int decimals = settings.unitDecimals;
    // Only a multiplier above zero adds the sales price pair to the text lines; the CSV form
    // always carries both sales price columns.
    const bool withSales = settings.multiplier > 0;
    QByteArray out;
    QByteArray notes; // problems and the summary; on standard error beside CSV
    if (csv) {
        out = CsvRecord({"STOCK_CODE", "DESCRIPTION", "STORED_COST", "NEW_COST",
                         "STORED_SALES_PRICE", "NEW_SALES_PRICE"});
        for (const RecostChange& c : changes)
            out += CsvRecord({GuardCell(c.code), GuardCell(c.description),
                              GeneralNumber(c.storedCost()), GeneralNumber(c.newCost),
                              GeneralNumber(c.storedSalesPrice), GeneralNumber(c.newSalesPrice)});
    } else {
        for (const RecostChange& c : changes)
            out += changeLine(c, decimals, withSales);
    }
    // Problems and the summary are gathered apart from the change records, so that under --csv
    // they can go to standard error while the records go to standard output.
    for (const RecostProblem& p : plan.problems)
        notes += problemLine(p);
    // For example, a dry run with 2 changes, 5 unchanged, 1 problem product and 8 assemblies
    // prints "2 products would change, 5 unchanged, 1 cannot be recosted (8 with a BOM checked)".
    notes += QStringLiteral("%1 %2, %3 unchanged, %4 cannot be recosted (%5 with a BOM checked)\n")
                 .arg(productCount(static_cast<int>(changes.size())),
                      dryRun ? QStringLiteral("would change") : QStringLiteral("recosted"))
                 .arg(plan.unchanged())
                 .arg(plan.problemProducts)
                 .arg(plan.assemblies)
                 .toUtf8();
    if (csv) {
        writeOut(out);
        // The notes are written straight to standard error with fwrite, not through writeOut.
        std::fwrite(notes.constData(), 1, static_cast<size_t>(notes.size()), stderr);
    } else {
        writeOut(out + notes);
    }
    // Success is returned even when some products could not be recosted; those appear only in the
    // notes.
    return kOk;
}

} // namespace replikat::admin
