/*
 * Checks any StockDataComponent against one shared contract: each test gets a store from
 * createComponent, connects it to a fresh company from makeFixtureCompany, and drives the public
 * calls the way the program does. The fixture holds six records, AB, ABC, ABC-002, ABC-007, PART1
 * and PART2, so counts, scan orders and field values below are fixed. Scans run StartStockScan,
 * then NextStock and GetStockField, or ReadStockList with a reader that is asked each record's
 * detail and then handed the row. Writes go through AddStock and PutStockField, singly or inside
 * BeginWrites/CommitWrites/AbandonWrites groups. Results are then checked through a second
 * session, the copy log and three passes over the BOMs.
 */
#include "stockdatacontract.h"

#include "core/numbertext.h"
#include "stockdata/fieldcatalogue.h"

#include <QTest>

namespace replikat::test {
namespace {

// Every record's BOM as one text a line: "CODE slot component quantity". With `packed`, it
// takes rows whose lines come packed and unpacks them itself.
class BomLister final : public BomRecordReader {
public:
    // The flag is only reported through takesPackedLines; the store decides from it whether the
    // rows it hands over may come packed.
    explicit BomLister(bool packed = false) : packed_(packed) {}
    // Grows across every take call of one pass, one entry per slot line, so two listers that saw
    // the same BOMs hold equal lists.
    QStringList lines;
    // Set by UnpackBomRecordLines when a packed row cannot be unpacked; compareBomPasses requires
    // it empty.
    QString damaged;
    bool takesPackedLines() const override { return packed_; }
    // Packed rows are unpacked into unpacked_ and read from there; other rows are read straight
    // from the views the store hands over, which only live for this call, hence the copy into
    // QStrings.
    void take(const BomRecordRow& row) override {
        const BomLineView* slots = row.lines;
        int count = row.lineCount;
        if (row.packed) {
            // On a damaged row the whole row is skipped, so its lines go missing and the later
            // comparison fails as well as the damaged check.
            if (!UnpackBomRecordLines(row, &unpacked_, &damaged))
                return;
            // The pointer is taken only after unpacking, since filling the reused vector may move
            // its storage.
            slots = unpacked_.data();
            count = static_cast<int>(unpacked_.size());
        }
        // One text per slot, e.g. "ABC 7 [PART1] 123456789.123456"; the brackets keep leading and
        // trailing spaces of a component code visible in a comparison.
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("%1 %2 [%3] %4")
                         .arg(row.code.toString())
                         .arg(slots[i].slot)
                         .arg(slots[i].code.toString(), GeneralNumber(slots[i].quantity));
    }

private:
    bool packed_;
    // Reused for every packed row of the pass, so its room is taken once rather than per row.
    std::vector<BomLineView> unpacked_;
};

// The store's own pass over the BOMs (its compact copy of the slots, unpacked by the store or
// by the reader) beside the interface's pass that reads every slot field of every record: the
// three must agree.
void compareBomPasses(StockDataComponent& store) {
    // All three passes get the same second argument, so any difference between them comes from how
    // the lines are produced, not from what is asked for.
    BomLister compact;
    QVERIFY2(store.ReadBomRecords(compact, 50), qPrintable(store.LastError()));
    BomLister packed(true);
    QVERIFY2(store.ReadBomRecords(packed, 50), qPrintable(store.LastError()));
    // Checked before the comparisons so that a failed unpack reports its own reason instead of
    // only a mismatch of lines.
    QVERIFY2(packed.damaged.isEmpty(), qPrintable(packed.damaged));
    BomLister slots;
    // The qualified call runs the base class's ReadBomRecords, skipping any override the store
    // has, so this lister gets the field-by-field pass the other two are measured against.
    QVERIFY2(store.StockDataComponent::ReadBomRecords(slots, 50), qPrintable(store.LastError()));
    QCOMPARE(compact.lines, slots.lines);
    QCOMPARE(packed.lines, slots.lines);
}

// Empty bounds leave that end of the range open: no bounds gives all six codes, "ABD" to "" gives
// PART1 and PART2. The result of StartStockScan is not checked, so a refused scan shows up as an
// empty list.
QStringList scanCodes(StockDataComponent& store, const QString& from = QString(),
                      const QString& to = QString()) {
    QStringList codes;
    store.StartStockScan(from, to);
    while (store.NextStock())
        codes << store.GetStockField(QStringLiteral("STOCK_CODE"));
    return codes;
}

// Read from the template in this order and written back by index into the copy, so the list and
// the read values must stay parallel; index 2, CUSTOM_1, is the one checked for "Oak".
const QStringList kCopiedFields = {"ASSEMBLY_LEVEL",
                                   "COMMODITY_CODE",
                                   "CUSTOM_1",
                                   "CUSTOM_2",
                                   "CUSTOM_3",
                                   "DEPT_NUMBER",
                                   "IGNORE_STK_LVL_FLAG",
                                   "INTRASTAT_COMMODITY_CODE",
                                   "ITEM_TYPE",
                                   "LOCATION",
                                   "NOMINAL_CODE",
                                   "PURCHASE_NOMINAL_CODE",
                                   "PURCHASE_REF",
                                   "QTY_REORDER",
                                   "QTY_REORDER_LEVEL",
                                   "STOCK_CAT",
                                   "SUPPLIER_PART_NUMBER",
                                   "TAX_CODE",
                                   "UNIT_OF_SALE",
                                   "UNIT_WEIGHT",
                                   "WEB_DESCRIPTION",
                                   "WEB_IMAGE",
                                   "WEB_LONGDESCRIPTION",
                                   "WEB_PUBLISH",
                                   "WEB_SPECIAL_OFFER"};

// Declared here so earlier tests could use it; the definition sits in the second unnamed namespace
// block further down, which is the same namespace of this file.
CopyLogEntry logRow(const char* templateCode, const char* newCode, double cost, double price,
                    int lines);
// The detail a list reader asks for by code: PART1 and PART2 want description and price, ABC
// exactly wants its description, every other code only the code. The tests use it both to answer
// the store and to check what came back.
ListDetail fixtureDetail(QStringView code) {
    if (code.startsWith(QLatin1String("PART")))
        return ListDetail::DescriptionAndPrice;
    return code == QLatin1String("ABC") ? ListDetail::Description : ListDetail::Code;
}

// A row of the list pass kept as strings, since the row's own texts are only views.
struct ListedRecord {
    QString code;
    QString description;
    // Only filled meaningfully when detail is DescriptionAndPrice; readers compare it only then.
    double lastPurchasePrice = 0;
    ListDetail detail = ListDetail::Code;
    // Defaults to true; listBatchesMatchTheRecordPass requires every row the store hands over to
    // say complete.
    bool complete = true;
};

// Collects one batch; asked counts detail calls so readInBatches can check that each record taken
// was asked about exactly once.
class CollectingReader final : public StockListReader {
public:
    std::vector<ListedRecord> rows;
    int asked = 0;
    // Each record is asked about before it is taken, so asked must equal the number of rows at the
    // end of the call.
    ListDetail detail(QStringView code) override {
        ++asked;
        return fixtureDetail(code);
    }
    // Copies the row's texts at once, since the views in StockListRow are only valid during this
    // call.
    void take(const StockListRow& row) override {
        rows.push_back({row.code.toString(), row.description.toString(), row.lastPurchasePrice,
                        row.detail, row.complete});
    }
};

// The whole pass through ReadStockList in batches of `max`, checking what each call answers.
std::vector<ListedRecord> readInBatches(StockDataComponent& store, int max) {
    // A new reader per call keeps each batch's asked and row counts apart. With the fixture and
    // max 4: the first call gives 4 rows and true, the second 2 rows and false, six in all. With
    // max 6 either a first call of 6 rows with false, or 6 with true and then 0 with false,
    // passes.
    std::vector<ListedRecord> all;
    for (;;) {
        CollectingReader batch;
        const bool more = store.ReadStockList(batch, max);
        // When the store says more may follow, a short batch means records were lost; the empty
        // result then fails the caller's size check.
        if (more && static_cast<int>(batch.rows.size()) != max) {
            qWarning("a full batch is expected when more may follow");
            return {};
        }
        // Any failed check returns an empty list after a warning rather than a partial one, so the
        // caller's own comparisons fail instead of passing on half the data.
        if (batch.asked != static_cast<int>(batch.rows.size())) {
            qWarning("each record is asked about once, before it is taken");
            return {};
        }
        all.insert(all.end(), batch.rows.begin(), batch.rows.end());
        if (!more)
            return all;
    }
}

} // namespace

// A failed Connect only warns and the store is still returned, so the test fails later at its
// first call that needs a session, with the reason already in the log.
std::unique_ptr<StockDataComponent>
StockDataContract::connected(const QString& path, const QString& user, const QString& password) {
    auto store = createComponent();
    if (!store->Connect(path, user, password))
        qWarning("Connect failed: %s", qPrintable(store->LastError()));
    return store;
}

void StockDataContract::listPassDeliversRecordsInCodeOrder() {
    auto store = connected(makeFixtureCompany());
    // The count comes back as text, not as a number.
    QCOMPARE(store->StockCount(), QStringLiteral("6"));
    QVERIFY(store->StartStockScan(QString(), QString()));
    QStringList codes;
    QStringList descriptions;
    QStringList prices;
    while (store->NextStock()) {
        codes << store->GetStockField(QStringLiteral("STOCK_CODE"));
        descriptions << store->GetStockField(QStringLiteral("DESCRIPTION"));
        prices << store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
    }
    QCOMPARE(store->LastError(), QString()); // the end of the scan, not a failure
    // A template comes before its numbered copies.
    QCOMPARE(codes, (QStringList{"AB", "ABC", "ABC-002", "ABC-007", "PART1", "PART2"}));
    // Index 1 is ABC, the record whose description, slots and prices the fixture spells out.
    QCOMPARE(descriptions.at(1), QStringLiteral("Garden bench"));
    QCOMPARE(prices.at(1), QStringLiteral("12.5"));
    // Index 4 is PART1, the part whose last purchase price is 3.25.
    QCOMPARE(prices.at(4), QStringLiteral("3.25"));
    // Other fields of a scanned record are there too.
    QVERIFY(store->StartStockScan(QString(), QString()));
    // Two steps of a new scan land on ABC, whose first slot holds PART1, as productViewCallOrder
    // also shows.
    QVERIFY(store->NextStock());
    QVERIFY(store->NextStock());
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_CODE_1")), QStringLiteral("PART1"));
    // A second pass gives the same records again.
    QCOMPARE(scanCodes(*store), codes);
}

void StockDataContract::scanOfARange() {
    auto store = connected(makeFixtureCompany());
    // Both bounds are inclusive: ABC and ABC-007 themselves are in the result.
    QCOMPARE(scanCodes(*store, "ABC", "ABC-007"), (QStringList{"ABC", "ABC-002", "ABC-007"}));
    // A start that is not a code begins at the next code after it; "ABD" sorts after ABC-007 and
    // before PART1.
    QCOMPARE(scanCodes(*store, "ABD", ""), (QStringList{"PART1", "PART2"}));
    // A start beyond the last code yields no records.
    QCOMPARE(scanCodes(*store, "Q", ""), QStringList());
}

void StockDataContract::listBatchesMatchTheRecordPass_data() {
    // 1 and 2 force many calls, 6 is exactly the fixture's record count, 512 is more than the
    // whole company.
    QTest::addColumn<int>("max");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("exactly all") << 6;
    QTest::newRow("more than all") << 512;
}

void StockDataContract::listBatchesMatchTheRecordPass() {
    QFETCH(int, max);
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->StartStockScan(QString(), QString()));
    // The batch pass comes first so its results can be set against a record-by-record pass over
    // the same scan.
    const std::vector<ListedRecord> entries = readInBatches(*store, max);
    QCOMPARE(store->LastError(), QString()); // the end of the scan, not a failure

