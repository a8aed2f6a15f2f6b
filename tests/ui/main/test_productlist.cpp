/*
 * Exercises the main window's product list through MainFixture. Each case seeds a FakeStockData
 * store in f.prepare, calls load() or create(), then checks what the window shows: the template
 * list lviMain, the component combo and table, the BOM list lviTran, the fields, the status text
 * and the store's call log. The helpers in the anonymous namespace build records and component
 * slots and read rows back. The cases cover loading the whole catalogue, loading one product with
 * its bill of materials, and selection and sorting driven by real mouse and key events. Faults are
 * injected with failCall and onCall, so that messages, busy state and the override cursor can be
 * checked after a failure.
 */
#include "mainfixture.h"

#include "ui/main/componenttable.h"
#include "ui/main/fieldbox.h"
#include "ui/main/listitems.h"
#include "ui/main/productlist.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>

using namespace replikat;
using namespace replikat::test;

// StoreErrorKind is used as a QTest data column in failedLookUpIsNotNotFound_data, so it must be
// registered as a metatype for addColumn and QFETCH to accept it.
Q_DECLARE_METATYPE(replikat::StoreErrorKind)

namespace {

using Record = FakeStockData::Record;

// Builds one stock record from DESCRIPTION, SALES_PRICE and LAST_PURCHASE_PRICE. Price and cost
// default to "0", so a record given only a description has zero price and zero cost.
Record product(const QString& description, const QString& price = QStringLiteral("0"),
               const QString& cost = QStringLiteral("0")) {
    return {{QStringLiteral("DESCRIPTION"), description},
            {QStringLiteral("SALES_PRICE"), price},
            {QStringLiteral("LAST_PURCHASE_PRICE"), cost}};
}

// Fills one numbered component slot: slot 3 writes COMPONENT_CODE_3 and COMPONENT_QTY_3. Slots
// need not be contiguous; productWithBom leaves slot 2 empty and still expects three lines.
void setComponent(FakeStockData& s, const QString& code, int slot, const QString& component,
                  const QString& qty) {
    s.setField(code, QStringLiteral("COMPONENT_CODE_%1").arg(slot), component);
    s.setField(code, QStringLiteral("COMPONENT_QTY_%1").arg(slot), qty);
}

// 250 records: 12 templates "TPL01".."TPL12" (with copies), 40 components "CMP001".."CMP040",
// the rest other stock.
void company250(FakeStockData& s) {
    // Twelve templates, three copies and forty components make 55 records, and the final loop
    // fills the remaining 195 with OTH codes. Templates are priced 99; component i sells at 1 and
    // costs i.5, so CMP012 costs 12.5 and shows as 12.50 in the component table.
    for (int i = 1; i <= 12; ++i)
        s.addRecord(QStringLiteral("TPL%1").arg(i, 2, 10, QLatin1Char('0')),
                    product(QStringLiteral("Template %1").arg(i), QStringLiteral("99")));
    // Copy 004 is added before 002, so the template's tag has to come from the highest sequence
    // number, not from the copy read last.
    s.addRecord(QStringLiteral("TPL01-004"), product(QStringLiteral("Copy 4")));
    s.addRecord(QStringLiteral("TPL01-002"), product(QStringLiteral("Copy 2")));
    s.addRecord(QStringLiteral("TPL03-011"), product(QStringLiteral("Copy 11")));
    for (int i = 1; i <= 40; ++i)
        s.addRecord(QStringLiteral("CMP%1").arg(i, 3, 10, QLatin1Char('0')),
                    product(QStringLiteral("Piece %1").arg(i), QStringLiteral("1"),
                            QStringLiteral("%1.5").arg(i)));
    // The loop runs on the store's record count rather than a fixed number, so the total stays 250
    // whatever is added above it.
    for (int i = 1; s.recordCount() < 250; ++i)
        s.addRecord(QStringLiteral("OTH%1").arg(i, 4, 10, QLatin1Char('0')),
                    product(QStringLiteral("Other %1").arg(i)));
    // Only TPL01 gets components, which is why the first template reads "2 Bom Entries" once it is
    // selected after load.
    setComponent(s, QStringLiteral("TPL01"), 1, QStringLiteral("CMP001"), QStringLiteral("2"));
    setComponent(s, QStringLiteral("TPL01"), 2, QStringLiteral("CMP002"), QStringLiteral("1"));
}

// Saves duplication options before load(), since the prefixes decide which records go to the
// template list and which go to the component catalogue. An empty multiplier is saved when none is
// given. QVERIFY returns only from this helper, so the caller carries on after a failed save.
void useOptions(MainFixture& f, const QString& templatePrefix, const QString& componentPrefix,
                const QString& multiplier = QString()) {
    DuplicationOptions o = DuplicationOptions::defaults();
    o.templatePrefix = templatePrefix;
    o.componentPrefix = componentPrefix;
    o.priceMultiplier = multiplier;
    QVERIFY(f.settings->SaveOptions(o));
}

// Collects column 0 of each top-level row in display order, so comparisons see the effect of any
// sort.
QStringList codes(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Converts pixels to twips at fifteen per pixel; every width check here uses this scale to compare
// widget pixels with the layout's twip values.
int twips(int pixels) {
    return pixels * 15;
}

// Product A with components B (1 x 2.00), C (4 x 3.00) and D (2 x 5.00): cost 24.00.
void kitCompany(FakeStockData& s) {
    // Slots 1 to 3 are filled in order, so the BOM lines read B, C and D, and rows 0 to 2 match
    // them in the drag, keyboard and ctrl-click cases.
    s.addRecord(QStringLiteral("A"), product(QStringLiteral("Kit")));
    s.addRecord(QStringLiteral("B"), product(QStringLiteral("Bolt"), "0", "2"));
    s.addRecord(QStringLiteral("C"), product(QStringLiteral("Cap"), "0", "3"));
    s.addRecord(QStringLiteral("D"), product(QStringLiteral("Disc"), "0", "5"));
    setComponent(s, QStringLiteral("A"), 1, QStringLiteral("B"), "1");
    setComponent(s, QStringLiteral("A"), 2, QStringLiteral("C"), "4");
    setComponent(s, QStringLiteral("A"), 3, QStringLiteral("D"), "2");
}

// Returns the centre of a row's visual rectangle in viewport coordinates. The row must already be
// laid out, which is why callers first wait for the window to be exposed.
QPoint centreOf(const QTreeWidget* list, int row) {
    return list->visualItemRect(list->topLevelItem(row)).center();
}

// Column 1 of the BOM list holds the quantity as shown, formatted with two decimals.
QString qtyOf(const QTreeWidget* list, int row) {
    return list->topLevelItem(row)->text(1);
}

} // namespace

// QTest runs each private slot as a case, and each *_data slot feeds rows to the slot of the same
// name without the suffix.
class TestProductList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadedText_data();
    void loadedText();
    void company250Catalogues();
    void hoverTextCountsCopies_data();
    void hoverTextCountsCopies();
    void bothCatalogues();
    void readButNoneListed();
    void noSession();
    void productColumnWidth_data();
    void productColumnWidth();
    void widestCode();
    void badStockCount();
    void storeFailureMidScan();
    void refreshReplacesEverything();
    void longPassShowsProgressAndRepaints();

