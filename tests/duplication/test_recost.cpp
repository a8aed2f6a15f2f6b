// The recost rule on the BOM shapes, on a real company folder: what it finds, what it writes,
// that a copy made afterwards costs the same, and that a failure keeps nothing.
#include "bomshapes.h"

#include "catalogue/productview.h"
#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "duplication/recost.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/shared/companymeta.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace replikat;
using namespace replikat::test;

namespace {

// Passes every call to a real store but keeps the interface's default batch read, so the
// recost reads field by field, and fails the n-th AddRecostLog when asked to.
class FieldByField final : public StockDataComponent {
public:
    // Holds only a reference to the wrapped store, so that store must outlive this object. Every
    // call the class overrides passes through to the wrapped store, except AddRecostLog.
    explicit FieldByField(StockDataComponent& store) : t_(store) {}
    // This is the 1-based number of the AddRecostLog call that fails. At 0 no call fails, because
    // logs is at least 1 when it is compared.
    int failLogAt = 0;
    // Counts every AddRecostLog call, including the one made to fail.
    int logs = 0;
    // Once a log call has failed, "disk full" is reported until the next AddRecostLog clears it,
    // whatever other calls happen in between.
    QString LastError() const override { return fault_.isEmpty() ? t_.LastError() : fault_; }
    // The injected fault is always reported as StoreErrorKind::Other.
    StoreErrorKind LastErrorKind() const override {
        return fault_.isEmpty() ? t_.LastErrorKind() : StoreErrorKind::Other;
    }
    QString StockCount() override { return t_.StockCount(); }
    bool Connect(const QString& p, const QString& u, const QString& w) override {
        return t_.Connect(p, u, w);
    }
    bool Disconnect() override { return t_.Disconnect(); }
    bool StartStockScan(const QString& f, const QString& to) override {
        return t_.StartStockScan(f, to);
    }
    bool NextStock() override { return t_.NextStock(); }
    bool FindStock(const QString& code) override { return t_.FindStock(code); }
    QString GetStockField(const QString& name) override { return t_.GetStockField(name); }
    bool AddStock(const QString& code, const QString& d) override { return t_.AddStock(code, d); }
    bool PutStockField(const QString& n, const QString& v) override {
        return t_.PutStockField(n, v);
    }
    QString GetSetupField(const QString& name) override { return t_.GetSetupField(name); }
    bool BeginWrites() override { return t_.BeginWrites(); }
    bool CommitWrites() override { return t_.CommitWrites(); }
    void AbandonWrites() override { t_.AbandonWrites(); }
    bool AddCopyLog(const CopyLogEntry& e) override { return t_.AddCopyLog(e); }
    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* e) override {
        return t_.ReadCopyLog(since, e);
    }
    // With failLogAt 3, the first two calls reach the store, and the third returns false without
    // writing anything.
    bool AddRecostLog(const RecostLogEntry& e) override {
        fault_.clear();
        // The count is incremented before the comparison, so the first call is number 1.
        if (++logs == failLogAt) {
            fault_ = QStringLiteral("disk full");
            return false;
        }
        return t_.AddRecostLog(e);
    }

private:
    StockDataComponent& t_;
    QString fault_;
};