    QStringList codes;
    QStringList prices;
    QStringList descriptions;
    QVERIFY(store->StartStockScan(QString(), QString()));
    while (store->NextStock()) {
        codes << store->GetStockField(QStringLiteral("STOCK_CODE"));
        descriptions << store->GetStockField(QStringLiteral("DESCRIPTION"));
        prices << store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
    }
    // Both passes must see the same records in the same order before the fields are compared
    // pairwise.
    QCOMPARE(static_cast<int>(entries.size()), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        const ListedRecord& e = entries[static_cast<size_t>(i)];
        QCOMPARE(e.code, codes.at(i));
        QVERIFY(e.complete);
        QCOMPARE(e.detail, fixtureDetail(codes.at(i)));
        // Description is only promised when more than the code was asked for.
        if (e.detail != ListDetail::Code)
            QCOMPARE(e.description, descriptions.at(i));
        // The batch gives a double and the record pass a text, so both are brought to three
        // decimals; the text goes through LeadingNumber first.
        if (e.detail == ListDetail::DescriptionAndPrice)
            QCOMPARE(FormatNumber(e.lastPurchasePrice, 3),
                     FormatNumber(LeadingNumber(prices.at(i)), 3));
    }

    // Batches go on where record-by-record reading stopped.
    QVERIFY(store->StartStockScan(QString(), QString()));
    // Two records are used up by NextStock, so the batches must begin at the third record,
    // ABC-002.
    QVERIFY(store->NextStock());
    QVERIFY(store->NextStock());
    const std::vector<ListedRecord> rest = readInBatches(*store, max);
    QCOMPARE(static_cast<int>(rest.size()), codes.size() - 2);
    QCOMPARE(rest.front().code, codes.at(2));
    QCOMPARE(rest.back().code, codes.last());
    // A range scan is read in batches too.
    QVERIFY(store->StartStockScan(QStringLiteral("ABC"), QStringLiteral("ABC-007")));
    // ABC to ABC-007 holds three records, whatever the batch size.
    const std::vector<ListedRecord> range = readInBatches(*store, max);
    QCOMPARE(static_cast<int>(range.size()), 3);
    QCOMPARE(range.back().code, QStringLiteral("ABC-007"));
    // Calls of both kinds take turns, each going on after the last record handed out.
    QVERIFY(store->StartStockScan(QString(), QString()));
    CollectingReader start;
    // Two rows of six with true returned, since four are still left.
    QVERIFY(store->ReadStockList(start, 2));
    QCOMPARE(start.rows.size(), size_t(2));
    // NextStock picks up after the last record the batch handed out, i.e. codes.at(2), not at the
    // scan's start.
    QVERIFY(store->NextStock());
    QCOMPARE(store->GetStockField(QStringLiteral("STOCK_CODE")), codes.at(2));
    // The batches then go on after the record NextStock gave, so three of six remain.
    const std::vector<ListedRecord> turns = readInBatches(*store, max);
    QCOMPARE(static_cast<int>(turns.size()), codes.size() - 3);
    QCOMPARE(turns.front().code, codes.at(3));
    QCOMPARE(turns.back().code, codes.last());
}

