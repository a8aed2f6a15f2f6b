// Commands that make companies and their users.
#include "commands.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace replikat::admin {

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
    if (!a.options.contains(QStringLiteral("--name")))
        return usage(QStringLiteral("create: --name is required"));
    int qtyDp = 2;
    int unitDp = 2;
    if (!intOption(a, QStringLiteral("--qty-dp"), 2, &qtyDp, &error) ||
        !intOption(a, QStringLiteral("--unit-dp"), 2, &unitDp, &error))
        return usage(error);
    const QString version = a.options.value(QStringLiteral("--data-version"), QStringLiteral("12"));
    if (!CreateCompany(a.positional[0], a.options.value(QStringLiteral("--name")), qtyDp, unitDp,
                       version, &error))
        return failed(error);
    return kOk;
}

int runAddUser(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {}, {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("add-user"), a, 2, 2); !e.isEmpty())
        return usage(e);
    // Checked before the password is asked for.
    if (LooksLikeAddress(a.positional[0])) {
        const CompanyInfo info = ReadCompanyInfo(a.positional[0]);
        if (!info.ok)
            return failed(info.error);
    } else if (!IsCompanyFolder(a.positional[0])) {
        return failed(QStringLiteral("%1 is not a company folder").arg(a.positional[0]));
    }
    QString password;
    if (!readPassword(a.positional[1], &password, &error))
        return failed(error);
    if (!AddUser(a.positional[0], a.positional[1], password, &error))
        return failed(error);
    return kOk;
}

int runDemo(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {}, {QStringLiteral("--practice")}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("demo"), a, 1, 1); !e.isEmpty())
        return usage(e);
    if (!CreateDemoCompany(a.positional[0], a.flags.contains(QStringLiteral("--practice")), &error))
        return failed(error);
    return kOk;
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
    bool ok = true;
    const quint32 seed = a.options.contains(QStringLiteral("--seed"))
                             ? a.options.value(QStringLiteral("--seed")).toUInt(&ok)
                             : 1u;
    if (!ok)
        return usage(QStringLiteral("--seed needs a whole number from 0 to 4294967295"));
    // A million records take a while: a terminal sees them counted, a log file does not.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int shownPercent = -1;
    const auto progress = [&](int done) {
        const int percent = records > 0 ? static_cast<int>(100LL * done / records) : 100;
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        std::fprintf(stderr, "\rGenerating: %d of %d records (%d%%)", done, records, percent);
        std::fflush(stderr);
    };
    const bool made = GenerateCompany(a.positional[0], records, seed, &error,
                                      terminal ? std::function<void(int)>(progress) : nullptr);
    if (terminal && shownPercent >= 0)
        std::fprintf(stderr, "\n");
    if (!made)
        return failed(error);
    return kOk;
}

} // namespace replikat::admin