// Changes a company file behind any store's back, as an older program or damage would.
QString changeFile(const QString& path, const char* sql) {
    // Opens company.sqlite in the folder directly with SQLite and runs the statements. Returns an
    // empty string on success, otherwise SQLite's message.
    sqlite3* db = nullptr;
    const QByteArray file = QDir(path).filePath("company.sqlite").toUtf8();
    QString error;
    char* message = nullptr;
    if (sqlite3_open(file.constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    // Both calls accept a null pointer, so they run on every path.
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

double field(StockDataComponent& store, const QString& code, const char* name) {
    // A missing product gives -1, so it never compares equal to 0 or to any cost these tests
    // expect.
    if (!store.FindStock(code))
        return -1;
    // The stored field is text, converted by LeadingNumber before it is compared as a double.
    return LeadingNumber(store.GetStockField(QLatin1String(name)));
}

// Each expected entry is "code|fragment". The i-th problem must have exactly that code and a
// reason containing the fragment, so the order of problems matters. For example, "PART|has no BOM"
// matches the problem "PART|PART has no BOM components".
void compareProblems(const QVector<RecostProblem>& problems, const QStringList& expected) {
    QStringList seen;
    for (const RecostProblem& p : problems)
        seen << p.code + QLatin1Char('|') + p.reason;
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QStringList parts = expected[i].split(QLatin1Char('|'));
        // On a mismatch the message lists every problem seen, joined by "; ".
        QVERIFY2(seen[i].startsWith(parts[0] + QLatin1Char('|')) && seen[i].contains(parts[1]),
                 qPrintable(seen.join(QStringLiteral("; "))));
    }
}

} // namespace

// Runs the recost rule on company folders made under one temporary folder that lives as long as
// the test object.
class TestRecost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shapes_data();
    void shapes();
    void choosingProductsTakesTheirSubAssemblies();
    void multiplierSetsTheSalesPrice();
    void applyWritesOnlyTheTickedAndRefusesAStalePreview();
    void aFailedLogRowKeepsNothing();
    void theLogIsNeverChanged();
    void anOlderCompanyGetsTheLogWhenOpened();
    void anOlderCompanyGetsItsCompactBoms_data();
    void anOlderCompanyGetsItsCompactBoms();
    void aLargeCompanyCostsAsRecordByRecord_data();
    void aLargeCompanyCostsAsRecordByRecord();
    void aDamagedCompactBomIsNamed();

private:
    QTemporaryDir dir_;
    // Increments once per company, so every call, including each data row, gets a fresh numbered
    // folder.
    int made_ = 0;
    QString company(const BomShape& shape) {
        const QString path = dir_.filePath(QString::number(++made_));
        QString error;
        if (!MakeShapeCompany(path, shape, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }
    // Connects as MANAGER with an empty password. On failure it only warns and still returns the
    // store, so the test's next call fails instead.
    std::unique_ptr<StockDataComponent> open(const QString& path) {
        auto store = CreateCompanyStore();
        if (!store->Connect(path, QStringLiteral("MANAGER"), QString()))
            qWarning("%s", qPrintable(store->LastError()));
        return store;
    }
};

void TestRecost::shapes_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < BomShapes().size(); ++i)
        QTest::newRow(BomShapes()[i].name) << i;
}