    void productWithBom();
    void bomColumnWidths();
    void productNotFound();
    void productLostAtTheEnd();
    void productNotConnected();
    void nothingSelected();
    void versionLimitsSlots_data();
    void versionLimitsSlots();
    void badQuantityWarns();
    void storeFailureInProduct();
    void failedLookUpIsNotNotFound_data();
    void failedLookUpIsNotNotFound();
    void failureThroughBracketEndsBusy();

    void sortToggles();
    void sortOtherColumnRemembersOrder();
    void itemClickWhileBusy();
    void bomLineClick();
    void bomLineDragShowsReleasedLine();
    void bomLineKeyboardShowsLine();
    void ctrlClickKeepsSelection_data();
    void ctrlClickKeepsSelection();
    void productDragShowsReleasedProduct();
    void disabledListTakesNothingWhileEditing();
    void selectionDuringLoadIsLoaded_data();
    void selectionDuringLoadIsLoaded();
};

// The rows check the wording: zero and 250 read "Products", and one reads "Product".
void TestProductList::loadedText_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "Loaded 0 Products";
    QTest::newRow("one") << 1 << "Loaded 1 Product";
    QTest::newRow("many") << 250 << "Loaded 250 Products";
}

void TestProductList::loadedText() {
    QFETCH(int, records);
    QFETCH(QString, text);
    MainFixture f;
    useOptions(f, QStringLiteral("NONE"), QString()); // nothing listed: the text stays
    // addPlainRecords supplies records coded P0001 onward, which is how later cases refer to them.
    f.prepare = [records](FakeStockData& s) { MainFixture::addPlainRecords(s, records); };
    f.load();
    QCOMPARE(f.status(), text);
    // After the load, the progress bar is back at 0, the override cursor is gone and the session
    // is not busy, even though no product was listed.
    QCOMPARE(f.c().ProgressBar->value(), 0);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!f.session.Busy);
}

void TestProductList::company250Catalogues() {
    MainFixture f;
    useOptions(f, QStringLiteral("TPL"), QStringLiteral("CMP"));
    f.prepare = company250;
    frmMain& w = f.load();
    const MainControls& c = f.c();
    // Of the 250 records, only the 12 templates without a dash suffix are listed, while the 40 CMP
    // records fill both the combo and the component table.
    QCOMPARE(f.store->recordCount(), 250);
    QCOMPARE(c.lviMain->topLevelItemCount(), 12);
    QCOMPARE(c.cobStk->count(), 40);
    QCOMPARE(w.componentTable().ComponentCount(), 40);
    // The component table is indexed from 1: row 0 is empty and row 1 is CMP001. The combo's item
    // data holds that index, so item 39 carries 40.
    QVERIFY(!w.componentTable().row(0));
    QCOMPARE(w.componentTable().row(1)->code, QStringLiteral("CMP001"));
    QCOMPARE(w.componentTable().row(12)->price(), QStringLiteral("12.50"));
    QCOMPARE(c.cobStk->itemText(0), QStringLiteral("CMP001 - Piece 1"));
    QCOMPARE(c.cobStk->itemData(39).toInt(), 40);
    QCOMPARE(c.cobStk->itemText(39), QStringLiteral("CMP040 - Piece 40"));
    // The tester checks the combo's model against the QAbstractItemModel rules for the rest of the
    // case and reports any breach as a QtTest failure.
    QAbstractItemModelTester tester(c.cobStk->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Entries: key, tag, tooltip, description; copies raise the template's last number.
    QTreeWidgetItem* first = w.productList().productEntry(QStringLiteral("PTPL01"));
    // productEntry keys are "P" followed by the code. The copy TPL01-004 has no entry of its own.
    QVERIFY(first);
    QCOMPARE(first, c.lviMain->topLevelItem(0));
    QCOMPARE(first->text(1), QStringLiteral("Template 1"));
    // TPL01 has copies 004 and 002, so its tag is the higher one, 004. TPL03 has 011, and TPL02,
    // which has no copies, reads 000.
    QCOMPARE(ItemTag(first), QStringLiteral("004"));
    QCOMPARE(first->toolTip(0), QStringLiteral("Last Sequence Number is 004"));
    QCOMPARE(first->toolTip(1), first->toolTip(0)); // over the description too, as after a save
    QTreeWidgetItem* third = w.productList().productEntry(QStringLiteral("PTPL03"));
    QCOMPARE(ItemTag(third), QStringLiteral("011"));
    QTreeWidgetItem* second = w.productList().productEntry(QStringLiteral("PTPL02"));
    QCOMPARE(ItemTag(second), QStringLiteral("000"));
    QCOMPARE(second->toolTip(0), QStringLiteral("Last Sequence Number is 000"));
    QVERIFY(!w.productList().productEntry(QStringLiteral("PTPL01-004")));

    // The first entry is selected and shown.
    QVERIFY(first->isSelected());
    QCOMPARE(w.SelectedCode(), QStringLiteral("TPL01"));
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TPL01"));
    QCOMPARE(f.status(), QStringLiteral("2 Bom Entries for TPL01"));
    // The load leaves the list in reading order with sorting off, and sets the progress bar's
    // maximum to the record count, 250.
    QVERIFY(!c.lviMain->isSortingEnabled());
    QCOMPARE(c.ProgressBar->maximum(), 250);
    QCOMPARE(c.ProgressBar->value(), 0);
}

void TestProductList::hoverTextCountsCopies_data() {
    QTest::addColumn<bool>("logReadable");
    QTest::addColumn<bool>("sorted");
    // The rows vary whether the copy log can be read and whether the list was sorted descending
    // before the lines are checked.
    QTest::newRow("in reading order") << true << false;
    QTest::newRow("sorted descending") << true << true;
    // A log that cannot be read leaves the counts out, not the list.
    QTest::newRow("log unreadable") << false << false;
}

// Hover texts and copy counts are worked out when asked: each line's must be its own template's,
// wherever a sort moved it, and follow what a save sets on the line.
void TestProductList::hoverTextCountsCopies() {
    QFETCH(bool, logReadable);
    QFETCH(bool, sorted);
    // Two fixed UTC instants for the copy log; the hover text shows them in local time, formatted
    // as the on lambda does.
    const QDateTime first(QDate(2026, 1, 2), QTime(9, 30), QTimeZone::utc());
    const QDateTime last(QDate(2026, 1, 5), QTime(17, 45), QTimeZone::utc());
    MainFixture f;
    useOptions(f, QStringLiteral("TPL"), QStringLiteral("CMP"));
    f.prepare = [&](FakeStockData& s) {
        company250(s);
        s.setConnected(true);
        // Each log call first moves the store clock, then adds an entry with no time of its own.
        // The entry therefore takes that instant, as the later checks of ItemCopies(...).last
        // require.
        const auto log = [&s](const QString& from, const QString& to, const QDateTime& when) {
            s.setClock(when);
            QVERIFY(s.AddCopyLog(CopyLogEntry{QDateTime(), QString(), from, to, 0, 0, 0}));
        };
        log(QStringLiteral("TPL01"), QStringLiteral("TPL01-002"), first);
        log(QStringLiteral("TPL03"), QStringLiteral("TPL03-011"), first);
        log(QStringLiteral("TPL01"), QStringLiteral("TPL01-004"), last);
        // This entry is for a template that is not in the store. It must not create a line, and
        // PGONE is checked to be absent.
        log(QStringLiteral("GONE"), QStringLiteral("GONE-001"), last);
        // The store is marked connected only while the log is written, and is disconnected again
        // before load().
        s.setConnected(false);
        // With the log unreadable, the first ReadCopyLog call fails. The list still loads, no
        // message appears, and the hover texts carry only the sequence line.
        if (!logReadable)
            s.failCall(QStringLiteral("ReadCopyLog"), 1, QStringLiteral("Disk I/O error"));
    };
    frmMain& w = f.load();
    if (sorted) {
        // Two clicks on column 0 sort descending and move TPL12 to the top, so each line must
        // still find its own counts after the move.
        w.productList().lviMain_ColumnClick(0);
        w.productList().lviMain_ColumnClick(0);
        QCOMPARE(f.c().lviMain->topLevelItem(0)->text(0), QStringLiteral("TPL12"));
    }
    QVERIFY(f.windows.messages.isEmpty());
    const auto on = [](const QDateTime& when) {
        return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    // For each template, the expected hover text shown on both columns and its copy count. TPL01
    // has two copies, and the later one is reported as the last; TPL03 has one; TPL02 has none.
    struct Expected {
        const char* code;
        QString hover;
        int copies;
    };
    const Expected expected[] = {
        {"TPL01",
         logReadable
             ? QStringLiteral("Last Sequence Number is 004\n2 copies made, the last on ") + on(last)
             : QStringLiteral("Last Sequence Number is 004"),
         logReadable ? 2 : 0},
        {"TPL02", QStringLiteral("Last Sequence Number is 000"), 0},
        {"TPL03",
         logReadable ? QStringLiteral("Last Sequence Number is 011\n1 copy made, on ") + on(first)
                     : QStringLiteral("Last Sequence Number is 011"),
         logReadable ? 1 : 0},
    };
    for (const Expected& e : expected) {
        QTreeWidgetItem* line =
            w.productList().productEntry(QStringLiteral("P") + QLatin1String(e.code));
        QVERIFY2(line, e.code);
        QCOMPARE(line->text(0), QLatin1String(e.code));
        QCOMPARE(line->toolTip(0), e.hover);
        QCOMPARE(line->toolTip(1), e.hover);
        QCOMPARE(ItemHoverText(line), e.hover);
        QCOMPARE(ItemCopies(line).copies, e.copies);
        // A valid last-copy time exists only when at least one copy was counted.
        QCOMPARE(ItemCopies(line).last.isValid(), e.copies > 0);
    }
    QVERIFY(!w.productList().productEntry(QStringLiteral("PGONE")));

    // What is set on a line is what it then shows.
    QTreeWidgetItem* second = w.productList().productEntry(QStringLiteral("PTPL02"));
    // Setting a tag rebuilds the hover text from it, and setting copies adds the copies line.
    // SetItemHoverText then replaces the text on both columns outright.
    SetItemTag(second, QStringLiteral("007"));
    QCOMPARE(ItemTag(second), QStringLiteral("007"));
    QCOMPARE(second->toolTip(1), QStringLiteral("Last Sequence Number is 007"));
    SetItemCopies(second, CopyCount{3, last});
    QCOMPARE(ItemCopies(second).copies, 3);
    QCOMPARE(ItemCopies(second).last, last);
    QCOMPARE(second->toolTip(0),
             QStringLiteral("Last Sequence Number is 007\n3 copies made, the last on ") + on(last));
    SetItemHoverText(second, QStringLiteral("Set by hand"));
    QCOMPARE(second->toolTip(0), QStringLiteral("Set by hand"));
    QCOMPARE(second->toolTip(1), QStringLiteral("Set by hand"));
    // No third column, no hover text there.
    QVERIFY(second->data(2, Qt::ToolTipRole).isNull());

    // A new load counts afresh.
    w.productList().LoadProducts();
    QTreeWidgetItem* again = w.productList().productEntry(QStringLiteral("PTPL02"));
    QVERIFY(again);
    // The tag 007 and the three copies set by hand are gone, because LoadProducts rebuilds the
    // entries from the store.
    QCOMPARE(again->toolTip(0), QStringLiteral("Last Sequence Number is 000"));
    QCOMPARE(ItemCopies(again).copies, 0);
}

void TestProductList::bothCatalogues() {
    MainFixture f;
    // Prefix A takes AB1 and AC1 as templates, and prefix AB also takes AB1 as a component, so one
    // record can sit in both catalogues. XB1 matches neither.
    useOptions(f, QStringLiteral("A"), QStringLiteral("AB"));
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("AB1"), product(QStringLiteral("Both")));
        s.addRecord(QStringLiteral("AC1"), product(QStringLiteral("Template only")));
        s.addRecord(QStringLiteral("XB1"), product(QStringLiteral("Neither")));
    };
    frmMain& w = f.load();
    QCOMPARE(codes(f.c().lviMain), QStringList({"AB1", "AC1"}));
    QCOMPARE(w.componentTable().ComponentCount(), 1);
    QCOMPARE(f.c().cobStk->itemText(0), QStringLiteral("AB1 - Both"));
    // AB1 is first in the list, so it is loaded; it has no component slots, so it reports 0
    // entries.
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for AB1"));
}