void StockDataContract::listBatchPriceFormatsAsItsText_data() {
    // Each row writes a price whose double and text forms could round apart: 1.005 and -2.675 are
    // not exact in binary, the tiny and eighteen-digit values go past double's exact digits, and
    // the 309-digit value sits near the top of double's range.
    QTest::addColumn<QString>("written");
    QTest::newRow("12.5") << "12.5";
    QTest::newRow("half at two places") << "1.005";
    QTest::newRow("negative half") << "-2.675";
    QTest::newRow("tenth") << "0.1";
    QTest::newRow("tiny") << "0.0000000000000000001";
    QTest::newRow("eighteen digits") << "123456789012345678";
    QTest::newRow("nearly the largest")
        << QStringLiteral("17976931348623157") + QString(292, QLatin1Char('0'));
    QTest::newRow("zero") << "0";
}

// Writes the price on PART1, reads its stored text, then lists only PART1 in batches; at 0, 2, 3
// and 15 decimals the batch's double must format exactly as the parsed text does.
void StockDataContract::listBatchPriceFormatsAsItsText() {
    QFETCH(QString, written);
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->FindStock(QStringLiteral("PART1")));
    QVERIFY2(store->PutStockField(QStringLiteral("LAST_PURCHASE_PRICE"), written),
             qPrintable(store->LastError()));
    // Finding the record again makes the read come from the store rather than from what the write
    // just set.
    QVERIFY(store->FindStock(QStringLiteral("PART1")));
    const QString text = store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
    QVERIFY(store->StartStockScan(QStringLiteral("PART1"), QStringLiteral("PART1")));
    const std::vector<ListedRecord> entries = readInBatches(*store, 4);
    QCOMPARE(static_cast<int>(entries.size()), 1);
    for (const int decimals : {0, 2, 3, 15}) {
        QCOMPARE(FormatNumber(entries.front().lastPurchasePrice, decimals),
                 FormatNumber(LeadingNumber(text), decimals));
    }
}

void StockDataContract::listBatchNeedsAScan() {
    auto store = connected(makeFixtureCompany());
    CollectingReader batch;
    // ReadStockList with no scan started must refuse with a reason and take no rows.
    QVERIFY(!store->ReadStockList(batch, 4));
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(batch.rows.empty());
    // The same call after Disconnect must refuse too; the reader is reused and left empty by the
    // first refusal.
    QVERIFY(store->Disconnect());
    QVERIFY(!store->ReadStockList(batch, 4));
    QVERIFY(!store->LastError().isEmpty());
}

// Texts are decoded into reused room: every length around the widths it is copied in, and
// texts that are not ASCII anywhere in them, must come out as written, row after row.
void StockDataContract::listBatchReadsTextsOfEveryKind_data() {
    // The labels name the lengths and accent positions the rows aim at; the last row holds a
    // character outside the BMP, so it takes two UTF-16 units.
    QTest::addColumn<QString>("description");
    QTest::newRow("empty") << "";
    QTest::newRow("seven") << "Oak leg";
    QTest::newRow("eight") << "Oak legs";
    QTest::newRow("fifteen") << "Oak leg, sande";
    QTest::newRow("sixteen") << "Oak leg, sanded.";
    QTest::newRow("seventeen") << "Oak leg, sanded!!";
    QTest::newRow("twenty-five") << "Oak leg, sanded and oiled";
    QTest::newRow("accent first") << "Äsche plank";
    QTest::newRow("accent at 20") << "Oak leg, sanded and Ölt";
    QTest::newRow("accent at 40") << "Oak leg, sanded and oiled, twice over Ölt";
    QTest::newRow("outside the BMP") << "Leg \U0001F333 tree";
}

void StockDataContract::listBatchReadsTextsOfEveryKind() {
    QFETCH(QString, description);
    // Codes PART15, PART16Ä and PART17 sort after PART1 and before PART2, so the range below takes
    // exactly these three.
    auto store = connected(makeFixtureCompany());
    // Around the new one, records whose texts are longer and shorter, so that room left
    // over from the row before would show.
    const QString longer = QString(60, QLatin1Char('x'));
    // The 60-character description before and the one-character description after the tested one
    // make leftover room from a neighbouring row show up.
    QVERIFY2(store->AddStock(QStringLiteral("PART15"), longer), qPrintable(store->LastError()));
    QVERIFY2(store->AddStock(QStringLiteral("PART16Ä"), description),
             qPrintable(store->LastError()));
    QVERIFY2(store->AddStock(QStringLiteral("PART17"), QStringLiteral("y")),
             qPrintable(store->LastError()));
    QVERIFY(store->StartStockScan(QStringLiteral("PART15"), QStringLiteral("PART17")));
    // Batches of two put the tested row in the first batch with PART15 and PART17 alone in the
    // second, so both batch ends are crossed.
    const std::vector<ListedRecord> rows = readInBatches(*store, 2);
    QCOMPARE(static_cast<int>(rows.size()), 3);
    QCOMPARE(rows[0].description, longer);
    // The code with Ä checks that a non-ASCII code also comes back as written.
    QCOMPARE(rows[1].code, QStringLiteral("PART16Ä"));
    QCOMPARE(rows[1].description, description);
    QCOMPARE(rows[2].description, QStringLiteral("y"));
}