void TestRecost::shapes() {
    QFETCH(int, index);
    const BomShape& shape = BomShapes()[index];
    const QString path = company(shape);
    auto store = open(path);
    const RecostSettings settings = SettingsFor(shape);

    const RecostPlan plan = PlanRecost(*store, settings);
    QVERIFY2(plan.ok, qPrintable(plan.error));
    QCOMPARE(NewCosts(plan.changes), shape.changes);
    compareProblems(plan.problems, shape.problems);
    QCOMPARE(plan.assemblies, shape.assemblies);

    // The store's own batch read and the per-field reads of the interface agree.
    FieldByField slow(*store);
    // FieldByField hides the store's batch read, so this plan is built from per-field reads. It
    // must reach the same costs and the same number of problems.
    const RecostPlan slowPlan = PlanRecost(slow, settings);
    QVERIFY(slowPlan.ok);
    QCOMPARE(NewCosts(slowPlan.changes), shape.changes);
    QCOMPARE(slowPlan.problems.size(), plan.problems.size());

    const RecostOutcome outcome = ApplyRecost(*store, settings);
    QVERIFY2(outcome.committed, qPrintable(outcome.error));
    // written counts the products actually stored, one per expected change.
    QCOMPARE(outcome.written, shape.changes.size());
    for (auto it = shape.changes.cbegin(); it != shape.changes.cend(); ++it) {
        QCOMPARE(field(*store, it.key(), "AVERAGE_COST_PRICE"), it.value());
        QCOMPARE(field(*store, it.key(), "LAST_PURCHASE_PRICE"), it.value());
    }
    // Every product with a problem is as it was.
    for (const RecostProblem& p : plan.problems) {
        // Products with problems start with an average cost of 0 and must still have it. Codes not
        // in the company are skipped.
        if (store->FindStock(p.code))
            QCOMPARE(field(*store, p.code, "AVERAGE_COST_PRICE"), 0.0);
    }
    // Nothing more to do, and a copy saved now costs what the recost wrote.
    QVERIFY(PlanRecost(*store, settings).changes.isEmpty());
    // For each changed product, a copy is built from its product view and saved as code + "-C".
    // Its total must equal the cost the recost wrote.
    for (auto it = shape.changes.cbegin(); it != shape.changes.cend(); ++it) {
        ProductViewRequest request;
        request.code = it.key();
        request.maxSlots = settings.maxSlots;
        request.qtyDecimals = settings.qtyDecimals;
        request.unitDecimals = settings.unitDecimals;
        const ProductView view = ReadProductView(*store, request);
        QVERIFY(view.found);
        DuplicateRequest copy;
        copy.sourceCode = it.key();
        copy.newCode = it.key() + QStringLiteral("-C");
        copy.description = QStringLiteral("copy");
        copy.costPriceText = view.costPrice;
        copy.salesPriceText = view.salesPrice;
        copy.unitDecimals = settings.unitDecimals;
        copy.maxSlots = settings.maxSlots;
        // Each BOM line of the view is carried over with its code, quantity, cost and tag.
        for (const BomLine& line : view.lines)
            copy.lines.append({line.code, line.qty, line.cost, line.tag});
        const DuplicateOutcome made = WriteDuplicate(*store, copy);
        QVERIFY2(made.committed, qPrintable(made.error));
        QCOMPARE(made.total, it.value());
    }
    store->Disconnect();

    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY2(ReadCompanyRecostLog(path, QDateTime(), &log, &error), qPrintable(error));
    QCOMPARE(log.size(), shape.changes.size());
    for (const RecostLogEntry& row : log) {
        QCOMPARE(row.user, QStringLiteral("MANAGER"));
        QCOMPARE(row.newCost, shape.changes.value(row.code));
        // Every log row has a valid time of writing.
        QVERIFY(row.when.isValid());
    }
}

void TestRecost::choosingProductsTakesTheirSubAssemblies() {
    // Traced costs: C-LOW = 4 x 0.25 = 1 and B-MID = 3 x 1 = 3. A-TOP is not chosen, so it stays
    // out of the plan.
    const BomShape shape{"chosen",
                         "A-TOP:B-MID*2; B-MID:C-LOW*3; C-LOW:PART*4; PART=0.25; "
                         "SHELF:PART*1; SHELF-001:PART*2; SHELF-01X:PART*3; SHELFX:PART*4",
                         "12",
                         2,
                         2,
                         {},
                         {},
                         0};
    auto store = open(company(shape));
    RecostSettings settings;
    settings.codes =
        QStringList{QStringLiteral("B-MID"), QStringLiteral("PART"), QStringLiteral("GONE")};
    RecostPlan plan = PlanRecost(*store, settings);
    // Choosing B-MID brings in its sub-assembly C-LOW, but not A-TOP, which uses B-MID.
    QCOMPARE(NewCosts(plan.changes), (QMap<QString, double>{{"B-MID", 3}, {"C-LOW", 1}}));
    // PART is a component without a BOM, and GONE is not a company code. Each becomes a problem
    // instead of being dropped.
    compareProblems(plan.problems, {"GONE|not in the company", "PART|has no BOM"});

    settings.codes.clear();
    settings.templateCode = QStringLiteral("SHELF");
    plan = PlanRecost(*store, settings);
    // With the template SHELF, the plan holds SHELF at 1 x 0.25 and SHELF-001 at 2 x 0.25 = 0.5.
    // SHELF-01X and SHELFX are left out.
    QCOMPARE(NewCosts(plan.changes), (QMap<QString, double>{{"SHELF", 0.25}, {"SHELF-001", 0.5}}));
}

