// The main window's product list and product view on generated companies, headless, with the
// floor beside them: the same columns read by a bare sqlite3 loop and the same numbers of
// entries appended to a plain QTreeWidget and QComboBox.
#include "bench.h"

#include "core/session.h"
#include "seam/windowseam.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "ui/main/componenttable.h"
#include "ui/main/frmmain.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <sqlite3.h>

#include <cstdio>

namespace replikat::bench {
namespace {

// No person is there: a login is cancelled, messages go to stderr.
class HeadlessWindows : public WindowSeam {
public:
    explicit HeadlessWindows(Session& session) : session_(session) {}
    void ShowOptions(QWidget*) override {}
    void ShowPath(QWidget*) override {}
    void ShowLogin(QWidget*) override { session_.LoginCancelled = true; }
    void ShowHelp(QWidget*) override {}
    void ShowGlobal(QWidget*) override {}
    void ShowAbout(QWidget*) override {}
    void RunNewsCheck(QWidget*, bool, std::function<void(bool)> onExit) override {
        if (onExit)
            onExit(false);
    }
    bool ShowRecost(QWidget*, StockDataComponent&, const RecostSettings&, bool) override {
        return false;
    }
    int Message(QWidget*, const QString& prompt, const QString& title, int) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(prompt));
        return AnswerOk;
    }

private:
    Session& session_;
};

// A main window on a company, loaded (session open, list filled, first product shown).
struct LoadedWindow {
    NullSecretStore secrets;
    SettingsStore settings;
    Session session;
    HeadlessWindows windows{session};
    std::unique_ptr<frmMain> window;

    LoadedWindow(const QString& dir, const QString& name)
        : settings(WorkDir() + QStringLiteral("/") + name + QStringLiteral(".ini"), secrets) {
        settings.SaveOptions(GeneratedCompanyOptions());
        settings.Write(QStringLiteral("UserCode"), QStringLiteral("MANAGER"));
        session.SageDataPath = dir;
        session.SageDataVersion = ReadCompanyInfo(dir).dataVersion;
        window = std::make_unique<frmMain>(session, settings, windows,
                                           [] { return CreateCompanyStore(); });
        window->Form_Load();
    }
    ~LoadedWindow() {
        if (window)
            window->close();
    }
};

struct Columns {
    QStringList templates; // code, description pairs are enough for the floor
    QStringList components;
};

// The three columns of the list pass in a bare prepared-statement loop (warm, median of
// `runs`; only the one pass with no runs), keeping the texts for the widget floor.
double bareScanMs(const QString& dir, Columns* keep, int runs) {
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT stock_code, description, last_purchase_price FROM stock "
                       "ORDER BY stock_code",
                       -1, &st, nullptr);
    const auto pass = [&] {
        Columns columns;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString code =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                  sqlite3_column_bytes(st, 0));
            const QString description =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
            const double price = sqlite3_column_double(st, 2);
            (void)price;
            if (code.startsWith(QLatin1String("PART")))
                columns.components << code + QStringLiteral(" - ") + description;
            if (code.startsWith(QLatin1String("PROD")))
                columns.templates << code << description;
        }
        sqlite3_reset(st);
        *keep = std::move(columns);
    };
    QElapsedTimer once;
    once.start();
    pass();
    const double ms = runs > 0 ? MedianMs(runs, pass) : static_cast<double>(once.elapsed());
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms;
}

// `entries` two-column rows into a plain QTreeWidget, after clearing the previous fill.
double plainTreeMs(QTreeWidget& tree, const QStringList& pairs, int entries, int runs) {
    tree.setColumnCount(2);
    const auto fill = [&] {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(entries);
        for (int i = 0; i < entries; ++i)
            items.append(
                new QTreeWidgetItem(QStringList{pairs.value(2 * i), pairs.value(2 * i + 1)}));
        tree.addTopLevelItems(items);
    };
    fill();
    return runs > 0 ? MedianMs(runs, fill) : 0;
}

// `entries` texts with item data into a plain QComboBox, after clearing the previous fill.
double plainComboMs(QComboBox& combo, const QStringList& texts, int entries, int runs) {
    const auto fill = [&] {
        combo.clear();
        for (int i = 0; i < entries; ++i)
            combo.addItem(texts.value(i), i + 1);
    };
    fill();
    return runs > 0 ? MedianMs(runs, fill) : 0;
}

QString sizeName(int records) {
    return records == 1000000 ? QStringLiteral("1m") : QString::number(records);
}