void TestProductList::readButNoneListed() {
    MainFixture f;
    useOptions(f, QStringLiteral("ZZ"), QString());
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 5); };
    frmMain& w = f.load();
    // The status counts all five records read, though none is listed. No product is looked up, and
    // New stays disabled with nothing selected.
    QCOMPARE(f.status(), QStringLiteral("Loaded 5 Products"));
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 0);
    QCOMPARE(w.SelectedCode(), QString());
    QCOMPARE(f.store->countOf(QStringLiteral("FindStock")), 0);
    QVERIFY(!f.c().cmdNew->isEnabled());
}

void TestProductList::noSession() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        MainFixture::addPlainRecords(s, 5);
        // The first Connect fails and the queued login is cancelled, so no scan starts. The status
        // reports zero and no message box appears.
        s.failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    };
    f.windows.queueLoginCancel();
    frmMain& w = f.load();
    QCOMPARE(f.status(), QStringLiteral("Loaded 0 Products"));
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 0);
    QCOMPARE(f.store->countOf(QStringLiteral("StartStockScan")), 0);
    QVERIFY(f.windows.messages.isEmpty());
    QCOMPARE(w.SelectedCode(), QString());
}

void TestProductList::productColumnWidth_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("short codes") << "A1";
    QTest::newRow("a long code") << "WIDE-WOODEN-GARDEN-TABLE-XL";
}

void TestProductList::productColumnWidth() {
    QFETCH(QString, code);
    MainFixture f;
    f.prepare = [&](FakeStockData& s) {
        s.addRecord(QStringLiteral("A0"), product(QStringLiteral("first")));
        s.addRecord(code, product(QStringLiteral("second")));
    };
    frmMain& w = f.load();
    // What the auto-sizing label says about the widest code.
    QLabel* size = f.c().lblSize;
    // Rebuilds the column rule by hand: take the widest of the measured codes, never less than 600
    // twips, and add 180.
    int widest = 600;
    for (const QString& text : {QStringLiteral("A0"), code}) {
        size->setText(text);
        size->adjustSize();
        widest = std::max(widest, twips(size->width()));
        // MeasureTwips must agree with the auto-sizing label lblSize after adjustSize, converted
        // at fifteen twips per pixel.
        QCOMPARE(w.productList().MeasureTwips(text), twips(size->width()));
    }
    const int expected = widest + 180;
    // Both short codes measure under 600 twips, so the column is 600 + 180 = 780. The long code
    // must push it past that.
    if (code == QLatin1String("A1"))
        QCOMPARE(expected, 780);
    else
        QVERIFY(expected > 780);
    QCOMPARE(twips(f.c().lviMain->columnWidth(0)), expected);
    QCOMPARE(w.layout().mainColumn1, double(expected));
    // The description column fills the rest of the list.
    QCOMPARE(w.layout().mainColumn2, w.layout().lviMainWidth - expected - 360);
}