// A reader that fails in the middle ends that pass and leaves the store fit for the next.
void StockDataContract::listBatchSurvivesAThrowingReader() {
    // A type of its own, so only this test's exception is caught and any other escapes to the
    // framework.
    struct Thrown {};
    class ThrowingReader final : public StockListReader {
    public:
        int taken = 0;
        ListDetail detail(QStringView code) override { return fixtureDetail(code); }
        void take(const StockListRow&) override {
            // The throw comes out of the third take, in the middle of the pass and of the batch of
            // 512.
            if (++taken == 3)
                throw Thrown();
        }
    };
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->StartStockScan(QString(), QString()));
    ThrowingReader reader;
    bool thrown = false;
    try {
        // The store must let the reader's exception pass through rather than catch it; otherwise
        // thrown stays false.
        store->ReadStockList(reader, 512);
    } catch (const Thrown&) {
        thrown = true;
    }
    QVERIFY(thrown);
    // No row after the third was handed to the reader.
    QCOMPARE(reader.taken, 3);
    // The company can be written and read in full again.
    QVERIFY2(store->AddStock(QStringLiteral("PART3"), QStringLiteral("Dowel")),
             qPrintable(store->LastError()));
    QVERIFY(store->StartStockScan(QString(), QString()));
    const std::vector<ListedRecord> rows = readInBatches(*store, 4);
    // Six fixture records plus PART3, which sorts after PART2 and so comes last.
    QCOMPARE(static_cast<int>(rows.size()), 7);
    QCOMPARE(rows.back().code, QStringLiteral("PART3"));
    QVERIFY(store->Disconnect());
}

void StockDataContract::productViewCallOrder() {
    // The calls come in the order a product view makes them: find the record, read its texts, then
    // every slot code and quantity from 1 to 50.
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Garden bench"));
    QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("100"));
    QCOMPARE(store->GetStockField(QStringLiteral("MEMO")), QStringLiteral("Line one\nLine two"));
    QStringList codes;
    QStringList qtys;
    for (int slot = 1; slot <= 50; ++slot) {
        codes << store->GetStockField(ComponentCodeFieldName(slot));
        qtys << store->GetStockField(ComponentQtyFieldName(slot));
    }
    // An empty slot reads as an empty code with quantity "0"; MISSING is a slot whose code has no
    // record of its own, as the FindStock below shows.
    QCOMPARE(codes.mid(0, 5), (QStringList{"PART1", "", "PART2", "MISSING", ""}));
    QCOMPARE(qtys.mid(0, 5), (QStringList{"2", "0", "1.5", "1", "0"}));

    QVERIFY(store->FindStock(QStringLiteral("PART1")));
    QCOMPARE(store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE")), QStringLiteral("3.25"));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Oak slat"));
    QVERIFY(store->FindStock(QStringLiteral("PART2")));
    QVERIFY(!store->FindStock(QStringLiteral("MISSING")));
    // Finding ABC again after other records were current gives ABC's fields again, so each find
    // replaces the current record.
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QCOMPARE(store->GetStockField(QStringLiteral("STOCK_CODE")), QStringLiteral("ABC"));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Garden bench"));
}

void StockDataContract::emptyComponentSlotReadsEmptyCodeAndZero() {
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->FindStock(QStringLiteral("AB")));
    // Slot 50 is the last slot; reading it empty must not leave an error.
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_CODE_50")), QString());
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_QTY_50")), QStringLiteral("0"));
    QCOMPARE(store->LastError(), QString());
}

void StockDataContract::duplicationCallOrderStoresEveryWrite() {
    const QString path = makeFixtureCompany();
    {
        auto store = connected(path);
        QVERIFY(store->FindStock(QStringLiteral("ABC")));
        QStringList copied;
        for (const QString& name : kCopiedFields)
            copied << store->GetStockField(name);
        QCOMPARE(copied.at(2), QStringLiteral("Oak"));
        QStringList discountQty;
        QStringList discountRate;
        for (int level = 1; level <= 10; ++level) {
            discountQty << store->GetStockField(DiscountQtyFieldName(0, level));
            discountRate << store->GetStockField(DiscountRateFieldName(0, level));
        }
        // Levels past those the fixture fills read as "0", so only the first two levels are
        // copied.
        QCOMPARE(discountQty.mid(0, 3), (QStringList{"5", "10", "0"}));

        // AddStock makes the new record current, so the writes below land in ABC-008 without a
        // FindStock.
        QVERIFY(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Garden bench copy")));
        for (int i = 0; i < kCopiedFields.size(); ++i)
            QVERIFY2(store->PutStockField(kCopiedFields[i], copied[i]),
                     qPrintable(store->LastError()));
        for (int level = 1; level <= 2; ++level) {
            QVERIFY(store->PutStockField(DiscountQtyFieldName(0, level), discountQty[level - 1]));
            QVERIFY(store->PutStockField(DiscountRateFieldName(0, level), discountRate[level - 1]));
        }
        QVERIFY(store->PutStockField(QStringLiteral("COMPONENT_CODE_1"), QStringLiteral("PART1")));
        QVERIFY(store->PutStockField(QStringLiteral("COMPONENT_QTY_1"), QStringLiteral("2")));
        QVERIFY(store->PutStockField(QStringLiteral("COMPONENT_CODE_2"), QStringLiteral("PART2")));
        QVERIFY(store->PutStockField(QStringLiteral("COMPONENT_QTY_2"), QStringLiteral("1.5")));
        QVERIFY(store->PutStockField(QStringLiteral("ASSEMBLY_LEVEL"), QStringLiteral("1")));
        QVERIFY(store->PutStockField(QStringLiteral("AVERAGE_COST_PRICE"), QStringLiteral("8.01")));
        QVERIFY(
            store->PutStockField(QStringLiteral("LAST_PURCHASE_PRICE"), QStringLiteral("8.01")));
        QVERIFY(store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("12.5")));
        // The trailing line break must survive the write and come back unchanged.
        QVERIFY(store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("New\nnotes\n")));
        // The writing session reads its own writes.
        QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("12.5"));
        // No commit call: the record must be complete as the last write returns. Another
        // session sees it while this one is still open.
        auto other = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
        // A second user, since the default user's session is still held here.
        QVERIFY(other->FindStock(QStringLiteral("ABC-008")));
        QCOMPARE(other->GetStockField(QStringLiteral("MEMO")), QStringLiteral("New\nnotes\n"));
    }
    // A fresh session reads what the closed one stored, not a copy it kept itself.
    auto store = connected(path);
    QVERIFY(store->FindStock(QStringLiteral("ABC-008")));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")),
             QStringLiteral("Garden bench copy"));
    QCOMPARE(store->GetStockField(QStringLiteral("CUSTOM_1")), QStringLiteral("Oak"));
    QCOMPARE(store->GetStockField(QStringLiteral("UNIT_WEIGHT")), QStringLiteral("24.5"));
    QCOMPARE(store->GetStockField(QStringLiteral("DISC_ALEVEL_2_RATE")), QStringLiteral("5"));
    QCOMPARE(store->GetStockField(QStringLiteral("DISC_ALEVEL_3_QTY")), QStringLiteral("0"));
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_CODE_2")), QStringLiteral("PART2"));
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_QTY_2")), QStringLiteral("1.5"));
    QCOMPARE(store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE")), QStringLiteral("8.01"));
    QCOMPARE(store->GetStockField(QStringLiteral("MEMO")), QStringLiteral("New\nnotes\n"));
    // AB, ABC, ABC-002 and ABC-007 sort before ABC-008, so it takes index 4, just ahead of PART1.
    QCOMPARE(scanCodes(*store).indexOf(QStringLiteral("ABC-008")), 4);
}

