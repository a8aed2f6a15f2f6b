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
        DuplicationOptions o = DuplicationOptions::defaults();
        o.templatePrefix = QStringLiteral("PROD");
        o.componentPrefix = QStringLiteral("PART");
        settings.SaveOptions(o);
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

// The three columns of the list pass in a bare prepared-statement loop (warm, median of 5),
// keeping the texts for the widget floor.
double bareScanMs(const QString& dir, Columns* keep) {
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
    pass();
    const double ms = MedianMs(5, pass);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms;
}

// `entries` two-column rows into a plain QTreeWidget, after clearing the previous fill.
double plainTreeMs(const QStringList& pairs, int entries) {
    QTreeWidget tree;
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
    return MedianMs(5, fill);
}

// `entries` texts with item data into a plain QComboBox, after clearing the previous fill.
double plainComboMs(const QStringList& texts, int entries) {
    QComboBox combo;
    const auto fill = [&] {
        combo.clear();
        for (int i = 0; i < entries; ++i)
            combo.addItem(texts.value(i), i + 1);
    };
    fill();
    return MedianMs(5, fill);
}

void mainWindowLoadProducts() {
    for (const int records : {10000, 100000}) {
        const QString dir = GeneratedCompany(records);
        if (dir.isEmpty())
            return;
        LoadedWindow loaded(dir, QStringLiteral("ui-%1").arg(records));
        frmMain& w = *loaded.window;
        w.LoadProducts(); // warm
        const double ms = MedianMs(5, [&] { w.LoadProducts(); });
        const MainControls& c = w.controls();
        const int templates = c.lviMain->topLevelItemCount();
        const int components = w.componentTable().ComponentCount();

        Columns columns;
        const double sqliteMs = bareScanMs(dir, &columns);
        const double treeMs = plainTreeMs(columns.templates, templates);
        const double comboMs = plainComboMs(columns.components, components);
        const double floor = sqliteMs + treeMs + comboMs;

        const QString n = QString::number(records);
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
