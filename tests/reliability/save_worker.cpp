// One save in a process of its own, as the main window runs it: connect, read the source
// product as the window shows it, then the duplicate's write sequence.
//   save_worker PATH USER SOURCE NEWCODE DESCRIPTION   (PATH: a company folder or server URI)
// The password comes on standard input (never the command line). Prints READY once
// connected; with REPLIKAT_GO_FILE set it then waits for that file before saving, so two
// workers can start their saves together. Prints SAVED, or the window's failure text.
#include "catalogue/productview.h"
#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"
#include "stockdata/postgres/pgcompanystore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace replikat;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: save_worker DIR USER SOURCE NEWCODE DESCRIPTION\n");
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);

    auto store = ParseDataPath(args[1]).isServer() ? CreatePostgresStore() : CreateCompanyStore();
    if (!store->Connect(args[1], args[2], QString::fromStdString(password))) {
        std::printf("CONNECT FAILED %s\n", qPrintable(store->LastError()));
        return 3;
    }
    std::printf("READY\n");
    std::fflush(stdout);

    const QByteArray goFile = qgetenv("REPLIKAT_GO_FILE");
    if (!goFile.isEmpty()) {
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(QString::fromLocal8Bit(goFile)) && waited.elapsed() < 20000)
            QThread::usleep(200);
    }

    ProductViewRequest view;
    view.code = args[3];
    view.maxSlots = 50;
    view.qtyDecimals = static_cast<int>(LeadingNumber(store->GetSetupField("STOCK_QTYDP")));
    view.unitDecimals = static_cast<int>(LeadingNumber(store->GetSetupField("STOCK_UNITDP")));
    const ProductView shown = ReadProductView(*store, view);

    DuplicateRequest request;
    request.sourceCode = args[3];
    request.newCode = args[4];
    request.description = args[5];
    request.costPriceText = shown.costPrice;
    request.salesPriceText = shown.salesPrice;
    request.memo = shown.memo;
    request.unitDecimals = view.unitDecimals;
    request.maxSlots = view.maxSlots;
    for (const BomLine& line : shown.lines)
        request.lines.push_back({line.code, line.qty, line.cost, line.tag});

    const DuplicateOutcome outcome = WriteDuplicate(*store, request);
    if (outcome.committed)
        std::printf("SAVED\n");
    else
        std::printf("Failed to Create New Product - %s\n", qPrintable(outcome.error));
    std::fflush(stdout);
    store->Disconnect();
    return outcome.committed ? 0 : 1;
}