void mainWindowLoadProducts() {
    for (const int records : {10000, 100000, 1000000}) {
        const QString dir = GeneratedCompany(records);
        if (dir.isEmpty())
            return;
        const int runs = records >= 1000000 ? 3 : 5;
        LoadedWindow loaded(dir, QStringLiteral("ui-%1").arg(records));
        frmMain& w = *loaded.window;
        w.LoadProducts(); // warm
        const double ms = MedianMs(runs, [&] { w.LoadProducts(); });
        const MainControls& c = w.controls();
        const int templates = c.lviMain->topLevelItemCount();
        const int components = w.componentTable().ComponentCount();

        Columns columns;
        const double sqliteMs = bareScanMs(dir, &columns, runs);
        QTreeWidget tree;
        const double treeMs = plainTreeMs(tree, columns.templates, templates, runs);
        QComboBox combo;
        const double comboMs = plainComboMs(combo, columns.components, components, runs);
        const double floor = sqliteMs + treeMs + comboMs;

        const QString n = sizeName(records);
        Report(QStringLiteral("ui_load_products_") + n, ms, QStringLiteral("ms"));
        Report(QStringLiteral("ui_load_products_floor_") + n, floor, QStringLiteral("ms"));
        Report(QStringLiteral("ui_load_products_floor_sqlite_") + n, sqliteMs,
               QStringLiteral("ms"));
        Report(QStringLiteral("ui_load_products_floor_tree_") + n, treeMs, QStringLiteral("ms"));
        Report(QStringLiteral("ui_load_products_floor_combo_") + n, comboMs, QStringLiteral("ms"));
        if (floor > 0)
            Report(QStringLiteral("ui_load_products_vs_floor_") + n, ms / floor,
                   QStringLiteral("x"));
        Report(QStringLiteral("ui_load_products_entries_") + n, templates,
               QStringLiteral("entries"));
        Report(QStringLiteral("ui_load_products_components_") + n, components,
               QStringLiteral("entries"));
    }
}
REPLIKAT_BENCHMARK(mainWindowLoadProducts);

// Peak memory of a fresh process that opens the main window on the company in args[0] (the
// list loaded, the first product shown).
int componentPeakChild(const QStringList& args) {
    if (args.isEmpty())
        return 2;
    LoadedWindow loaded(args[0], QStringLiteral("rss-window"));
    std::printf("%.3f\n", PeakRssMb());
    return 0;
}
REPLIKAT_BENCH_CHILD("load-peak", componentPeakChild);

// Peak memory of a fresh process that makes the floor's fills of the same entries and keeps
// them all, as the window keeps its lists.
int floorPeakChild(const QStringList& args) {
    if (args.size() < 3)
        return 2;
    Columns columns;
    if (bareScanMs(args[0], &columns, 0) < 0)
        return 1;
    QTreeWidget tree;
    plainTreeMs(tree, columns.templates, args[1].toInt(), 0);
    QComboBox combo;
    plainComboMs(combo, columns.components, args[2].toInt(), 0);
    std::printf("%.3f\n", PeakRssMb());
    return 0;
}
REPLIKAT_BENCH_CHILD("floor-peak", floorPeakChild);

void mainWindowPeakMemory() {
    const int records = 1000000;
    const QString dir = GeneratedCompany(records);
    if (dir.isEmpty())
        return;
    int templates = 0;
    int components = 0;
    {
        LoadedWindow loaded(dir, QStringLiteral("rss-counts"));
        templates = loaded.window->controls().lviMain->topLevelItemCount();
        components = loaded.window->componentTable().ComponentCount();
    }
    const double window = RunChild(QStringLiteral("load-peak"), {dir}).toDouble();
    const double floor = RunChild(QStringLiteral("floor-peak"),
                                  {dir, QString::number(templates), QString::number(components)})
                             .toDouble();
    const QString n = sizeName(records);
    Report(QStringLiteral("ui_load_products_peak_rss_") + n, window, QStringLiteral("MB"));
    Report(QStringLiteral("ui_load_products_floor_peak_rss_") + n, floor, QStringLiteral("MB"));
    if (floor > 0)
        Report(QStringLiteral("ui_load_products_peak_rss_vs_floor_") + n, window / floor,
               QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(mainWindowPeakMemory);

// LoadProduct of a product with all 50 slots filled, in the 10,000-record company.
void mainWindowLoadProduct() {
    const QString dir = GeneratedCompany(10000);
    if (dir.isEmpty())
        return;
    const QString code = FullBomProduct(dir);
    if (code.isEmpty())
        return;
    LoadedWindow loaded(dir, QStringLiteral("ui-product"));
    frmMain& w = *loaded.window;
    w.setSelectedCode(code);
    w.LoadProduct(); // warm
    const double ms = MedianMs(9, [&] {
        w.setSelectedCode(code);
        w.LoadProduct();
    });
    const int lines = w.controls().lviTran->topLevelItemCount();
    if (lines != 50)
        std::fprintf(stderr, "LoadProduct: %d lines for %s\n", lines, qPrintable(code));
    Report(QStringLiteral("ui_load_product_50_components"), ms, QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(mainWindowLoadProduct);

} // namespace
} // namespace replikat::bench
