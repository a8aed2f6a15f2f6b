// The stock scan behind the product list and the product view, on generated companies, with
// the bare sqlite3 floor of the same reads and the same lists beside them.
#include "bench.h"
#include "floors.h"

#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>

#include <cstdio>

namespace replikat::bench {
namespace {

std::unique_ptr<StockDataComponent> openStore(const QString& dir) {
    auto store = CreateCompanyStore();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        std::fprintf(stderr, "Connect: %s\n", qPrintable(store->LastError()));
        return nullptr;
    }
    return store;
}

// The floor keeps what the scan keeps: the templates with their last copy numbers and the
// components, each decoded from the rows that are kept and from no other.
void catalogueScan() {
    for (const int records : {10000, 100000}) {
        const QString dir = GeneratedCompany(records);
        if (dir.isEmpty())
            return;
        auto store = openStore(dir);
        if (!store)
            return;
        BareCompany bare(dir);
        if (!bare.ok())
            return;
        const DuplicationOptions options = GeneratedCompanyOptions();
        const QByteArray templatePrefix = options.templatePrefix.toUtf8();
        const QByteArray componentPrefix = options.componentPrefix.toUtf8();
        const char delimiter = options.suffixDelimiter.toLatin1().at(0);
        CatalogueScan scan;
        BareCompany::Lists lists;
        const auto [ms, floor] = PairedMediansMs(
            7, [&] { scan = ScanCatalogue(*store, options, 2, [](int) {}); },
            [&] { bare.scanLists(templatePrefix, componentPrefix, delimiter, &lists); });
        if (!scan.error.isEmpty() || scan.recordsRead != records)
            std::fprintf(stderr, "scan: %d records, %s\n", scan.recordsRead,
                         qPrintable(scan.error));
        if (lists.records != records || lists.templates.size() != scan.templates.size() ||
            lists.components.size() != scan.components.size())
            std::fprintf(stderr, "scan floor: %d records, %d templates, %d components\n",
                         lists.records, static_cast<int>(lists.templates.size()),
                         static_cast<int>(lists.components.size()));
        store->Disconnect();
        const QString n = QString::number(records);
        Report(QStringLiteral("catalogue_scan_") + n, ms, QStringLiteral("ms"));
        Report(QStringLiteral("catalogue_scan_floor_sqlite_") + n, floor, QStringLiteral("ms"));
        if (floor > 0)
            Report(QStringLiteral("catalogue_scan_vs_floor_") + n, ms / floor, QStringLiteral("x"));
        Report(QStringLiteral("catalogue_scan_templates_") + n, scan.templates.size(),
               QStringLiteral("entries"));
        Report(QStringLiteral("catalogue_scan_components_") + n, scan.components.size(),
               QStringLiteral("entries"));
    }
}
REPLIKAT_BENCHMARK(catalogueScan);

// A product with all 50 slots filled, in the 100,000-record company, beside the bare reads of
// the same product and its 50 components.
void productView() {
    const QString dir = GeneratedCompany(100000);
    if (dir.isEmpty())
        return;
    const QString code = FullBomProduct(dir);
    if (code.isEmpty())
        return;
    auto store = openStore(dir);
    BareCompany bare(dir);
    if (!store || !bare.ok())
        return;
    ProductViewRequest request;
    request.code = code;
    request.maxSlots = 50;
    request.multiplier = 1.5;
    ProductView view;
    BareCompany::Product floorView;
    const Paired paired =
        Alternate(9, Timed([&] { view = ReadProductView(*store, request); }),
                  Timed([&] { floorView = bare.readProduct(code, request.maxSlots); }));
    if (view.lines.size() != 50 || !view.found)
        std::fprintf(stderr, "product view: %d lines, %s\n", static_cast<int>(view.lines.size()),
                     qPrintable(view.error));
    if (floorView.lines.size() != 50)
        std::fprintf(stderr, "product view floor: %d lines\n",
                     static_cast<int>(floorView.lines.size()));
    store->Disconnect();
    ReportWithFloor(QStringLiteral("product_view_50_components"), paired, QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(productView);

} // namespace
} // namespace replikat::bench