void StockDataContract::newRecordStartsEmpty() {
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->AddStock(QStringLiteral("NEW"), QStringLiteral("A new one")));
    // The new record is current at once and reads back its code and description.
    QCOMPARE(store->GetStockField(QStringLiteral("STOCK_CODE")), QStringLiteral("NEW"));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("A new one"));
    QCOMPARE(store->GetStockField(QStringLiteral("CUSTOM_1")), QString());
    QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("0"));
    QCOMPARE(store->GetStockField(QStringLiteral("COMPONENT_QTY_1")), QStringLiteral("0"));
    // Found again, so the remaining reads come from what the store holds for the new record.
    QVERIFY(store->FindStock(QStringLiteral("NEW")));
    QCOMPARE(store->GetStockField(QStringLiteral("MEMO")), QString());
    QCOMPARE(store->GetStockField(QStringLiteral("DISC_ELEVEL_10_RATE")), QStringLiteral("0"));
}

void StockDataContract::putRejectsBadValues_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // Each row names what the error text must contain: for every one here, the field itself.
    QTest::addColumn<QString>("named"); // what LastError must name
    QTest::newRow("unknown field") << "COLOUR"
                                   << "red"
                                   << "COLOUR";
    // Slots run from 1 to 50, so 51 is not a field.
    QTest::newRow("slot 51") << "COMPONENT_CODE_51"
                             << "PART1"
                             << "COMPONENT_CODE_51";
    QTest::newRow("table F") << "DISC_FLEVEL_1_QTY"
                             << "1"
                             << "DISC_FLEVEL_1_QTY";
    QTest::newRow("level 11") << "DISC_ALEVEL_11_QTY"
                              << "1"
                              << "DISC_ALEVEL_11_QTY";
    // Descriptions stop at 60 characters and component codes at 30; one more is refused.
    QTest::newRow("description 61") << "DESCRIPTION" << QString(61, 'x') << "DESCRIPTION";
    QTest::newRow("component code 31")
        << "COMPONENT_CODE_1" << QString(31, 'P') << "COMPONENT_CODE_1";
    QTest::newRow("letters for a price") << "SALES_PRICE"
                                         << "abc"
                                         << "SALES_PRICE";
    // Numbers take a point as decimal mark, one at most, digits only and no exponent.
    QTest::newRow("comma decimal") << "SALES_PRICE"
                                   << "12,5"
                                   << "SALES_PRICE";
    QTest::newRow("trailing text") << "COMPONENT_QTY_1"
                                   << "2 boxes"
                                   << "COMPONENT_QTY_1";
    QTest::newRow("empty number") << "UNIT_WEIGHT"
                                  << ""
                                  << "UNIT_WEIGHT";
    QTest::newRow("two points") << "DISC_ALEVEL_1_RATE"
                                << "1.2.3"
                                << "DISC_ALEVEL_1_RATE";
    QTest::newRow("exponent") << "SALES_PRICE"
                              << "1e5"
                              << "SALES_PRICE";
    // STOCK_CODE may only be written with the record's own code, as the "same code" row of
    // putAcceptsLimits shows.
    QTest::newRow("other code") << "STOCK_CODE"
                                << "ZZZ"
                                << "STOCK_CODE";
}

void StockDataContract::putRejectsBadValues() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, named);
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    // An unknown field has no value to compare, so only known fields get the before-and-after
    // checks.
    const bool known = FindStockField(field) >= 0;
    const QString before = known ? store->GetStockField(field) : QString();
    QVERIFY(!store->PutStockField(field, value));
    QVERIFY2(store->LastError().contains(named), qPrintable(store->LastError()));
    if (known) {
        // The refused write leaves no trace, neither in this session nor in a second user's view
        // of ABC.
        QCOMPARE(store->GetStockField(field), before);
        auto other = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
        QVERIFY(other->FindStock(QStringLiteral("ABC")));
        QCOMPARE(other->GetStockField(field), before);
    }
}

void StockDataContract::putAcceptsLimits_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The exact limits of 60 and 30 characters are accepted where one more is refused.
    QTest::newRow("description 60") << "DESCRIPTION" << QString(60, 'x');
    QTest::newRow("component code 30") << "COMPONENT_CODE_50" << QString(30, 'P');
    QTest::newRow("empty text") << "CUSTOM_1"
                                << "";
    QTest::newRow("memo with breaks") << "MEMO"
                                      << "a\r\nb\n\tc  ";
    QTest::newRow("unicode") << "DESCRIPTION" << QString::fromUtf8("Bänk – Ø 60 cm 🌳");
    QTest::newRow("same code") << "STOCK_CODE"
                               << "ABC";
}

void StockDataContract::putAcceptsLimits() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY2(store->PutStockField(field, value), qPrintable(store->LastError()));
    // Finding ABC again makes the read come from the stored record rather than the value just
    // written.
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QCOMPARE(store->GetStockField(field), value);
}

void StockDataContract::numbersComeBackInGeneralFormat_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    // Written numbers come back normalised: trailing zeros and a plus sign go, surrounding spaces
    // are trimmed, a missing integer digit becomes 0, and -0 reads as 0.
    QTest::newRow("trailing zeros") << "12.50"
                                    << "12.5";
    QTest::newRow("whole") << "2.000"
                           << "2";
    QTest::newRow("negative") << "-0.25"
                              << "-0.25";
    QTest::newRow("plus and spaces") << " +7 "
                                     << "7";
    QTest::newRow("no integer digit") << ".5"
                                      << "0.5";
    QTest::newRow("zero") << "-0"
                          << "0";
    QTest::newRow("many digits") << "1234567.891"
                                 << "1234567.891";
}

void StockDataContract::numbersComeBackInGeneralFormat() {
    QFETCH(QString, written);
    QFETCH(QString, read);
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->FindStock(QStringLiteral("AB")));
    QVERIFY2(store->PutStockField(QStringLiteral("SALES_PRICE"), written),
             qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("AB")));
    QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), read);
}

void StockDataContract::addStockRefuses_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    // A part of the error text each refusal must contain.
    QTest::addColumn<QString>("message");
    QTest::newRow("existing") << "ABC"
                              << "Another"
                              << "already exists";
    QTest::newRow("existing copy") << "ABC-002"
                                   << "Another"
                                   << "already exists";
    QTest::newRow("empty") << ""
                           << "Empty"
                           << "empty";
    QTest::newRow("spaces") << "   "
                            << "Spaces"
                            << "empty";
    // One character over the 30-character code limit; the error must mention the limit.
    QTest::newRow("31 characters") << QString(31, 'C') << "Long"
                                   << "30";
    QTest::newRow("description 61") << "NEWCODE" << QString(61, 'd') << "DESCRIPTION";
    // Control characters in a code or description are refused naming the field they were in.
    QTest::newRow("line feed in the code") << "NEW\nCODE"
                                           << "Line"
                                           << "STOCK_CODE";
    QTest::newRow("NUL in the code")
        << QStringLiteral("NEW") + QChar(0) + QStringLiteral("CODE") << "Nul"
        << "STOCK_CODE";
    QTest::newRow("tab in the description") << "NEWCODE"
                                            << "Tab\there"
                                            << "DESCRIPTION";
}

