// The main window's product list and product view on generated companies, headless, with the
// floor beside them: what a careful hand-written Qt program does for the same lists and the
// same product with bare sqlite3 reads and plain widgets, timed in turns with the window.
#include "bench.h"
#include "floors.h"

#include "core/session.h"
#include "seam/windowseam.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"
#include "support/layout.h"
#include "ui/main/componenttable.h"
#include "ui/main/frmmain.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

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

// The component picker's entries read straight from the floor's components, as a careful
// hand-written program gives a long list to a combo box: one model, one reset per fill.
class FloorComponentModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_.size())
            return QVariant();
        const BareCompany::Component& c = rows_.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString(c.code + QStringLiteral(" - ") + c.description);
        if (role == Qt::UserRole)
            return index.row() + 1;
        return QVariant();
    }
    void assign(QVector<BareCompany::Component>&& rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int count() const { return static_cast<int>(rows_.size()); }

private:
    QVector<BareCompany::Component> rows_;
};

// A floor line: its tag kept beside the texts, its hover text made when asked, as the least a
// program does for a list whose lines are hovered over one at a time.
class FloorEntry final : public QTreeWidgetItem {
public:
    FloorEntry(const QStringList& texts, const QString& tag) : QTreeWidgetItem(texts), tag_(tag) {}
    QVariant data(int column, int role) const override {
        if (role == Qt::UserRole && column == 0)
            return tag_;
        if (role == Qt::ToolTipRole && (column == 0 || column == 1))
            return QString(QStringLiteral("Last Sequence Number is ") + tag_);
        return QTreeWidgetItem::data(column, role);
    }

private:
    QString tag_;
};

// The floor of the product list: the bare list pass, the templates into a plain QTreeWidget
// with the same texts, tag and hover text, the components behind the combo's model, and the
// first product shown with its BOM lines, all on the same company.
// The main window's size when it first opens.
const QSize kStartSize(TwipsToPixels(kStartClientWidth), TwipsToPixels(kStartClientHeight));

class FloorWindow {
public:
    // Shown like the program's window at the same size, so that both pay for painting what
    // the user sees.
    FloorWindow(const QString& dir, const QSize& size) : bare_(dir) {
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(&combo_);
        layout->addWidget(&tree_);
        layout->addWidget(&description_);
        layout->addWidget(&price_);
        layout->addWidget(&cost_);
        layout->addWidget(&memo_);
        layout->addWidget(&bom_);
        window_.resize(size);
        window_.show();
        tree_.setColumnCount(2);
        bom_.setColumnCount(4);
        combo_.setModel(&model_);
        if (auto* view = qobject_cast<QListView*>(combo_.view()))
            view->setUniformItemSizes(true);
        const DuplicationOptions options = GeneratedCompanyOptions();
        templatePrefix_ = options.templatePrefix.toUtf8();
        componentPrefix_ = options.componentPrefix.toUtf8();
        delimiter_ = options.suffixDelimiter.toLatin1().at(0);
        digits_ = options.suffixDigits();
    }
    bool ok() const { return bare_.ok(); }
    int templates() const { return tree_.topLevelItemCount(); }
    int components() const { return model_.count(); }
    int bomLines() const { return bom_.topLevelItemCount(); }

    void load() {
        tree_.clear();
        BareCompany::Lists lists;
        if (!bare_.scanLists(templatePrefix_, componentPrefix_, delimiter_, &lists))
            std::fprintf(stderr, "list floor: the pass failed\n");
        model_.assign(std::move(lists.components));
        QList<QTreeWidgetItem*> items;
        items.reserve(lists.templates.size());
        QString tag;
        double tagged = -1;
        for (const BareCompany::Template& t : lists.templates) {
            if (t.lastCopy != tagged) { // most tags repeat the one before
                tagged = t.lastCopy;
                tag = QString::number(static_cast<qint64>(t.lastCopy))
                          .rightJustified(digits_, QLatin1Char('0'));
            }
            items.append(new FloorEntry(QStringList{t.code, t.description}, tag));
        }
        tree_.setUpdatesEnabled(false);
        tree_.addTopLevelItems(items);
        tree_.setUpdatesEnabled(true);
        if (!items.isEmpty()) {
            tree_.setCurrentItem(items.first());
            showProduct(items.first()->text(0));
        }
    }

    // The product view of one product with its BOM lines in the list under it.
    void showProduct(const QString& code) {
        bom_.clear();
        const BareCompany::Product p = bare_.readProduct(code, kComponentSlots);
        description_.setText(p.description);
        price_.setText(QString::number(p.salesPrice, 'f', 2));
        cost_.setText(QString::number(p.costPrice, 'f', 2));
        memo_.setPlainText(p.memo);
        QList<QTreeWidgetItem*> lines;
        lines.reserve(p.lines.size());
        for (const BareCompany::Line& line : p.lines) {
            auto* item = new QTreeWidgetItem(QStringList{
                line.code, QString::number(line.qty, 'f', 2), QString::number(line.cost, 'f', 2),
                QString::number(line.total, 'f', 2)});
            for (int column = 1; column <= 3; ++column)
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(0, Qt::UserRole, QStringLiteral("Y"));
            item->setToolTip(0, line.description);
            lines.append(item);
        }
        bom_.addTopLevelItems(lines);
    }

private:
    BareCompany bare_;
    QWidget window_; // before its widgets, which leave it as they go
    QTreeWidget tree_;
    QTreeWidget bom_;
    QComboBox combo_;
    FloorComponentModel model_;
    QLineEdit description_;
    QLineEdit price_;
    QLineEdit cost_;
    QTextEdit memo_;
    QByteArray templatePrefix_;
    QByteArray componentPrefix_;
    char delimiter_ = '-';
    int digits_ = 3;
};