void TestRecost::multiplierSetsTheSalesPrice() {
    // A = 2 x 1.25 + 3 x 0.5 = 4, equal to its stored cost, and B = 1 x 1.25 = 1.25.
    const BomShape shape{"priced", "A/4:C1*2,C2*3; B:C1*1; C1=1.25; C2=0.5", "12", 2, 2, {}, {}, 0};
    auto store = open(company(shape));
    RecostSettings settings;
    settings.multiplier = 1.5;
    const RecostPlan plan = PlanRecost(*store, settings);
    // A's cost is right; its sales price is not cost x 1.5 yet.
    QCOMPARE(plan.changes.size(), 2);
    QCOMPARE(plan.changes[0].code, QStringLiteral("A"));
    QCOMPARE(plan.changes[0].newCost, 4.0);
    // A is a change only because its sales price moves, from 0 to 4 x 1.5 = 6. Its cost difference
    // is 0.
    QCOMPARE(plan.changes[0].difference(), 0.0);
    QCOMPARE(plan.changes[0].newSalesPrice, 6.0);
    QCOMPARE(plan.changes[1].newSalesPrice, 1.88); // 1.25 x 1.5 = 1.875, shown to 2 places
    QVERIFY(ApplyRecost(*store, settings).committed);
    QCOMPARE(field(*store, QStringLiteral("B"), "SALES_PRICE"), 1.88);
    // Without a multiplier the sales price is left alone.
    settings.multiplier = 0;
    // The costs are already written and no multiplier is set, so nothing is left to change.
    QVERIFY(PlanRecost(*store, settings).changes.isEmpty());
}

void TestRecost::applyWritesOnlyTheTickedAndRefusesAStalePreview() {
    // With C1 at 1, A costs 2 x 1 = 2 and B costs 3 x 1 = 3.
    const BomShape shape{"ticks", "A:C1*2; B:C1*3; C1=1", "12", 2, 2, {}, {}, 0};
    const QString path = company(shape);
    auto store = open(path);
    const RecostSettings settings;
    const RecostPlan preview = PlanRecost(*store, settings);
    QCOMPARE(preview.changes.size(), 2);

    // A price changed after the check: nothing is written, and the error says to check again.
    QVERIFY(store->FindStock(QStringLiteral("C1")));
    QVERIFY(store->PutStockField(QStringLiteral("LAST_PURCHASE_PRICE"), QStringLiteral("2")));
    const QStringList onlyB{QStringLiteral("B")};
    // Only B is ticked, and the preview was planned before C1 changed, so the apply refuses it.
    RecostOutcome outcome = ApplyRecost(*store, settings, &onlyB, &preview);
    QVERIFY(!outcome.committed);
    QVERIFY2(outcome.error.contains(QStringLiteral("check again")), qPrintable(outcome.error));
    QVERIFY(outcome.error.endsWith(QStringLiteral("Nothing was written.")));
    // The refused apply left B's average cost at 0.
    QCOMPARE(field(*store, QStringLiteral("B"), "AVERAGE_COST_PRICE"), 0.0);

    // A plan made after the change sees C1 at 2, so B costs 3 x 2 = 6.
    const RecostPlan fresh = PlanRecost(*store, settings);
    outcome = ApplyRecost(*store, settings, &onlyB, &fresh);
    QVERIFY2(outcome.committed, qPrintable(outcome.error));
    QCOMPARE(outcome.written, 1);
    QCOMPARE(field(*store, QStringLiteral("B"), "AVERAGE_COST_PRICE"), 6.0);
    // A was not ticked, so its cost is untouched even though the plan had it.
    QCOMPARE(field(*store, QStringLiteral("A"), "AVERAGE_COST_PRICE"), 0.0);
    store->Disconnect();
    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY(ReadCompanyRecostLog(path, QDateTime(), &log, &error));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].code, QStringLiteral("B"));
    // The log keeps B's average cost from before the apply, 0, next to its new cost of 6.
    QCOMPARE(log[0].oldAverageCost, 0.0);
    QCOMPARE(log[0].newCost, 6.0);
}