void StockDataContract::addStockRefuses() {
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, message);
    auto store = connected(makeFixtureCompany());
    // Taken before the refusal so the count can be shown unchanged after it.
    const QString count = store->StockCount();
    QVERIFY(!store->AddStock(code, description));
    QVERIFY2(store->LastError().contains(message), qPrintable(store->LastError()));
    // Nothing written, nothing current to write into, the existing record untouched.
    QVERIFY(!store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("1")));
    QCOMPARE(store->StockCount(), count);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    // Even the "existing" rows must leave ABC as the fixture made it.
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Garden bench"));
    QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("100"));
}

void StockDataContract::addStockTakesThirtyCharacters() {
    auto store = connected(makeFixtureCompany());
    const QString code(30, QLatin1Char('C'));
    // A 30-character code with a 60-character description sits exactly at both limits and is
    // accepted.
    QVERIFY2(store->AddStock(code, QString(60, QLatin1Char('d'))), qPrintable(store->LastError()));
    QVERIFY(store->FindStock(code));
    QCOMPARE(store->StockCount(), QStringLiteral("7"));
}

void StockDataContract::sameUserHoldsOneSession() {
    const QString path = makeFixtureCompany();
    // The default log-on, which the refusal below shows to be MANAGER.
    auto first = connected(path);
    auto second = createComponent();
    QVERIFY(!second->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(second->LastError().contains(QStringLiteral("(23)")), qPrintable(second->LastError()));
    // The full message, number included, is fixed, not just the code in brackets.
    QCOMPARE(second->LastError(), QStringLiteral("User MANAGER is already logged in (23)"));
    // Another spelling of the same name is the same user.
    QVERIFY(!second->Connect(path, QStringLiteral("manager"), QStringLiteral("secret")));
    QVERIFY(second->LastError().contains(QStringLiteral("(23)")));
    // Another user may log on beside it.
    QVERIFY2(second->Connect(path, QStringLiteral("CLERK"), QStringLiteral("other")),
             qPrintable(second->LastError()));
    // The first session still works.
    QVERIFY(first->FindStock(QStringLiteral("ABC")));
}

void StockDataContract::disconnectReleasesTheUser() {
    const QString path = makeFixtureCompany();
    auto first = connected(path);
    // An explicit Disconnect frees the user for a new session.
    QVERIFY(first->Disconnect());
    auto second = createComponent();
    QVERIFY2(second->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(second->LastError()));
    // Releasing the component ends its session as well.
    second.reset();
    auto third = createComponent();
    QVERIFY2(third->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(third->LastError()));
    // A second Connect on the same component replaces its own session.
    QVERIFY2(third->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(third->LastError()));
}

void StockDataContract::userNameIsCaseInsensitive() {
    auto store = createComponent();
    QVERIFY2(
        store->Connect(makeFixtureCompany(), QStringLiteral("Manager"), QStringLiteral("secret")),
        qPrintable(store->LastError()));
}

void StockDataContract::loginRefusals_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Passwords match exactly, so "Secret" is wrong where "secret" is right.
    QTest::newRow("wrong password") << "MANAGER"
                                    << "Secret";
    QTest::newRow("empty password") << "MANAGER"
                                    << "";
    QTest::newRow("unknown user") << "NOBODY"
                                  << "secret";
    QTest::newRow("empty user") << ""
                                << "secret";
    QTest::newRow("other user's password") << "CLERK"
                                           << "secret";
}

void StockDataContract::loginRefusals() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    auto store = createComponent();
    QVERIFY(!store->Connect(makeFixtureCompany(), user, password));
    QVERIFY(!store->LastError().isEmpty());
    // A bad log-on must not be reported as the user already being logged on.
    QVERIFY(!store->LastError().contains(QStringLiteral("(23)")));
    // An empty password is contained in any text, so for that row the check searches for the
    // character \x01 instead, which the message is not expected to hold.
    QVERIFY(!store->LastError().contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    // No session may be left behind by a refused log-on.
    QVERIFY(!store->FindStock(QStringLiteral("ABC")));
}

void StockDataContract::missingFolderIsRefused() {
    auto store = createComponent();
    QVERIFY(
        !store->Connect(missingCompanyPath(), QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(QStringLiteral("does not exist")),
             qPrintable(store->LastError()));
}

void StockDataContract::setupFields() {
    auto store = connected(makeFixtureCompany());
    // The fixture's setup values; unknown names give an empty text and an error naming them.
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_QTYDP")), QStringLiteral("2"));
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_UNITDP")), QStringLiteral("3"));
    QCOMPARE(store->GetSetupField(QStringLiteral("NO_SUCH_SETUP")), QString());
    QVERIFY(store->LastError().contains(QStringLiteral("NO_SUCH_SETUP")));
}

void StockDataContract::callsWithoutSessionFail() {
    auto store = createComponent();
    // Without a session the count reads "0" rather than empty, and a reason is set.
    QCOMPARE(store->StockCount(), QStringLiteral("0"));
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(!store->NextStock());
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(!store->FindStock(QStringLiteral("ABC")));
    QCOMPARE(store->GetStockField(QStringLiteral("STOCK_CODE")), QString());
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(!store->AddStock(QStringLiteral("X"), QStringLiteral("X")));
    // Writes fail too, so nothing can reach a company without a session.
    QVERIFY(!store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("x")));
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_QTYDP")), QString());
    QVERIFY(!store->LastError().isEmpty());
}

void StockDataContract::findStockMissIsReported() {
    auto store = connected(makeFixtureCompany());
    QVERIFY(!store->FindStock(QStringLiteral("NOPE")));
    // A miss names the code it looked for.
    QVERIFY(store->LastError().contains(QStringLiteral("NOPE")));
    // Nothing is current after a miss, so no write can land on the record found before it.
    QCOMPARE(store->GetStockField(QStringLiteral("STOCK_CODE")), QString());
    QVERIFY(!store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("x")));
    // Codes are matched exactly.
    QVERIFY(!store->FindStock(QStringLiteral("abc")));
    // Neither case nor trailing spaces are ignored when matching a code.
    QVERIFY(!store->FindStock(QStringLiteral("ABC ")));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    // A successful find clears the error left by the misses before it.
    QCOMPARE(store->LastError(), QString());
}

} // namespace replikat::test

namespace replikat::test {

void StockDataContract::scanSurvivesFindAndWritesInBetween() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->StartStockScan(QString(), QString()));
    QStringList codes;
    // Each step writes the scanned code into PART1's CUSTOM_3, including the step where the scan
    // reaches PART1 itself.
    while (store->NextStock()) {
        const QString code = store->GetStockField(QStringLiteral("STOCK_CODE"));
        codes << code;
        // A product view in the middle of the pass makes another record current...
        QVERIFY(store->FindStock(QStringLiteral("PART1")));
        QVERIFY(store->PutStockField(QStringLiteral("CUSTOM_3"), code));
    }
    // ...and the pass goes on where it was.
    QCOMPARE(codes, (QStringList{"AB", "ABC", "ABC-002", "ABC-007", "PART1", "PART2"}));
}

