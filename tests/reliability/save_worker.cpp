// One save in a process of its own, as the main window runs it: connect, read the source
// product as the window shows it, then the duplicate's write sequence.
//   save_worker PATH USER SOURCE NEWCODE DESCRIPTION   (PATH: a company folder or server URI)
// The password comes on standard input (never the command line). Prints READY once
// connected; with REPLIKAT_GO_FILE set it then waits for that file before saving, so two
// workers can start their saves together. Prints SAVED, or the window's failure text. With
// REPLIKAT_SAVE_MARKS set it also prints ADDED when AddStock has returned and COMMITTED when
// CommitWrites has returned True, each the moment it happens, so a test that kills the worker
// can tell where the kill landed.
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

namespace {

void mark(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// Passes every call on to the store, marking the two moments that bound a save's writes.
class MarkingStore : public StockDataComponent {
public:
    explicit MarkingStore(StockDataComponent& store) : s_(store) {}
    QString LastError() const override { return s_.LastError(); }
    StoreErrorKind LastErrorKind() const override { return s_.LastErrorKind(); }
    QString StockCount() override { return s_.StockCount(); }
    bool Connect(const QString& p, const QString& u, const QString& w) override {
        return s_.Connect(p, u, w);
    }
    bool Disconnect() override { return s_.Disconnect(); }
    bool StartStockScan(const QString& f, const QString& t) override {
        return s_.StartStockScan(f, t);
    }
    bool NextStock() override { return s_.NextStock(); }
    bool FindStock(const QString& code) override { return s_.FindStock(code); }
    QString GetStockField(const QString& name) override { return s_.GetStockField(name); }
    bool AddStock(const QString& code, const QString& description) override {
        const bool added = s_.AddStock(code, description);
        if (added)
            mark("ADDED");
        return added;
    }
    bool PutStockField(const QString& name, const QString& value) override {
        return s_.PutStockField(name, value);
    }
    QString GetSetupField(const QString& name) override { return s_.GetSetupField(name); }
    bool ReadStockList(StockListReader& reader, int max) override {
        return s_.ReadStockList(reader, max);
    }
    bool BeginWrites() override { return s_.BeginWrites(); }
    bool CommitWrites() override {
        const bool committed = s_.CommitWrites();
        if (committed)
            mark("COMMITTED");
        return committed;
    }
    void AbandonWrites() override { s_.AbandonWrites(); }
    bool AddCopyLog(const CopyLogEntry& e) override { return s_.AddCopyLog(e); }
    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* e) override {
        return s_.ReadCopyLog(since, e);
    }

private:
    StockDataComponent& s_;
};

} // namespace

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

    MarkingStore marking(*store);
    const bool marks = qEnvironmentVariableIsSet("REPLIKAT_SAVE_MARKS");
    const DuplicateOutcome outcome =
        marks ? WriteDuplicate(marking, request) : WriteDuplicate(*store, request);
    if (outcome.committed)
        std::printf("SAVED\n");
    else
        std::printf("Failed to Create New Product - %s\n", qPrintable(outcome.error));
    std::fflush(stdout);
    store->Disconnect();
    return outcome.committed ? 0 : 1;
}
