// Test helper: holds a session in a separate process.
//   stockdata_session_holder PATH USER            logs on, prints HELD, waits for end of input
//   stockdata_session_holder PATH USER add CODE   logs on, adds CODE, prints ADDED
//   stockdata_session_holder PATH USER setup NAME logs on, prints the setup field's value
// PATH is a company folder or a server URI.
// The password is the first line of standard input. Failures print FAILED and the reason.
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"
#include "stockdata/postgres/pgcompanystore.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    std::string password;
    std::getline(std::cin, password);
    auto store = replikat::ParseDataPath(args[1]).isServer() ? replikat::CreatePostgresStore()
                                                             : replikat::CreateCompanyStore();
    if (!store->Connect(args[1], args[2], QString::fromStdString(password))) {
        std::printf("FAILED %s\n", qPrintable(store->LastError()));
        return 1;
    }
    if (args.size() >= 5 && args[3] == QLatin1String("add")) {
        if (!store->AddStock(args[4], QStringLiteral("Added by the helper"))) {
            std::printf("FAILED %s\n", qPrintable(store->LastError()));
            return 1;
        }
        std::printf("ADDED\n");
        return 0;
    }
    if (args.size() >= 5 && args[3] == QLatin1String("setup")) {
        std::printf("%s\n", qPrintable(store->GetSetupField(args[4])));
        return 0;
    }
    std::printf("HELD\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    store->Disconnect();
    return 0;
}