void TestProductList::widestCode() {
    MainFixture f;
    frmMain& w = f.create();
    // WidestTwips must return exactly what measuring each of these mixed codes one by one with
    // MeasureTwips gives, floored at 600.
    const QStringList codes{"A1",        "AVAVAVAV", "TABLE-01", "WWWW",     "iiiiiiiiiiii",
                            "office-ff", "ffffffff", "LT-LT-LT", "PROD0001", "MMM-000",
                            "Yo.Yo.Yo",  "W/W/W/W",  "\tTAB",    "ÅÄÖ-ÆØ"};
    QVector<TemplateEntry> entries;
    int brute = 600;
    for (const QString& code : codes) {
        entries.append(TemplateEntry{code, QString(), QString()});
        brute = std::max(brute, w.productList().MeasureTwips(code));
    }
    QCOMPARE(w.productList().WidestTwips(entries, 600), brute);
    // An empty list of entries returns the floor unchanged.
    QCOMPARE(w.productList().WidestTwips({}, 600), 600);
    // Many codes of the same width: the answer is still the label's.
    QVector<TemplateEntry> same;
    // Adds 2000 codes, PROD00000 to PROD01999, of one pattern, then PROD-WIDEST. The expectation
    // measures only PROD00000 of the 2000, so it relies on all of them measuring alike.
    for (int i = 0; i < 2000; ++i)
        same.append(TemplateEntry{QStringLiteral("PROD%1").arg(i, 5, 10, QLatin1Char('0')),
                                  QString(), QString()});
    same.append(TemplateEntry{QStringLiteral("PROD-WIDEST"), QString(), QString()});
    QCOMPARE(w.productList().WidestTwips(same, 600),
             std::max(w.productList().MeasureTwips(QStringLiteral("PROD-WIDEST")),
                      w.productList().MeasureTwips(QStringLiteral("PROD00000"))));
}

void TestProductList::badStockCount() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        MainFixture::addPlainRecords(s, 4);
        // The stock count comes back as text that is not a number. The list still loads all four
        // records, the progress maximum stays at its starting 100, and no message is raised.
        s.setStockCountText(QStringLiteral("many"));
    };
    f.load();
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 4);
    QCOMPARE(f.c().ProgressBar->maximum(), 100); // unchanged
    QCOMPARE(f.c().ProgressBar->value(), 0);
    QVERIFY(f.windows.messages.isEmpty());
}

// A pass that takes a while moves the progress bar on, and the window keeps handling its
// events (repaints and timers) while it runs, so it never looks hung.
void TestProductList::longPassShowsProgressAndRepaints() {
    // 2000 reads, each delayed 150 microseconds by the onCall hook, make a pass long enough for
    // repaints and timer ticks to be seen during it.
    constexpr int kRecords = 2000;
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        MainFixture::addPlainRecords(s, kRecords);
        s.onCall = [](const QString& op) {
            if (op == QLatin1String("NextStock"))
                QThread::usleep(150); // about 0.3 s in all
        };
    };
    frmMain& w = f.create();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVector<int> shown;
    QObject::connect(f.c().ProgressBar, &QProgressBar::valueChanged,
                     [&shown](int value) { shown.append(value); });
    // Paint events reach the bar while the pass runs, and so does a timer.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    f.c().ProgressBar->installEventFilter(&counter);
    int paintsWhileBusy = 0;
    int timerWhileBusy = 0;
    QTimer during;
    during.setInterval(20);
    // Fires every 20 ms. While the session is busy, it counts its own ticks and snapshots the
    // paint count, so both show that the event loop ran during the pass.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (f.session.Busy) {
            ++timerWhileBusy;
            paintsWhileBusy = counter.paints;
        }
    });
    during.start();
    f.load();
    during.stop();

    QCOMPARE(f.c().lviMain->topLevelItemCount(), kRecords);
    QVERIFY2(shown.size() >= 10, qPrintable(QString::number(shown.size())));
    // Forward only, within the bar, ending back at rest.
    const QVector<int> moving = shown.mid(0, shown.size() - 1);
    QVERIFY(std::is_sorted(moving.cbegin(), moving.cend()));
    QVERIFY(moving.last() <= f.c().ProgressBar->maximum());
    QCOMPARE(f.c().ProgressBar->value(), 0);
    QVERIFY2(timerWhileBusy >= 2, qPrintable(QString::number(timerWhileBusy)));
    QVERIFY(paintsWhileBusy >= 1);
}

void TestProductList::storeFailureMidScan() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        MainFixture::addPlainRecords(s, 10);
        // The fifth NextStock call fails, so four records are read. The failure produces one
        // critical message carrying the store's text.
        s.failCall(QStringLiteral("NextStock"), 5, QStringLiteral("Disk I/O error"));
    };
    frmMain& w = f.load();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Disk I/O error"));
    QCOMPARE(f.windows.messages[0].style, int(StyleCritical));
    // What was read is kept; busy state and pointer are back.
    QCOMPARE(codes(f.c().lviMain), QStringList({"P0001", "P0002", "P0003", "P0004"}));
    QCOMPARE(f.status(), QStringLiteral("Loaded 4 Products"));
    QVERIFY(!f.session.Busy);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(f.c().ProgressBar->value(), 0);
    QVERIFY(f.c().cmdExit->isEnabled());
    QCOMPARE(w.SelectedCode(), QString()); // nothing half-read is offered for copying
}

void TestProductList::refreshReplacesEverything() {
    MainFixture f;
    useOptions(f, QStringLiteral("TPL"), QStringLiteral("CMP"));
    f.prepare = company250;
    frmMain& w = f.load();
    w.productList().lviMain_ColumnClick(0);
    w.productList().lviMain_ColumnClick(0); // descending
    // The template added straight to the store after load appears only because the refresh menu
    // rereads everything: 13 are listed, the 40 components are unchanged, and TPL01 is loaded
    // again.
    f.store->addRecord(QStringLiteral("TPL13"), product(QStringLiteral("New template")));
    f.c().mnuRefresh->trigger();
    QCOMPARE(f.c().lviMain->topLevelItemCount(), 13);
    QCOMPARE(f.c().cobStk->count(), 40);
    QCOMPARE(w.componentTable().ComponentCount(), 40);
    QCOMPARE(f.status(), QStringLiteral("2 Bom Entries for TPL01"));
    // Reading order again; the sort column and order are kept for the next click.
    QCOMPARE(f.c().lviMain->topLevelItem(0)->text(0), QStringLiteral("TPL01"));
    QVERIFY(!w.productList().sorted());
    QCOMPARE(w.productList().sortOrder(), Qt::DescendingOrder);
    QCOMPARE(HeaderTag(f.c().lviMain, 0), QStringLiteral("D"));
}

// ---- one product ----