void TestRecost::aFailedLogRowKeepsNothing() {
    // The three-level shape has three changes, so the third log call is the last one.
    const BomShape& shape = BomShapes()[2]; // three levels
    const QString path = company(shape);
    auto store = open(path);
    FieldByField failing(*store);
    // The first two log rows and their cost writes must be undone along with the third.
    failing.failLogAt = 3;
    const RecostOutcome outcome = ApplyRecost(failing, SettingsFor(shape));
    QVERIFY(!outcome.committed);
    // The store's error text, here the injected "disk full", reaches the outcome.
    QVERIFY2(outcome.error.contains(QStringLiteral("disk full")), qPrintable(outcome.error));
    for (auto it = shape.changes.cbegin(); it != shape.changes.cend(); ++it)
        QCOMPARE(field(*store, it.key(), "AVERAGE_COST_PRICE"), 0.0);
    store->Disconnect();
    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY(ReadCompanyRecostLog(path, QDateTime(), &log, &error));
    QVERIFY(log.isEmpty());
}

void TestRecost::theLogIsNeverChanged() {
    const BomShape& shape = BomShapes()[1];
    const QString path = company(shape);
    {
        // The store lives only in this block, so the file is closed to it before SQLite opens it
        // directly.
        auto store = open(path);
        QVERIFY(ApplyRecost(*store, SettingsFor(shape)).committed);
    }
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QDir(path).filePath("company.sqlite").toUtf8().constData(), &db),
             SQLITE_OK);
    // Each statement would change, remove, overwrite by id or duplicate log rows, and SQLite must
    // refuse every one.
    for (const char* sql :
         {"UPDATE recost_log SET new_cost = 1", "DELETE FROM recost_log",
          "INSERT OR REPLACE INTO recost_log (id, made_at, user_name, stock_code, "
          "old_average_cost, old_last_purchase_price, new_cost, "
          "old_sales_price, new_sales_price) "
          "SELECT id, made_at, 'X', stock_code, 0, 0, 0, 0, 0 FROM recost_log",
          "INSERT INTO recost_log SELECT * FROM recost_log"}) {
        char* message = nullptr;
        QVERIFY2(sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK, sql);
        sqlite3_free(message);
    }
    sqlite3_close(db);
    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY(ReadCompanyRecostLog(path, QDateTime(), &log, &error));
    // The single row from shape 1 is still there, with its user and its cost of 4.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].user, QStringLiteral("MANAGER"));
    QCOMPARE(log[0].newCost, 4.0);
}