// How a group of writes (a new record and changes to an existing one) ends, and what the
// company holds afterwards, seen from a second session.
void StockDataContract::writeGroupEnds_data() {
    // kept says whether the second session must see the group's writes.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("kept");
    QTest::newRow("commit") << "commit" << true;
    QTest::newRow("abandon") << "abandon" << false;
    QTest::newRow("disconnect") << "disconnect" << false;
    // The "destroy" ending has no branch of its own below: the group is still open when the
    // component is destroyed.
    QTest::newRow("destroyed") << "destroy" << false;
}

// The group adds ABC-008 and changes ABC, so both a new record and an existing one must follow the
// ending.
void StockDataContract::writeGroupEnds() {
    QFETCH(QString, ending);
    QFETCH(bool, kept);
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY2(store->BeginWrites(), qPrintable(store->LastError()));
    QVERIFY2(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")),
             qPrintable(store->LastError()));
    QVERIFY(store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("12.5")));
    QVERIFY(store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("line 1\r\nline 2")));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY(store->PutStockField(QStringLiteral("DESCRIPTION"), QStringLiteral("Changed")));
    // Inside the group the session sees its own writes.
    QVERIFY(store->FindStock(QStringLiteral("ABC-008")));
    QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("12.5"));

    if (ending == QLatin1String("commit")) {
        QVERIFY2(store->CommitWrites(), qPrintable(store->LastError()));
    } else if (ending == QLatin1String("abandon")) {
        store->AbandonWrites();
        // Nothing the group touched stays current.
        QVERIFY(!store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("1")));
    } else if (ending == QLatin1String("disconnect")) {
        QVERIFY(store->Disconnect());
    }
    // Every ending is followed by destroying the component, which closes any group still open.
    store.reset();

    auto reader = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    // Seven records only when ABC-008 was kept; otherwise the fixture's six.
    QCOMPARE(reader->StockCount(), kept ? QStringLiteral("7") : QStringLiteral("6"));
    QCOMPARE(reader->FindStock(QStringLiteral("ABC-008")), kept);
    if (kept) {
        QCOMPARE(reader->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("12.5"));
        QCOMPARE(reader->GetStockField(QStringLiteral("MEMO")), QStringLiteral("line 1\r\nline 2"));
    }
    QVERIFY(reader->FindStock(QStringLiteral("ABC")));
    // The change to ABC must follow the same ending as the new record.
    QCOMPARE(reader->GetStockField(QStringLiteral("DESCRIPTION")),
             kept ? QStringLiteral("Changed") : QStringLiteral("Garden bench"));
}

// A write refused inside a group fails alone; the caller abandons and still reads why.
void StockDataContract::refusedWriteInGroupKeepsTheReason() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    {
        // Leaving the block without a commit abandons the group, as the comment at its end says.
        WriteGroup group(*store);
        QVERIFY(group.begin());
        QVERIFY(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")));
        QVERIFY(store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("3")));
        // Inside the group the session sees its own write.
        QCOMPARE(store->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("3"));
        // 40000 characters are refused for MEMO, while the writes before it stand inside the
        // group.
        QVERIFY(!store->PutStockField(QStringLiteral("MEMO"), QString(40000, QLatin1Char('m'))));
        QVERIFY(!store->LastError().isEmpty());
    } // abandoned here; the reason is still there to report
    // The abandon at the end of the block must not clear the reason of the refused write.
    QVERIFY2(store->LastError().contains(QLatin1String("MEMO")), qPrintable(store->LastError()));
    // Nothing from the abandoned group remains, neither the record nor the count.
    QVERIFY(!store->FindStock(QStringLiteral("ABC-008")));
    QCOMPARE(store->StockCount(), QStringLiteral("6"));
    // Outside a group the next write is on its own again and durable.
    QVERIFY(store->AddStock(QStringLiteral("ABC-009"), QStringLiteral("Later")));
    // Ending the session frees the default user for the reader below and shows the write did not
    // depend on this session staying open.
    store.reset();
    auto reader = connected(path);
    QVERIFY(reader->FindStock(QStringLiteral("ABC-009")));
}

void StockDataContract::writeGroupsDoNotNest() {
    auto store = connected(makeFixtureCompany());
    QVERIFY(store->BeginWrites());
    QVERIFY(!store->BeginWrites());
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(store->CommitWrites());
    QVERIFY(!store->CommitWrites()); // no group open any more
    QVERIFY(!store->LastError().isEmpty());
    store->AbandonWrites(); // harmless without a group
    QVERIFY(store->BeginWrites());
    store->AbandonWrites();
}

void StockDataContract::writeGroupNeedsASession() {
    auto store = createComponent();
    QVERIFY(!store->BeginWrites());
    QVERIFY(!store->LastError().isEmpty());
    QVERIFY(!store->CommitWrites());
}

namespace {

// Builds a log entry whose user and time the store must replace with its own values.
CopyLogEntry logRow(const char* templateCode, const char* newCode, double cost, double price,
                    int lines) {
    CopyLogEntry e;
    e.templateCode = QString::fromUtf8(templateCode);
    e.newCode = QString::fromUtf8(newCode);
    e.cost = cost;
    e.salesPrice = price;
    e.bomLines = lines;
    // The store stamps these itself.
    e.user = QStringLiteral("SOMEONE ELSE");
    // A fixed time well outside the test's before/after window, so a store that kept it fails the
    // time check.
    e.when = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return e;
}

} // namespace

void StockDataContract::copyLogKeepsRowsInOrder() {
    const QString path = makeFixtureCompany();
    // The user typed in lower case; the log must show the company's spelling.
    auto store = connected(path, QStringLiteral("manager"));
    QVector<CopyLogEntry> rows;
    QVERIFY2(store->ReadCopyLog(QDateTime(), &rows), qPrintable(store->LastError()));
    // A null QDateTime asks for the whole log, which a fresh company has empty.
    QVERIFY(rows.isEmpty());

    // One second either side allows for clock resolution around the two writes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY2(store->AddCopyLog(logRow("ABC", "ABC-008", 12.345, 99.5, 3)),
             qPrintable(store->LastError()));
    QVERIFY(store->AddCopyLog(logRow("AB", "AB-001", 0, 0, 0)));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    // Ending the writing session before reading shows the rows were stored, not only kept in the
    // session.
    store.reset();

    auto reader = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY2(reader->ReadCopyLog(QDateTime(), &rows), qPrintable(reader->LastError()));
    // Two rows even though the vector was filled before, so ReadCopyLog replaces what the vector
    // held.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].templateCode, QStringLiteral("ABC"));
    QCOMPARE(rows[0].newCode, QStringLiteral("ABC-008"));
    QCOMPARE(rows[0].cost, 12.345);
    QCOMPARE(rows[0].salesPrice, 99.5);
    QCOMPARE(rows[0].bomLines, 3);
    // The user as the company spells it, not as typed, and not what the caller claimed.
    QCOMPARE(rows[0].user, QStringLiteral("MANAGER"));
    // The time is the store's own stamp, taken between the before and after marks.
    QVERIFY2(rows[0].when >= before && rows[0].when <= after,
             qPrintable(rows[0].when.toString(Qt::ISODate)));
    QCOMPARE(rows[0].when.timeSpec(), Qt::UTC);
    QCOMPARE(rows[1].newCode, QStringLiteral("AB-001"));

    // A start time at or before both rows returns both; a start a minute after returns none.
    QVERIFY(reader->ReadCopyLog(before, &rows));
    QCOMPARE(rows.size(), 2);
    QVERIFY(reader->ReadCopyLog(after.addSecs(60), &rows));
    QVERIFY(rows.isEmpty());
}