void TestProductList::productWithBom() {
    MainFixture f;
    // Template prefix TABLE, component prefix C and a price multiplier of 1.5.
    useOptions(f, QStringLiteral("TABLE"), QStringLiteral("C"), QStringLiteral("1.5"));
    f.prepare = [](FakeStockData& s) {
        // The description is padded with spaces and is read back trimmed as "Oak table".
        s.addRecord(QStringLiteral("TABLE01"),
                    product(QStringLiteral("  Oak table "), QStringLiteral("80")));
        s.setField(QStringLiteral("TABLE01"), QStringLiteral("MEMO"), QStringLiteral("Two packs"));
        // Both components cost 1.004, so each line total shows 1.00. The product cost must add
        // these shown totals, giving 2.00, not the raw 2.008, which would round to 2.01. The price
        // is then 2.00 × 1.5 = 3.00.
        s.addRecord(QStringLiteral("C-LEG"), product(QStringLiteral("Leg"), "0", "1.004"));
        s.addRecord(QStringLiteral("C-TOP"), product(QStringLiteral("Top"), "0", "1.004"));
        // Slot 2 stays empty and slot 1's code carries spaces, which still gives three lines with
        // C-LEG trimmed. C-GONE has no record and is kept as a line tagged X, with zero amounts
        // and the hover text "Invalid Product Code"; found lines are tagged Y.
        setComponent(s, QStringLiteral("TABLE01"), 1, QStringLiteral(" C-LEG "), "1");
        setComponent(s, QStringLiteral("TABLE01"), 3, QStringLiteral("C-TOP"), "1");
        setComponent(s, QStringLiteral("TABLE01"), 4, QStringLiteral("C-GONE"), "2");
    };
    frmMain& w = f.load();
    const MainControls& c = f.c();
    QCOMPARE(c.lviTran->topLevelItemCount(), 3);
    QCOMPARE(codes(c.lviTran), QStringList({"C-LEG", "C-TOP", "C-GONE"}));
    QTreeWidgetItem* leg = c.lviTran->topLevelItem(0);
    QCOMPARE(ItemTag(leg), QStringLiteral("Y"));
    QCOMPARE(ItemHoverText(leg), QStringLiteral("Leg"));
    QCOMPARE(leg->text(1), QStringLiteral("1.00"));
    QCOMPARE(leg->text(2), QStringLiteral("1.00"));
    QCOMPARE(leg->text(3), QStringLiteral("1.00"));
    // The line total column is right-aligned.
    QCOMPARE(leg->textAlignment(3) & Qt::AlignRight, int(Qt::AlignRight));
    QTreeWidgetItem* gone = c.lviTran->topLevelItem(2);
    QCOMPARE(ItemTag(gone), QStringLiteral("X"));
    QCOMPARE(ItemHoverText(gone), QStringLiteral("Invalid Product Code"));
    QCOMPARE(gone->text(2), QStringLiteral("0.00"));
    QCOMPARE(gone->text(3), QStringLiteral("0.00"));
    // Fields: normalised and remembered; cost from the shown totals; price multiplied.
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TABLE01"));
    QCOMPARE(c.txtBox[1]->text(), QStringLiteral("Oak table"));
    QCOMPARE(c.txtBox[2]->text(), QStringLiteral("2.00"));
    QCOMPARE(c.txtBox[3]->text(), QStringLiteral("3.00"));
    // Each of the four product fields remembers the text it was loaded with.
    for (int i = 0; i <= 3; ++i)
        QCOMPARE(c.txtBox[static_cast<std::size_t>(i)]->remembered(),
                 c.txtBox[static_cast<std::size_t>(i)]->text());
    QCOMPARE(c.rtbMemo->toPlainText(), QStringLiteral("Two packs"));
    QCOMPARE(f.status(), QStringLiteral("3 Bom Entries for TABLE01"));
    // The first line is shown in the BOM entry; the list is a tab stop.
    QCOMPARE(c.txtBox[4]->text(), QStringLiteral("C-LEG"));
    QCOMPARE(c.txtBox[5]->text(), QStringLiteral("Leg"));
    // With lines present, the BOM list takes StrongFocus; productNotFound shows it at ClickFocus
    // when there are none.
    QCOMPARE(c.lviTran->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(w.SelectedCode(), QStringLiteral("TABLE01"));
    QVERIFY(c.cmdNew->isEnabled());
    // The product itself is the store's current record again.
    QCOMPARE(f.store->currentCode(), QStringLiteral("TABLE01"));
}

void TestProductList::bomColumnWidths() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("a")));
        s.addRecord(QStringLiteral("B-LONG-CODE"), product(QStringLiteral("b"), "0", "2"));
        setComponent(s, QStringLiteral("A"), 1, QStringLiteral("B-LONG-CODE"), "1");
        // Many lines alike, the widest of each column somewhere among them.
        const char* prices[] = {"1.11", "88.88", "1.5", "123456.5", "2", "11.11", "3.3"};
        const char* quantities[] = {"1", "11", "8888.5", "1", "22", "1111.11", "7"};
        for (int i = 0; i < 7; ++i) {
            const QString code = QStringLiteral("P%1").arg(i);
            s.addRecord(code, product(code, "0", QString::fromLatin1(prices[i])));
            setComponent(s, QStringLiteral("A"), i + 2, code, QString::fromLatin1(quantities[i]));
        }
    };
    frmMain& w = f.load();
    QCOMPARE(f.c().lviTran->topLevelItemCount(), 8);
    // Width floors indexed by column; columns 1 to 3 each start at 900 twips. Each column is its
    // widest shown text, at least the floor, plus 180, and tranColumns holds them in order.
    const int starts[4] = {540, 900, 900, 900};
    for (int column = 1; column <= 3; ++column) {
        int widest = starts[column];
        for (int i = 0; i < f.c().lviTran->topLevelItemCount(); ++i) {
            const QString text = f.c().lviTran->topLevelItem(i)->text(column);
            widest = std::max(widest, w.productList().MeasureTwips(text));
        }
        QCOMPARE(twips(f.c().lviTran->columnWidth(column)), widest + 180);
        QCOMPARE(w.layout().tranColumns[static_cast<std::size_t>(column - 1)], widest + 180);
    }
    // Column 1 takes the rest of the list.
    QVERIFY(w.layout().tranColumn1 > 0);
    // What is left is the list width, less the three value columns and 360 twips.
    QCOMPARE(w.layout().tranColumn1, w.layout().lviTranWidth - w.layout().tranColumns[0] -
                                         w.layout().tranColumns[1] - w.layout().tranColumns[2] -
                                         360);
}

void TestProductList::productNotFound() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    // setSelectedCode followed by LoadProduct reloads by code alone, and GONE99 is not in the
    // store.
    w.setSelectedCode(QStringLiteral("GONE99"));
    w.LoadProduct();
    QCOMPARE(f.c().txtBox[0]->text(), QString());
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Product Not Found"));
    QCOMPARE(f.c().txtBox[2]->text(), QStringLiteral("0.00"));
    QCOMPARE(f.c().txtBox[3]->text(), QStringLiteral("0.00")); // normalised as an amount
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for GONE99"));
    // A code that is not found clears the selection, disables New and leaves the BOM list at
    // ClickFocus.
    QCOMPARE(w.SelectedCode(), QString());
    QVERIFY(!f.c().cmdNew->isEnabled());
    QCOMPARE(f.c().lviTran->focusPolicy(), Qt::ClickFocus);
}

// Found and read, but gone by the closing look-up: its code and what was read stay shown,
// and it is not offered for copying.
void TestProductList::productLostAtTheEnd() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    // The second FindStock of the load fails as NotFound: the first look-up reads the product, and
    // the closing one does not find it.
    f.store->failCall(QStringLiteral("FindStock"), 2,
                      QStringLiteral("Stock record P0002 not found"), QStringLiteral("P0002"),
                      StoreErrorKind::NotFound);
    w.setSelectedCode(QStringLiteral("P0002"));
    w.LoadProduct();
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0002"));
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Item P0002"));
    QCOMPARE(w.SelectedCode(), QString());
    QVERIFY(!f.c().cmdNew->isEnabled());
}