// A company of format 2 (no log of recosts) reads as an empty log and gets the table when a
// session opens it.
void TestRecost::anOlderCompanyGetsTheLogWhenOpened() {
    const BomShape& shape = BomShapes()[1];
    const QString path = company(shape);
    // Dropping the log table and setting the version to 2 makes the company look like one made
    // before the log existed.
    QCOMPARE(changeFile(path, "DROP TABLE recost_log; UPDATE meta SET value = '2' "
                              "WHERE key = 'schema_version'"),
             QString());
    QVector<RecostLogEntry> log;
    QString error;
    // A company without the log table reads as an empty log, not as an error.
    QVERIFY2(ReadCompanyRecostLog(path, QDateTime(), &log, &error), qPrintable(error));
    QVERIFY(log.isEmpty());
    {
        auto store = open(path);
        QVERIFY(ApplyRecost(*store, SettingsFor(shape)).committed);
    }
    QVERIFY(ReadCompanyRecostLog(path, QDateTime(), &log, &error));
    QCOMPARE(log.size(), 1);
    sqlite3* db = nullptr;
    const QByteArray file = QDir(path).filePath("company.sqlite").toUtf8();
    QCOMPARE(sqlite3_open(file.constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'schema_version'", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // The session raised the stored version to the current one.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
             QByteArray::number(store::kSchemaVersion));
    sqlite3_finalize(st);
    // The log made by the upgrade refuses deletes, like the log of a new company.
    QVERIFY(sqlite3_exec(db, "DELETE FROM recost_log", nullptr, nullptr, nullptr) != SQLITE_OK);
    sqlite3_close(db);
}

// A company of format 3 keeps its BOMs in the slots alone: opened for writing it gets the
// compact copy made from them, and the recost finds what it found before.
void TestRecost::anOlderCompanyGetsItsCompactBoms_data() {
    // Uses the same rows as shapes(), one per BOM shape.
    shapes_data();
}

void TestRecost::anOlderCompanyGetsItsCompactBoms() {
    QFETCH(int, index);
    const BomShape& shape = BomShapes()[index];
    const QString path = company(shape);
    // Dropping the index and the bom_lines column, and setting the version to 3, leaves the BOMs
    // only in the component slots.
    QCOMPARE(changeFile(path, "DROP INDEX stock_recost; ALTER TABLE stock DROP COLUMN bom_lines; "
                              "UPDATE meta SET value = '3' WHERE key = 'schema_version'"),
             QString());
    auto store = open(path);
    QString why;
    // BomPassesAgree must find that both BOM readings agree once the copy is made. Otherwise why
    // says where they differ.
    QVERIFY2(BomPassesAgree(*store, &why), qPrintable(why));
    const RecostPlan plan = PlanRecost(*store, SettingsFor(shape));
    QVERIFY2(plan.ok, qPrintable(plan.error));
    QCOMPARE(NewCosts(plan.changes), shape.changes);
    QCOMPARE(plan.problems.size(), shape.problems.size());
    QCOMPARE(plan.assemblies, shape.assemblies);
}

namespace {

bool putBom(StockDataComponent& store, const QString& code, const QStringList& components) {
    // Adds the product, then fills component slots 1 to n in order, each with quantity 3. Returns
    // false at the first call that fails, and the store's LastError then tells why.
    if (!store.AddStock(code, QStringLiteral("Made for the test")))
        return false;
    for (int i = 0; i < components.size(); ++i) {
        const QString slot = QString::number(i + 1);
        if (!store.PutStockField(QStringLiteral("COMPONENT_CODE_") + slot, components[i]) ||
            !store.PutStockField(QStringLiteral("COMPONENT_QTY_") + slot, QStringLiteral("3")))
            return false;
    }
    return true;
}

// Several thousand records: read in many batches, most costed as they are read.
QString largeCompany(const QString& path) {
    // Both data rows use the same folder, so the company is generated once and the second row
    // reuses it.
    if (QFile::exists(QDir(path).filePath(QStringLiteral("company.sqlite"))))
        return path; // made for an earlier row
    QString error;
    // At least 6000 records are asked for, which the test checks through StockCount.
    if (!GenerateCompany(path, 6000, 7, &error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    return path;
}

} // namespace

// A company too large for one batch, with assemblies whose components come later in code
// order, sub-assemblies, an unknown component and a cycle among the generated ones: the
// recost finds what reading it record by record through the interface finds.
void TestRecost::aLargeCompanyCostsAsRecordByRecord_data() {
    // The same company is planned once without a multiplier, costs only, and once with sales
    // prices at cost x 1.75.
    QTest::addColumn<double>("multiplier");
    QTest::newRow("costs") << 0.0;
    QTest::newRow("and sales prices") << 1.75;
}

void TestRecost::aLargeCompanyCostsAsRecordByRecord() {
    QFETCH(double, multiplier);
    const QString path = largeCompany(dir_.filePath(QStringLiteral("large")));
    QVERIFY(!path.isEmpty());
    auto store = open(path);
    QVERIFY(store->StockCount().toInt() >= 6000);
    // The first row adds these records. The second row finds them already there, and since only
    // plans run, the company is the same for both rows.
    if (!store->FindStock(QStringLiteral("AAA-FIRST"))) {
        // AAA-FIRST sorts first but uses ZZZ-SUB, a sub-assembly that sorts late, together with
        // generated parts.
        QVERIFY2(putBom(*store, QStringLiteral("AAA-FIRST"),
                        {QStringLiteral("ZZZ-SUB"), QStringLiteral("PART0000001")}),
                 qPrintable(store->LastError()));
        QVERIFY(putBom(*store, QStringLiteral("ZZZ-SUB"),
                       {QStringLiteral("PART0000002"), QStringLiteral("PROD0000100")}));
        // MMM-UNKNOWN uses a code that is not in the company, and CYCLE-A and CYCLE-B use each
        // other.
        QVERIFY(putBom(*store, QStringLiteral("MMM-UNKNOWN"), {QStringLiteral("NO-SUCH-PART")}));
        QVERIFY(putBom(*store, QStringLiteral("CYCLE-A"), {QStringLiteral("CYCLE-B")}));
        QVERIFY(putBom(*store, QStringLiteral("CYCLE-B"), {QStringLiteral("CYCLE-A")}));
    }
    RecostSettings settings;
    settings.multiplier = multiplier;
    const RecostPlan plan = PlanRecost(*store, settings);
    QVERIFY2(plan.ok, qPrintable(plan.error));
    FieldByField oneByOne(*store);
    // Reading field by field through the interface gives the expected plan for the batch read to
    // match.
    const RecostPlan expected = PlanRecost(oneByOne, settings);
    QVERIFY2(expected.ok, qPrintable(expected.error));
    QCOMPARE(plan.recordsRead, expected.recordsRead);
    QCOMPARE(plan.assemblies, expected.assemblies);
    QVERIFY(plan.changes.size() > 1000);
    QCOMPARE(plan.changes.size(), expected.changes.size());
    // The changes are compared position by position, with exact equality of the doubles. A
    // mismatch names the product's code.
    for (int i = 0; i < plan.changes.size(); ++i) {
        const RecostChange& a = plan.changes[i];
        const RecostChange& b = expected.changes[i];
        QCOMPARE(a.code, b.code);
        QCOMPARE(a.description, b.description);
        QVERIFY2(a.newCost == b.newCost && a.newSalesPrice == b.newSalesPrice &&
                     a.storedAverageCost == b.storedAverageCost,
                 qPrintable(a.code));
    }
    QCOMPARE(plan.problems.size(), expected.problems.size());
    QStringList problems;
    for (int i = 0; i < plan.problems.size(); ++i) {
        QCOMPARE(plan.problems[i].code, expected.problems[i].code);
        QCOMPARE(plan.problems[i].reason, expected.problems[i].reason);
        problems << plan.problems[i].code;
    }
    // The unknown component and the cycle show up as problems. Only CYCLE-A is checked here.
    QVERIFY(problems.contains(QStringLiteral("MMM-UNKNOWN")));
    QVERIFY(problems.contains(QStringLiteral("CYCLE-A")));
    // AAA-FIRST is costed even though its sub-assembly is read after it.
    const auto sub = std::find_if(plan.changes.cbegin(), plan.changes.cend(),
                                  [](const RecostChange& c) { return c.code == "AAA-FIRST"; });
    QVERIFY(sub != plan.changes.cend());
}

// A compact BOM copy that is not in its format, deep in a large company: the plan fails and
// names the record, and nothing is half-read into it.
void TestRecost::aDamagedCompactBomIsNamed() {
    // This uses its own folder, so the damage never reaches the company shared by the
    // large-company rows.
    const QString path = largeCompany(dir_.filePath(QStringLiteral("damaged")));
    QVERIFY(!path.isEmpty());
    // The compact copy of the highest code that has one is replaced with text out of format.
    QCOMPARE(changeFile(path, "UPDATE stock SET bom_lines = '1 2 99 X\n' WHERE stock_code = "
                              "(SELECT max(stock_code) FROM stock WHERE bom_lines <> '')"),
             QString());
    auto store = open(path);
    const RecostPlan plan = PlanRecost(*store, RecostSettings());
    QVERIFY(!plan.ok);
    QVERIFY2(plan.error.contains(QStringLiteral("cannot be read")), qPrintable(plan.error));
    // The error names the damaged record, whose code contains PROD.
    QVERIFY2(plan.error.contains(QStringLiteral("PROD")), qPrintable(plan.error));
    // The failed plan holds no changes at all, including none read before the damaged record.
    QVERIFY(plan.changes.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecost)
#include "test_recost.moc"