void StockDataContract::copyLogFollowsTheWriteGroup_data() {
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("abandoned") << false;
}

void StockDataContract::copyLogFollowsTheWriteGroup() {
    QFETCH(bool, commit);
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->BeginWrites());
    QVERIFY(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")));
    // The log row is written inside the same group as the record it describes.
    QVERIFY2(store->AddCopyLog(logRow("ABC", "ABC-008", 1, 2, 1)), qPrintable(store->LastError()));
    if (commit)
        QVERIFY(store->CommitWrites());
    else
        store->AbandonWrites();
    store.reset();
    auto reader = connected(path);
    QVector<CopyLogEntry> rows;
    QVERIFY(reader->ReadCopyLog(QDateTime(), &rows));
    // The log row and the record it describes are kept or dropped together.
    QCOMPARE(rows.size(), commit ? 1 : 0);
    QCOMPARE(reader->FindStock(QStringLiteral("ABC-008")), commit);
}

void StockDataContract::copyLogNeedsASession() {
    auto store = createComponent();
    // Both log calls need a session and leave a reason when there is none.
    QVERIFY(!store->AddCopyLog(logRow("ABC", "ABC-008", 1, 2, 1)));
    QVERIFY(!store->LastError().isEmpty());
    QVector<CopyLogEntry> rows;
    QVERIFY(!store->ReadCopyLog(QDateTime(), &rows));
    QVERIFY(!store->LastError().isEmpty());
}

// The compact copy of the slots a store keeps for the recost follows every way a slot is
// written: on its own, in a group that commits or is abandoned, on a record added in a group,
// and a group's own pass over the BOMs sees its writes. Codes of any characters and
// quantities that need every digit come back as written.
void StockDataContract::bomLinesFollowTheSlots_data() {
    // how selects one way of writing the slots; kept says whether the writes survive.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a write of its own") << "single" << true;
    QTest::newRow("a group that commits") << "group" << true;
    QTest::newRow("a group read before it commits") << "read in group" << true;
    QTest::newRow("an abandoned group") << "abandon" << false;
    QTest::newRow("a record added in a group") << "add" << true;
}

void StockDataContract::bomLinesFollowTheSlots() {
    QFETCH(QString, how);
    QFETCH(bool, kept);
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    // The passes must agree already on the fixture, before anything is written.
    compareBomPasses(*store); // as the builder made them
    // A snapshot of every BOM line, against which an abandoned group must compare equal.
    BomLister before;
    QVERIFY(store->ReadBomRecords(before, 50));

    const bool group = how != QLatin1String("single");
    if (group)
        QVERIFY2(store->BeginWrites(), qPrintable(store->LastError()));
    // Only the add case works on the new record ABC-008; every other case changes ABC.
    const QString code =
        how == QLatin1String("add") ? QStringLiteral("ABC-008") : QStringLiteral("ABC");
    if (how == QLatin1String("add"))
        QVERIFY2(store->AddStock(code, QStringLiteral("Copy")), qPrintable(store->LastError()));
    else
        QVERIFY(store->FindStock(code));
    // Slot 1 is emptied, slot 2 takes a code with spaces and non-ASCII characters, slots 7 and 50
    // take quantities that need every digit, and slot 3's quantity is written without its code.
    const QList<QPair<QString, QString>> writes{
        {"COMPONENT_CODE_1", ""}, // emptied
        {"COMPONENT_CODE_2", QString::fromUtf8(" Ä 2 €\u00a0x ")},
        {"COMPONENT_QTY_2", "0.1"},
        {"COMPONENT_CODE_7", "PART1"},
        {"COMPONENT_QTY_7", "123456789.123456"},
        {"COMPONENT_CODE_50", "PART2"},
        {"COMPONENT_QTY_50", "-0.000001"},
        {"COMPONENT_QTY_3", "2.5"}, // a quantity alone changes its line too
    };
    // The field's name is put before the error text so a failure shows which write was refused.
    for (const auto& [field, value] : writes)
        QVERIFY2(store->PutStockField(field, value), qPrintable(field + store->LastError()));
    if (how == QLatin1String("read in group")) {
        BomLister inside;
        QVERIFY2(store->ReadBomRecords(inside, 50), qPrintable(store->LastError()));
        // Inside the group the store's own pass already shows slot 7's new line.
        QVERIFY2(inside.lines.contains(QStringLiteral("ABC 7 [PART1] 123456789.123456")),
                 qPrintable(inside.lines.join(QLatin1Char('\n'))));
        // ABC's first slot held PART1 with quantity 2; having emptied it, that line must be gone.
        QVERIFY(!inside.lines.contains(QStringLiteral("ABC 1 [PART1] 2")));
        // The compact, packed and field-by-field passes must agree while the group is still open.
        compareBomPasses(*store);
    }
    if (how == QLatin1String("abandon"))
        store->AbandonWrites();
    else if (group)
        QVERIFY2(store->CommitWrites(), qPrintable(store->LastError()));
    // Ending the session before reading shows the slot lines were stored, not only kept by this
    // component.
    store.reset();

    auto reader = connected(path);
    compareBomPasses(*reader);
    BomLister after;
    QVERIFY(reader->ReadBomRecords(after, 50));
    if (!kept) {
        // An abandoned group leaves every BOM line as it was before.
        QCOMPARE(after.lines, before.lines);
        return;
    }
    // The code with leading and trailing spaces comes back inside its brackets exactly as written.
    QVERIFY2(after.lines.contains(code + QStringLiteral(" 2 [") +
                                  QString::fromUtf8(" Ä 2 €\u00a0x ") + QStringLiteral("] 0.1")),
             qPrintable(after.lines.join(QLatin1Char('\n'))));
    QVERIFY(after.lines.contains(code + QStringLiteral(" 50 [PART2] -0.000001")));
    QVERIFY(!after.lines.contains(code + QStringLiteral(" 1 [PART1] 2")));
}

} // namespace replikat::test