void TestProductList::productNotConnected() {
    MainFixture f;
    useOptions(f, QString(), QString(), QStringLiteral("2"));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    // With the session closed and Connect failing, LoadProduct asks for a login exactly once, as
    // windows.log shows. Cancelling it leaves the not-connected text and zero amounts, clears the
    // selection and ends busy state.
    w.CloseSession();
    f.store->failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    f.windows.queueLoginCancel();
    w.setSelectedCode(QStringLiteral("P0002"));
    w.LoadProduct();
    QCOMPARE(f.windows.log, QStringList({"Login"}));
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Not Connected to Sage"));
    QCOMPARE(f.c().txtBox[2]->text(), QStringLiteral("0.00"));
    QCOMPARE(f.c().txtBox[3]->text(), QStringLiteral("0.00"));
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0002"));
    QCOMPARE(w.SelectedCode(), QString());
    QVERIFY(!f.session.Busy);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestProductList::nothingSelected() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    f.store->clearCalls();
    w.setSelectedCode(QString());
    // An empty code makes no store call at all, reports zero BOM entries and leaves the
    // description empty.
    w.LoadProduct();
    QCOMPARE(f.status(), QStringLiteral("Loaded 0 BOM Entries"));
    QCOMPARE(f.store->calls().size(), 0);
    QCOMPARE(f.c().txtBox[1]->text(), QString());
    QVERIFY(!f.session.Busy);
}

void TestProductList::versionLimitsSlots_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("lines");
    QTest::newRow("11") << "11" << 1;
    QTest::newRow("12") << "12" << 2;
    QTest::newRow("12.5") << "12.5" << 2;
}

void TestProductList::versionLimitsSlots() {
    QFETCH(QString, version);
    QFETCH(int, lines);
    MainFixture f;
    // The data version is set on the session before load. With 11, only the slot-10 line appears;
    // with 12 or 12.5, slot 11 is read too.
    f.session.SageDataVersion = version;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("a")));
        s.addRecord(QStringLiteral("B"), product(QStringLiteral("b")));
        setComponent(s, QStringLiteral("A"), 10, QStringLiteral("B"), "1");
        setComponent(s, QStringLiteral("A"), 11, QStringLiteral("B"), "2");
    };
    f.load();
    QCOMPARE(f.c().lviTran->topLevelItemCount(), lines);
}

void TestProductList::badQuantityWarns() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("a")));
        s.addRecord(QStringLiteral("B"), product(QStringLiteral("b"), "0", "2"));
        // A quantity that is not a number gives one message naming the product and the slot, and
        // the line shows 0.00. The status uses the singular "Entry".
        setComponent(s, QStringLiteral("A"), 2, QStringLiteral("B"), QStringLiteral("lots"));
    };
    f.load();
    QCOMPARE(f.windows.messages.size(), 1);
    QVERIFY(f.windows.messages[0].prompt.contains(QLatin1String("A")));
    QVERIFY(f.windows.messages[0].prompt.contains(QLatin1String("2")));
    QCOMPARE(f.c().lviTran->topLevelItem(0)->text(1), QStringLiteral("0.00"));
    QCOMPARE(f.status(), QStringLiteral("1 Bom Entry for A"));
    QVERIFY(!f.session.Busy);
}

void TestProductList::storeFailureInProduct() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    // The first GetStockField call, for MEMO, fails during the product load. Its text is shown
    // once, and busy state and cursor are restored.
    f.store->failCall(QStringLiteral("GetStockField"), 1, QStringLiteral("Database is locked"),
                      QStringLiteral("MEMO"));
    w.setSelectedCode(QStringLiteral("P0002"));
    w.LoadProduct();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Database is locked"));
    QCOMPARE(w.SelectedCode(), QString()); // an incomplete view is not offered for copying
    QVERIFY(!f.session.Busy);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A look-up the store could not make (a damaged page, a lost server) is shown with the store's
// reason; only a record that is not there reads "Product Not Found", without a message.
void TestProductList::failedLookUpIsNotNotFound_data() {
    QTest::addColumn<StoreErrorKind>("kind");
    QTest::addColumn<bool>("message");
    QTest::newRow("not found") << StoreErrorKind::NotFound << false;
    QTest::newRow("damaged") << StoreErrorKind::Damaged << true;
    QTest::newRow("connection lost") << StoreErrorKind::ConnectionLost << true;
    QTest::newRow("other") << StoreErrorKind::Other << true;
}

void TestProductList::failedLookUpIsNotNotFound() {
    QFETCH(StoreErrorKind, kind);
    QFETCH(bool, message);
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    const QString reason = QStringLiteral("Reading stock record P0002 failed: why");
    // The first FindStock of the load fails with the row's error kind and reason. In every row,
    // the selection is cleared, New is disabled and busy state ends.
    f.store->failCall(QStringLiteral("FindStock"), 1, reason, QStringLiteral("P0002"), kind);
    w.setSelectedCode(QStringLiteral("P0002"));
    w.LoadProduct();
    QCOMPARE(f.windows.messages.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(f.windows.messages[0].prompt, reason);
        QCOMPARE(f.windows.messages[0].title, QStringLiteral("Loading Product"));
        QVERIFY(f.c().txtBox[1]->text() != QStringLiteral("Product Not Found"));
    } else {
        QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Product Not Found"));
    }
    QCOMPARE(w.SelectedCode(), QString());
    QVERIFY(!f.c().cmdNew->isEnabled());
    QVERIFY(!f.session.Busy);
}

void TestProductList::failureThroughBracketEndsBusy() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    w.CloseSession();
    f.store->failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    // The queued login throws instead of answering. The exception leaves LoadProduct, and the
    // checks after it show that busy state, cursor, progress and the Exit button were all restored
    // on the way out.
    f.windows.logins.enqueue([] { throw std::runtime_error("login window failed"); });
    w.setSelectedCode(QStringLiteral("P0001"));
    bool thrown = false;
    try {
        w.LoadProduct();
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!f.session.Busy);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(f.c().ProgressBar->value(), 0);
    QVERIFY(f.c().cmdExit->isEnabled());
}

// ---- selection and sorting ----

void TestProductList::sortToggles() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("B"), product(QStringLiteral("y")));
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("z")));
        s.addRecord(QStringLiteral("C"), product(QStringLiteral("x")));
        // The scan returns B, A, C, so reading order differs from every sorted order.
        s.setScanOrder({"B", "A", "C"});
    };
    frmMain& w = f.load();
    QTreeWidget* list = f.c().lviMain;
    QCOMPARE(codes(list), QStringList({"B", "A", "C"})); // reading order
    ProductList& p = w.productList();

    // A real click on the header of column 0 sorts ascending and sets header tag A. Each further
    // click on the same column flips both the order and the tag between D and A.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionPosition(0) + 5, 5));
    QCOMPARE(codes(list), QStringList({"A", "B", "C"}));
    QCOMPARE(HeaderTag(list, 0), QStringLiteral("A"));
    p.lviMain_ColumnClick(0);
    QCOMPARE(codes(list), QStringList({"C", "B", "A"}));
    QCOMPARE(HeaderTag(list, 0), QStringLiteral("D"));
    p.lviMain_ColumnClick(0);
    QCOMPARE(codes(list), QStringList({"A", "B", "C"}));
    QCOMPARE(HeaderTag(list, 0), QStringLiteral("A"));
    QVERIFY(p.sorted());
}

