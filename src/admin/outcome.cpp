// What several commands check first and how they say they are done.
#include "commands.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

namespace replikat::admin {

QString companyProblem(const QString& dir) {
    // Reads the company's name and version only: no log-in, nothing written.
    const CompanyInfo info = ReadCompanyInfo(dir);
    return info.ok ? QString() : info.error;
}

int done(const QString& message) {
    writeOut(VisibleControls(message).toUtf8() + '\n');
    return kOk;
}

} // namespace replikat::admin
