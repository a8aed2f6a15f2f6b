// Commands that make companies and their users.
#include "commands.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace replikat::admin {

// Makes an empty company. The --name option is required. The decimal places default to 2 and the
// data version to "12", as the help text shows. The version goes to CreateCompany as text.
int runCreate(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args,
               {QStringLiteral("--name"), QStringLiteral("--qty-dp"), QStringLiteral("--unit-dp"),
                QStringLiteral("--data-version")},
               {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("create"), a, 1, 1); !e.isEmpty())
        return usage(e);
    // --name is checked before the number options, so a command missing the name reports that
    // first, whatever the decimal places say.
    if (!a.options.contains(QStringLiteral("--name")))
        return usage(QStringLiteral("create: --name is required"));
    // These start at the same value intOption is given as its fallback, so an absent option leaves
    // 2 either way.
    int qtyDp = 2;
    int unitDp = 2;
    if (!intOption(a, QStringLiteral("--qty-dp"), 2, &qtyDp, &error) ||
        !intOption(a, QStringLiteral("--unit-dp"), 2, &unitDp, &error))
        return usage(error);
    const QString version = a.options.value(QStringLiteral("--data-version"), QStringLiteral("12"));
    if (!CreateCompany(a.positional[0], a.options.value(QStringLiteral("--name")), qtyDp, unitDp,
                       version, &error))
        return failed(error);
    return done(QStringLiteral("Created the company %1 in %2")
                    .arg(a.options.value(QStringLiteral("--name")), a.positional[0]));
}

// The company is checked by startCompanyCommand before anything here runs, so a bad folder never
// reaches the password prompt.
int runAddUser(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("add-user"), 2, 2, &a);
        status != kGoOn)
        return status;
    QString error;
    QStringList users;
    if (!ListUsers(a.positional[0], &users, &error))
        return failed(error);
    // A name that matches an existing user in any mix of case is refused before the password is
    // asked, so a duplicate costs no typing.
    if (users.contains(a.positional[1], Qt::CaseInsensitive))
        return failed(QStringLiteral("User %1 already exists").arg(a.positional[1]));
    QString password;
    if (!readPassword(a.positional[1], &password, &error))
        return failed(error);
    const bool added = AddUser(a.positional[0], a.positional[1], password, &error);
    // The password is overwritten before the result is looked at, so it is wiped on the failing
    // path as well as on success.
    password.fill(QLatin1Char('\0'));
    if (!added)
        return failed(error);
    return done(QStringLiteral("Added user %1").arg(a.positional[1]));
}

int runDemo(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {}, {QStringLiteral("--practice")}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("demo"), a, 1, 1); !e.isEmpty())
        return usage(e);
    // --practice picks the practice company instead of the demo one. Here it changes only the word
    // in the closing message.
    const bool practice = a.flags.contains(QStringLiteral("--practice"));
    if (!CreateDemoCompany(a.positional[0], practice, &error))
        return failed(error);
    return done(
        QStringLiteral("Made the %1 company in %2")
            .arg(practice ? QStringLiteral("practice") : QStringLiteral("demo"), a.positional[0]));
}

int runGenerate(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {QStringLiteral("--records"), QStringLiteral("--seed")}, {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("generate"), a, 1, 1); !e.isEmpty())
        return usage(e);
    if (!a.options.contains(QStringLiteral("--records")))
        return usage(QStringLiteral("generate: --records is required"));
    int records = 0;
    if (!intOption(a, QStringLiteral("--records"), 0, &records, &error))
        return usage(error);
    // ok stays true when --seed is absent, so the seed is then 1. toUInt accepts the whole
    // unsigned 32-bit range and sets ok false for anything else, such as "-1" or text.
    bool ok = true;
    const quint32 seed = a.options.contains(QStringLiteral("--seed"))
                             ? a.options.value(QStringLiteral("--seed")).toUInt(&ok)
                             : 1u;
    if (!ok)
        return usage(QStringLiteral("--seed needs a whole number from 0 to 4294967295"));
    // A million records take a while: a terminal sees them counted, a log file does not.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // -1 is no percentage, so the first call always prints. Afterwards it also tells whether any
    // progress line was written.
    int shownPercent = -1;
    const auto progress = [&](int done) {
        // This uses 64-bit arithmetic so 100 × done cannot overflow an int: 250000 of 1000000
        // gives 25. Zero records counts as 100.
        const int percent = records > 0 ? static_cast<int>(100LL * done / records) : 100;
        // Only a change in the whole percentage is printed, so even a million records make at most
        // 101 writes. The "\r" rewrites the same terminal line each time.
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        std::fprintf(stderr, "\rGenerating: %d of %d records (%d%%)", done, records, percent);
        std::fflush(stderr);
    };
    // The callback is handed over only when standard error is a terminal; otherwise
    // GenerateCompany gets an empty std::function.
    const bool made = GenerateCompany(a.positional[0], records, seed, &error,
                                      terminal ? std::function<void(int)>(progress) : nullptr);
    // The progress line has no newline of its own, so one is added before any message that follows
    // it.
    if (terminal && shownPercent >= 0)
        std::fprintf(stderr, "\n");
    if (!made)
        return failed(error);
    return done(QStringLiteral("Made a company of %1 stock records in %2")
                    .arg(records)
                    .arg(a.positional[0]));
}

} // namespace replikat::admin