void TestProductList::sortOtherColumnRemembersOrder() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("z")));
        s.addRecord(QStringLiteral("B"), product(QStringLiteral("y")));
        s.addRecord(QStringLiteral("C"), product(QStringLiteral("x")));
    };
    frmMain& w = f.load();
    QTreeWidget* list = f.c().lviMain;
    ProductList& p = w.productList();
    p.lviMain_ColumnClick(0);
    p.lviMain_ColumnClick(0); // Product descending
    QCOMPARE(codes(list), QStringList({"C", "B", "A"}));
    p.lviMain_ColumnClick(1); // Description: never sorted, so ascending
    // Descriptions z, y and x sorted ascending put C, B and A first, the same rows as codes
    // descending, so the visible order is unchanged.
    QCOMPARE(codes(list), QStringList({"C", "B", "A"}));
    QCOMPARE(HeaderTag(list, 1), QStringLiteral("A"));
    QCOMPARE(p.sortColumn(), 1);
    p.lviMain_ColumnClick(0); // Product again: back to its stored descending order
    QCOMPARE(codes(list), QStringList({"C", "B", "A"}));
    QCOMPARE(p.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(HeaderTag(list, 0), QStringLiteral("D"));

    // After a reload the list is unsorted; a click on the sort column sorts ascending.
    w.LoadProducts();
    QCOMPARE(codes(list), QStringList({"A", "B", "C"}));
    // Although descending was stored for column 0, the first click after the reload sorts
    // ascending.
    p.lviMain_ColumnClick(0);
    QCOMPARE(p.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(HeaderTag(list, 0), QStringLiteral("A"));
}

void TestProductList::itemClickWhileBusy() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* list = f.c().lviMain;
    QTreeWidgetItem* third = list->topLevelItem(2);

    // While busy, a click still moves the selection and SelectedCode, but no store call is made
    // and the fields keep P0001. Once busy ends, the next click loads the product.
    w.SetBusy(true);
    f.store->clearCalls();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(third).center());
    QCOMPARE(w.SelectedCode(), QStringLiteral("P0003"));
    QCOMPARE(f.store->calls().size(), 0);
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0001"));
    w.SetBusy(false);

    QTreeWidgetItem* second = list->topLevelItem(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(second).center());
    QCOMPARE(w.SelectedCode(), QStringLiteral("P0002"));
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0002"));
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0002"));
}

void TestProductList::bomLineClick() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"), product(QStringLiteral("a")));
        s.addRecord(QStringLiteral("B"), product(QStringLiteral("Bolt"), "0", "2"));
        s.addRecord(QStringLiteral("C"), product(QStringLiteral("Cap"), "0", "3"));
        setComponent(s, QStringLiteral("A"), 1, QStringLiteral("B"), "1");
        setComponent(s, QStringLiteral("A"), 2, QStringLiteral("C"), "4");
    };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* tran = f.c().lviTran;
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("B"));
    w.SetBusy(true); // the BOM list answers while busy too
    QTest::mouseClick(tran->viewport(), Qt::LeftButton, {},
                      tran->visualItemRect(tran->topLevelItem(1)).center());
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("C"));
    QCOMPARE(f.c().txtBox[5]->text(), QStringLiteral("Cap"));
    // Quantity 4 at cost 3 gives the 12.00 in the total field.
    QCOMPARE(f.c().txtBox[6]->text(), QStringLiteral("4.00"));
    QCOMPARE(f.c().txtBox[8]->text(), QStringLiteral("12.00"));
    QVERIFY(f.c().txtBox[6]->isReadOnly()); // browsing: shown read-only
    w.SetBusy(false);
}

// Press on one line, drag to another, release: the line released on is selected and shown,
// and what is typed next goes into that line with that line's cost.
void TestProductList::bomLineDragShowsReleasedLine() {
    MainFixture f;
    f.prepare = kitCompany;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* tran = f.c().lviTran;
    // New starts editing a copy, which makes the first line, B, current and the quantity field
    // writable.
    f.c().cmdNew->click();
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("B"));
    QCOMPARE(f.c().txtBox[2]->text(), QStringLiteral("24.00"));

    QTest::mousePress(tran->viewport(), Qt::LeftButton, {}, centreOf(tran, 1));
    QTest::mouseMove(tran->viewport(), centreOf(tran, 2));
    QCOMPARE(SelectedLine(tran), tran->topLevelItem(2)); // the highlight follows the drag
    // Until the release the fields still show B, and a change there writes into no line.
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("B"));
    // A quantity typed during the drag writes to no line: all three quantities and the 24.00 cost
    // stay unchanged.
    f.c().txtBox[6]->setText(QStringLiteral("9"));
    QCOMPARE(qtyOf(tran, 0), QStringLiteral("1.00"));
    QCOMPARE(qtyOf(tran, 1), QStringLiteral("4.00"));
    QCOMPARE(qtyOf(tran, 2), QStringLiteral("2.00"));
    QCOMPARE(f.c().txtBox[2]->text(), QStringLiteral("24.00"));
    QTest::mouseRelease(tran->viewport(), Qt::LeftButton, {}, centreOf(tran, 2));

    QCOMPARE(SelectedLine(tran), tran->topLevelItem(2));
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("D"));
    QCOMPARE(f.c().txtBox[5]->text(), QStringLiteral("Disc"));
    QCOMPARE(f.c().txtBox[6]->text(), QStringLiteral("2.00"));
    QCOMPARE(f.c().txtBox[7]->text(), QStringLiteral("5.00"));
    QVERIFY(!f.c().txtBox[6]->isReadOnly());

    f.c().txtBox[6]->setFocus();
    f.c().txtBox[6]->selectAll();
    // Typing 3 into line D gives 3 × 5 = 15.00 on that line only.
    QTest::keyClicks(f.c().txtBox[6], QStringLiteral("3"));
    QCOMPARE(qtyOf(tran, 2), QStringLiteral("3.00"));
    QCOMPARE(tran->topLevelItem(2)->text(3), QStringLiteral("15.00"));
    QCOMPARE(qtyOf(tran, 1), QStringLiteral("4.00"));
    QCOMPARE(qtyOf(tran, 0), QStringLiteral("1.00"));
    // The product cost still adds up the lines: 2.00 + 12.00 + 15.00.
    QCOMPARE(f.c().txtBox[2]->text(), QStringLiteral("29.00"));
}

void TestProductList::bomLineKeyboardShowsLine() {
    MainFixture f;
    f.prepare = kitCompany;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* tran = f.c().lviTran;
    f.c().cmdNew->click();
    tran->setFocus();
    QVERIFY(tran->hasFocus());
    QTest::keyClick(tran, Qt::Key_Down);
    QCOMPARE(SelectedLine(tran), tran->topLevelItem(1));
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("C"));
    // End reaches the new-entry line after the components, where the component combo appears. Home
    // goes back to B and hides it.
    QTest::keyClick(tran, Qt::Key_End); // the new entry line
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("NEW ENTRY"));
    QVERIFY(f.c().cobStk->isVisibleTo(&w));
    QTest::keyClick(tran, Qt::Key_Home);
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("B"));
    QVERIFY(!f.c().cobStk->isVisibleTo(&w));
    // Ctrl+Space would toggle the line off; it stays selected and shown.
    QTest::keyClick(tran, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(SelectedLine(tran), tran->topLevelItem(0));
    QCOMPARE(f.c().txtBox[4]->text(), QStringLiteral("B"));
}

