// The full check of a company, on demand: connecting reads only the first pages.
#include "commands.h"
#include "stockdata/companybuilder.h"

namespace replikat::admin {

int runCheck(const QStringList& args) {
    Arguments a;
    QString error;
    if (!parse(args, {}, {}, &a, &error))
        return usage(error);
    if (const QString e = expectPositional(QStringLiteral("check"), a, 1, 1); !e.isEmpty())
        return usage(e);
    QStringList problems;
    if (!CheckCompany(a.positional[0], &problems, &error))
        return failed(error);
    if (problems.isEmpty()) {
        writeOut("ok\n");
        return kOk;
    }
    for (const QString& problem : problems)
        writeOut(problem.toUtf8() + '\n');
    return kFailed;
}

} // namespace replikat::admin