QString sizeName(int records) {
    return records == 1000000 ? QStringLiteral("1m") : QString::number(records);
}

void mainWindowLoadProducts() {
    for (const int records : {10000, 100000, 1000000}) {
        const QString dir = GeneratedCompany(records);
        if (dir.isEmpty())
            return;
        LoadedWindow loaded(dir, QStringLiteral("ui-%1").arg(records));
        frmMain& w = *loaded.window;
        FloorWindow floor(dir, w.size());
        if (!floor.ok())
            return;
        // Each side ends with the events it posted handled (the lists' deferred layouts), so
        // neither pays for the other's.
        const auto [ms, floorMs] = PairedMediansMs(
            kMinRounds,
            [&] {
                w.LoadProducts();
                QCoreApplication::processEvents();
            },
            [&] {
                floor.load();
                QCoreApplication::processEvents();
            });
        const MainControls& c = w.controls();
        const int templates = c.lviMain->topLevelItemCount();
        const int components = w.componentTable().ComponentCount();
        if (floor.templates() != templates || floor.components() != components)
            std::fprintf(stderr, "list floor: %d templates, %d components\n", floor.templates(),
                         floor.components());

        const QString n = sizeName(records);
        Report(QStringLiteral("ui_load_products_") + n, ms, QStringLiteral("ms"));
        Report(QStringLiteral("ui_load_products_floor_") + n, floorMs, QStringLiteral("ms"));
        if (floorMs > 0)
            Report(QStringLiteral("ui_load_products_vs_floor_") + n, ms / floorMs,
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
    QCoreApplication::processEvents(); // painted, as the floor's
    std::printf("%.3f\n", PeakRssMb());
    return 0;
}
REPLIKAT_BENCH_CHILD("load-peak", componentPeakChild);

// Peak memory of a fresh process that fills the floor's list of the same company and keeps
// it, as the window keeps its lists.
int floorPeakChild(const QStringList& args) {
    if (args.isEmpty())
        return 2;
    FloorWindow floor(args[0], kStartSize);
    if (!floor.ok())
        return 1;
    floor.load();
    QCoreApplication::processEvents();
    std::printf("%.3f\n", PeakRssMb());
    return 0;
}
REPLIKAT_BENCH_CHILD("floor-peak", floorPeakChild);

void mainWindowPeakMemory() {
    const int records = 1000000;
    const QString dir = GeneratedCompany(records);
    if (dir.isEmpty())
        return;
    const auto peak = [&dir](const char* child) {
        const QString out = RunChild(QString::fromLatin1(child), {dir});
        bool ok = false;
        const double mb = out.toDouble(&ok);
        return ok ? mb : -1.0;
    };
    const Paired paired = Alternate(
        kMinRounds, [&] { return peak("load-peak"); }, [&] { return peak("floor-peak"); });
    const QString n = sizeName(records);
    Report(QStringLiteral("ui_load_products_peak_rss_") + n, paired.program, QStringLiteral("MB"));
    Report(QStringLiteral("ui_load_products_floor_peak_rss_") + n, paired.floor,
           QStringLiteral("MB"));
    if (paired.floor > 0)
        Report(QStringLiteral("ui_load_products_peak_rss_vs_floor_") + n,
               paired.program / paired.floor, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(mainWindowPeakMemory);

// LoadProduct of a product with all 50 slots filled, in the 10,000-record company, beside the
// floor's bare reads of it shown in the same widgets.
void mainWindowLoadProduct() {
    const QString dir = GeneratedCompany(10000);
    if (dir.isEmpty())
        return;
    const QString code = FullBomProduct(dir);
    if (code.isEmpty())
        return;
    LoadedWindow loaded(dir, QStringLiteral("ui-product"));
    frmMain& w = *loaded.window;
    FloorWindow floor(dir, w.size());
    if (!floor.ok())
        return;
    const Paired paired = Alternate(9, Timed([&] {
                                        w.setSelectedCode(code);
                                        w.LoadProduct();
                                        QCoreApplication::processEvents();
                                    }),
                                    Timed([&] {
                                        floor.showProduct(code);
                                        QCoreApplication::processEvents();
                                    }));
    const int lines = w.controls().lviTran->topLevelItemCount();
    if (lines != 50 || floor.bomLines() != 50)
        std::fprintf(stderr, "LoadProduct: %d lines (floor %d) for %s\n", lines, floor.bomLines(),
                     qPrintable(code));
    ReportWithFloor(QStringLiteral("ui_load_product_50_components"), paired, QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(mainWindowLoadProduct);

} // namespace
} // namespace replikat::bench
