/*
 * Builds one main window whose company component comes from a factory. Each call of the factory
 * makes a new FakeStockData kept by the fixture, sets it up and lets the test's prepare fill it.
 * The window then gets a ForwardingStore that passes every call to that fake. Counters record how
 * many components were made and released and how often the program end ran. unload closes the
 * window before the fixture's members are destroyed.
 */
#include "mainfixture.h"

#include <QLabel>

namespace replikat::test {
namespace {

// Hands every call to the fixture's company and counts its own release.
class ForwardingStore : public StockDataComponent {
public:
    // Holds references only: the fake and the counter belong to the fixture. The destructor counts
    // each release, so tests can see when the window drops its component.
    ForwardingStore(FakeStockData& target, int& released) : t_(target), released_(released) {}
    ~ForwardingStore() override { ++released_; }
    QString LastError() const override { return t_.LastError(); }
    StoreErrorKind LastErrorKind() const override { return t_.LastErrorKind(); }
    QString StockCount() override { return t_.StockCount(); }
    bool Connect(const QString& p, const QString& u, const QString& w) override {
        return t_.Connect(p, u, w);
    }
    bool Disconnect() override { return t_.Disconnect(); }
    bool StartStockScan(const QString& a, const QString& b) override {
        return t_.StartStockScan(a, b);
    }
    bool NextStock() override { return t_.NextStock(); }
    bool FindStock(const QString& c) override { return t_.FindStock(c); }
    QString GetStockField(const QString& n) override { return t_.GetStockField(n); }
    bool AddStock(const QString& c, const QString& d) override { return t_.AddStock(c, d); }
    bool PutStockField(const QString& n, const QString& v) override {
        return t_.PutStockField(n, v);
    }
    QString GetSetupField(const QString& n) override { return t_.GetSetupField(n); }
    bool ReadStockList(StockListReader& reader, int max) override {
        return t_.ReadStockList(reader, max);
    }
    bool BeginWrites() override { return t_.BeginWrites(); }
    bool CommitWrites() override { return t_.CommitWrites(); }
    void AbandonWrites() override { t_.AbandonWrites(); }
    bool AddCopyLog(const CopyLogEntry& e) override { return t_.AddCopyLog(e); }
    bool ReadCopyLog(const QDateTime& s, QVector<CopyLogEntry>* e) override {
        return t_.ReadCopyLog(s, e);
    }

private:
    FakeStockData& t_;
    int& released_;
};

} // namespace

// Default options are saved before any window exists, and the company path points into the
// temporary folder.
MainFixture::MainFixture() {
    settings =
        std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")), secrets);
    settings->SaveOptions(DuplicationOptions::defaults());
    session.SageDataPath = dir.filePath(QStringLiteral("company"));
    session.SageDataVersion = QStringLiteral("12");
}

MainFixture::~MainFixture() {
    unload();
}

frmMain& MainFixture::create() {
    // Runs each time the window asks for a component. The fake starts disconnected with two setup
    // fields, then prepare fills it. store and the count are set before onCreateStore runs, so the
    // hook sees the new company.
    window = std::make_unique<frmMain>(session, *settings, windows, [this] {
        fake_ = std::make_unique<FakeStockData>();
        fake_->setConnected(false);
        fake_->setSetupField(QStringLiteral("STOCK_QTYDP"), QStringLiteral("2"));
        fake_->setSetupField(QStringLiteral("STOCK_UNITDP"), QStringLiteral("2"));
        if (prepare)
            prepare(*fake_);
        store = fake_.get();
        ++storesCreated;
        if (onCreateStore)
            onCreateStore();
        return std::unique_ptr<StockDataComponent>(
            std::make_unique<ForwardingStore>(*fake_, storesReleased));
    });
    window->setProgramEnd([this] { ++programEnds; });
    return *window;
}

// Creates the window only when there is none, so calling load again reruns Form_Load on the same
// window.
frmMain& MainFixture::load() {
    if (!window)
        create();
    window->Form_Load();
    return *window;
}

// Closing before the reset runs the window's close handling. With no window, it does nothing.
void MainFixture::unload() {
    if (window) {
        window->close();
        window.reset();
    }
}

QString MainFixture::status() const {
    return c().panel[1]->text();
}
QString MainFixture::userPanel() const {
    return c().panel[2]->text();
}

// Codes are the prefix plus the number padded to four digits: n = 3 and prefix "P" give P0001,
// P0002 and P0003, each described as "Item " followed by its code.
void MainFixture::addPlainRecords(FakeStockData& store, int n, const QString& prefix) {
    for (int i = 1; i <= n; ++i) {
        const QString code = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        store.addRecord(code, {{QStringLiteral("DESCRIPTION"), QStringLiteral("Item ") + code},
                               {QStringLiteral("SALES_PRICE"), QStringLiteral("10")},
                               {QStringLiteral("LAST_PURCHASE_PRICE"), QStringLiteral("4.5")}});
    }
}

} // namespace replikat::test