void TestProductList::ctrlClickKeepsSelection_data() {
    QTest::addColumn<bool>("bomList");
    QTest::newRow("lviTran") << true;
    QTest::newRow("lviMain") << false;
}

void TestProductList::ctrlClickKeepsSelection() {
    QFETCH(bool, bomList);
    MainFixture f;
    f.prepare = kitCompany;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The BOM row runs after New, and the product row runs while browsing. Field 4 shows the BOM
    // line, and field 0 shows the product.
    QTreeWidget* list = bomList ? f.c().lviTran : f.c().lviMain;
    if (bomList)
        f.c().cmdNew->click();
    QTreeWidgetItem* first = list->topLevelItem(0);
    QCOMPARE(SelectedLine(list), first);
    // Ctrl+click on the line already selected leaves it selected, and the fields unchanged.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(list, 0));
    QCOMPARE(SelectedLine(list), first);
    QVERIFY(first->isSelected());
    QCOMPARE(f.c().txtBox[bomList ? 4 : 0]->text(), first->text(0));
    // Ctrl+click on another line selects and shows that one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(list, 1));
    QCOMPARE(SelectedLine(list), list->topLevelItem(1));
    QCOMPARE(f.c().txtBox[bomList ? 4 : 0]->text(), list->topLevelItem(1)->text(0));
    if (bomList)
        QCOMPARE(f.c().txtBox[6]->text(), QStringLiteral("4.00"));
}

// The same gesture in the product list: the product released on is the one shown, and only
// that one is loaded.
void TestProductList::productDragShowsReleasedProduct() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 4); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* list = f.c().lviMain;
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0001"));

    f.store->clearCalls();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(list, 1));
    QTest::mouseMove(list->viewport(), centreOf(list, 2));
    QTest::mouseMove(list->viewport(), centreOf(list, 3));
    QCOMPARE(SelectedLine(list), list->topLevelItem(3));
    QCOMPARE(f.store->countOf("FindStock"), 0); // nothing loaded while the button is down
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(list, 3));

    QCOMPARE(w.SelectedCode(), QStringLiteral("P0004"));
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0004"));
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0004"));
    // The first FindStock after the release is for P0004 alone, not for the rows the drag passed
    // over.
    QCOMPARE(f.store->callsOf("FindStock").first().args, QStringList{"P0004"});

    // Released outside the lines: the product the drag last selected is shown.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(list, 3));
    QTest::mouseMove(list->viewport(), centreOf(list, 0));
    // The release point is two pixels above the bottom of the viewport, below all four rows.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                        QPoint(centreOf(list, 0).x(), list->viewport()->height() - 2));
    QCOMPARE(SelectedLine(list), list->topLevelItem(0));
    QCOMPARE(f.c().txtBox[0]->text(), QStringLiteral("P0001"));
}

// While a copy is edited the product list is disabled: clicks, double clicks, the wheel and
// keys there change nothing, and Save writes what was typed.
void TestProductList::disabledListTakesNothingWhileEditing() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 40); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* list = f.c().lviMain;
    f.c().cmdNew->click();
    QVERIFY(!list->isEnabled());
    const QString copyCode = f.c().txtBox[0]->text();
    // The copy's code starts with the source's code but differs from it.
    QVERIFY(copyCode.startsWith(QStringLiteral("P0001")) && copyCode != QStringLiteral("P0001"));
    f.c().txtBox[1]->setText(QStringLiteral("My own copy"));
    f.store->clearCalls();

    // A click, a double click, a drag, a wheel turn and two keys are all sent to the disabled
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, 2));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, 3));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(list, 1));
    QTest::mouseMove(list->viewport(), centreOf(list, 4));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(list, 4));
    const QPoint at = centreOf(list, 1);
    // A wheel event built by hand, one downward notch of 120, sent straight to the viewport.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_End);

    QCOMPARE(f.store->countOf("FindStock"), 0);
    // The selection, SelectedCode and both fields are as they were before the input, and New still
    // reads Save.
    QCOMPARE(SelectedLine(list), list->topLevelItem(0));
    QCOMPARE(w.SelectedCode(), QStringLiteral("P0001"));
    QCOMPARE(f.c().txtBox[0]->text(), copyCode);
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("My own copy"));
    QCOMPARE(f.c().cmdNew->text(), QStringLiteral("Save"));

    // The second click on New, now labelled Save, writes the typed description to the copy's
    // record without a message.
    f.c().cmdNew->click();
    QVERIFY(f.windows.messages.isEmpty());
    QCOMPARE(f.store->field(copyCode, QStringLiteral("DESCRIPTION")),
             QStringLiteral("My own copy"));
    // Browsing again, the list takes clicks.
    QVERIFY(list->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, 2));
    QCOMPARE(f.c().txtBox[0]->text(), list->topLevelItem(2)->text(0));
}

// Presses that reach the product list while a product loads move only the selection; when the
// load ends, the product selected last is loaded, so New starts from the one highlighted.
void TestProductList::selectionDuringLoadIsLoaded_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("keys at the load's event step") << "posted";
    QTest::newRow("keys in the middle of the read") << "keys";
    QTest::newRow("clicks in the middle of the read") << "clicks";
}

void TestProductList::selectionDuringLoadIsLoaded() {
    QFETCH(QString, when);
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 12); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* list = f.c().lviMain;
    list->setFocus();
    QVERIFY(list->hasFocus());

    int presses = 0;
    // "posted": six Down press and release pairs are queued before the load starts, and are
    // delivered when the load handles events.
    if (when == QLatin1String("posted")) {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            QCoreApplication::postEvent(
                list, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        }
    } else {
        // "keys" and "clicks": each of the first six FindStock calls, made while busy, sends one
        // Down key or one click on rows 2 to 7.
        f.store->onCall = [&](const QString& op) {
            if (op != QLatin1String("FindStock") || presses >= 6)
                return;
            ++presses;
            QVERIFY(w.IsBusy());
            if (when == QLatin1String("keys"))
                QTest::keyClick(list, Qt::Key_Down);
            else
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  centreOf(list, 1 + presses));
        };
    }
    // Trace: this Down moves from P0001 to P0002 and starts a load. Six more Downs, or clicks
    // ending on row 7, reach P0008, which must be the product loaded once the last load ends.
    QTest::keyClick(list, Qt::Key_Down);
    const QString expected = QStringLiteral("P0008");
    // QTRY_COMPARE keeps processing events until the fields show P0008, or until it times out.
    QTRY_COMPARE(f.c().txtBox[0]->text(), expected);
    QCOMPARE(presses, when == QLatin1String("posted") ? 0 : 6);
    f.store->onCall = nullptr;
    QCOMPARE(SelectedLine(list)->text(0), expected);
    QCOMPARE(w.SelectedCode(), expected);
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Item P0008"));
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0008"));
    QVERIFY(!w.IsBusy());
    // New starts its copy from P0008, so the copy's code is P0008 followed by a dash.
    f.c().cmdNew->click();
    QVERIFY(f.c().txtBox[0]->text().startsWith(expected + QStringLiteral("-")));
}

// QTEST_MAIN supplies main, and the .moc include builds the meta-object for the class declared
// above.
QTEST_MAIN(TestProductList)
#include "test_productlist.moc"
