// The component picker that finds, and type-ahead in the product list, on the real window.
#include "mainfixture.h"

#include "ui/main/bomeditor.h"
#include "ui/main/componentpicker.h"
#include "ui/main/fieldbox.h"
#include "ui/main/productlist.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace replikat;
using namespace replikat::test;

namespace {

using Record = FakeStockData::Record;

// Builds a record with a description and a last purchase price; the price defaults to "1" when
// none is given.
Record product(const QString& description, const QString& cost = QStringLiteral("1")) {
    return {{QStringLiteral("DESCRIPTION"), description},
            {QStringLiteral("LAST_PURCHASE_PRICE"), cost}};
}

// Templates T1..T60 and components LEG-OAK, LEG-PINE, TOP-OAK, SCREW.
void company(FakeStockData& s) {
    // The number is padded to two digits with '0', so i = 5 gives "T05" and the codes run T01 to
    // T60.
    for (int i = 1; i <= 60; ++i)
        s.addRecord(QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')),
                    product(QStringLiteral("Table %1").arg(i)));
    // Only these four codes carry the component prefix "C" set in init(). The picker therefore has
    // exactly four entries to offer, shown as code, " - " and description.
    s.addRecord(QStringLiteral("CLEG-OAK"), product(QStringLiteral("Table leg, oak"), "3.25"));
    s.addRecord(QStringLiteral("CLEG-PINE"), product(QStringLiteral("Table leg, pine"), "2"));
    s.addRecord(QStringLiteral("CTOP-OAK"), product(QStringLiteral("Top, Oak"), "12.5"));
    s.addRecord(QStringLiteral("CSCREW"), product(QStringLiteral("Brass screw"), "0.05"));
}

// Reads column 0 of each row the filter model still shows, in model order. These are the entries
// left after the typed text has narrowed the list.
QStringList shownEntries(const ComponentPicker& picker) {
    QStringList out;
    const QAbstractItemModel* model = picker.filterModel();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

} // namespace

class TestComponentPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void typingNarrows_data();
    void typingNarrows();
    void enterTakesTheEntry();
    void clickTakesTheEntry();
    void escapeChangesNothing();
    void newListStartsAfresh();
    void typeAheadByCode();

private:
    void startEditing();
    QLineEdit* edit() const { return f->c().cobStk->lineEdit(); }
    ComponentPicker& picker() const { return *f->window->productList().picker(); }

    std::unique_ptr<MainFixture> f;
};

void TestComponentPicker::init() {
    // Each test function gets a fresh fixture, released again in cleanup(), so filter text and
    // edit state cannot carry over between tests.
    f = std::make_unique<MainFixture>();
    DuplicationOptions o = DuplicationOptions::defaults();
    o.templatePrefix = QStringLiteral("T");
    o.componentPrefix = QStringLiteral("C");
    QVERIFY(f->settings->SaveOptions(o));
    // company is set before load() so that the records exist when the window first fills its
    // lists.
    f->prepare = company;
    f->load();
    f->window->show();
    // Key clicks and the completer popup need an exposed window, so the test waits for that before
    // going on.
    QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
}

void TestComponentPicker::cleanup() {
    f.reset();
}

void TestComponentPicker::startEditing() {
    // New starts a duplicate of the selected product; its caption then reads Save while the copy
    // is being edited.
    f->c().cmdNew->click();
    QCOMPARE(f->c().cmdNew->text(), QStringLiteral("Save"));
    // A product without components: the new entry line is open and the picker stands in.
    QVERIFY(f->c().cobStk->isVisible());
    QVERIFY(edit());
    QCOMPARE(edit()->text(), QString());
    edit()->setFocus();
}

void TestComponentPicker::typingNarrows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("code part") << "leg"
                               << QStringList{"CLEG-OAK - Table leg, oak",
                                              "CLEG-PINE - Table leg, pine"};
    QTest::newRow("code or description, any case")
        << "OAK" << QStringList{"CLEG-OAK - Table leg, oak", "CTOP-OAK - Top, Oak"};
    QTest::newRow("description only") << "brass" << QStringList{"CSCREW - Brass screw"};
    QTest::newRow("no match") << "walnut" << QStringList{};
}

void TestComponentPicker::typingNarrows() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    startEditing();
    // The tester watches every change the filter model signals while typing and fails the test
    // through QtTest on any inconsistent row or index report.
    QAbstractItemModelTester tester(picker().filterModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // keyClicks types one character at a time, so the filter is applied again after every key.
    QTest::keyClicks(edit(), typed);
    QCOMPARE(shownEntries(picker()), shown);
    // The popup is open exactly when at least one entry matches; "walnut" leaves it closed.
    QCOMPARE(picker().completer()->popup()->isVisible(), !shown.isEmpty());
    // Typing picks nothing by itself.
    QCOMPARE(f->c().lviTran->topLevelItemCount(), 1);
    QCOMPARE(f->c().lviTran->topLevelItem(0)->text(0), QStringLiteral("New Entry"));
    // Taking letters back widens the list again.
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QTest::keyClick(edit(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QCOMPARE(edit()->text(), QString());
    QCOMPARE(picker().filterModel()->rowCount(), 4);
}

void TestComponentPicker::enterTakesTheEntry() {
    startEditing();
    QTest::keyClicks(edit(), QStringLiteral("pine"));
    QAbstractItemView* popup = picker().completer()->popup();
    QVERIFY(popup->isVisible());
    // Down highlights the first popup row, which for "pine" is the only row, CLEG-PINE; Return
    // then takes it.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    const MainControls& c = f->c();
    QCOMPARE(c.txtBox[4]->text(), QStringLiteral("CLEG-PINE"));
    QCOMPARE(c.txtBox[5]->text(), QStringLiteral("Table leg, pine"));
    // The cost stored as "2" is shown with two decimals, as "2.00".
    QCOMPARE(c.txtBox[7]->text(), QStringLiteral("2.00"));
    // The line took the component and a fresh new entry line follows, once.
    QCOMPARE(c.lviTran->topLevelItemCount(), 2);
    QCOMPARE(c.lviTran->topLevelItem(0)->text(0), QStringLiteral("CLEG-PINE"));
    QCOMPARE(c.lviTran->topLevelItem(1)->text(0), QStringLiteral("New Entry"));
}

void TestComponentPicker::clickTakesTheEntry() {
    startEditing();
    QTest::keyClicks(edit(), QStringLiteral("oak"));
    QAbstractItemView* popup = picker().completer()->popup();
    QVERIFY(popup->isVisible());
    // For "oak" the rows are CLEG-OAK and then CTOP-OAK. Clicking the centre of the second row's
    // rect proves that the clicked row is taken, not the first one.
    const QModelIndex second = popup->model()->index(1, 0);
    QCOMPARE(second.data().toString(), QStringLiteral("CTOP-OAK - Top, Oak"));
    const QRect rect = popup->visualRect(second);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f->c().txtBox[4]->text(), QStringLiteral("CTOP-OAK"));
    // The stored cost "12.5" is shown as "12.50".
    QCOMPARE(f->c().txtBox[7]->text(), QStringLiteral("12.50"));
}

void TestComponentPicker::escapeChangesNothing() {
    startEditing();
    const MainControls& c = f->c();
    // The product's cost is kept from before typing, to show that Escape left it as it was.
    const QString costBefore = c.txtBox[2]->text();
    QTest::keyClicks(edit(), QStringLiteral("oak"));
    QAbstractItemView* popup = picker().completer()->popup();
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    // Escape is pressed with a row highlighted, so closing the popup must not take that row.
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    // Only the list closed: the copy is still being edited.
    QCOMPARE(c.cmdNew->text(), QStringLiteral("Save"));
    QCOMPARE(edit()->text(), QString());
    QCOMPARE(c.txtBox[2]->text(), costBefore);
    QCOMPARE(c.lviTran->topLevelItemCount(), 1);
    QCOMPARE(c.lviTran->topLevelItem(0)->text(0), QStringLiteral("New Entry"));
}

void TestComponentPicker::newListStartsAfresh() {
    startEditing();
    QTest::keyClicks(edit(), QStringLiteral("screw"));
    QCOMPARE(picker().filterModel()->rowCount(), 1);
    // Cancel ends the edit; reloading the product list then gives the picker a new set of entries.
    f->c().cmdExit->click(); // Cancel
    f->window->productList().LoadProducts();
    startEditing();
    // The earlier "screw" filter is gone: all four components are listed again.
    QCOMPARE(picker().filterModel()->rowCount(), 4);
    // The completer, let go of the old entries, takes the new ones at the first key, and
    // Escape still only closes the list.
    QTest::keyClicks(edit(), QStringLiteral("oak"));
    QAbstractItemView* popup = picker().completer()->popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 2);
    QCOMPARE(shownEntries(picker()),
             QStringList({"CLEG-OAK - Table leg, oak", "CTOP-OAK - Top, Oak"}));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(edit()->text(), QString());
    QCOMPARE(f->c().cmdNew->text(), QStringLiteral("Save"));
}

// Typing a code in the product list selects that template, loads it and keeps it in view.
void TestComponentPicker::typeAheadByCode() {
    QTreeWidget* list = f->c().lviMain;
    list->setFocus();
    QVERIFY(list->hasFocus());
    // Typed in lower case, "t55" still finds the item whose code is T55.
    QTest::keyClicks(list, QStringLiteral("t55"));
    QTreeWidgetItem* selected = SelectedLine(list);
    QVERIFY(selected);
    QCOMPARE(selected->text(0), QStringLiteral("T55"));
    // The load follows once the key press has been handled.
    QTRY_COMPARE(f->window->SelectedCode(), QStringLiteral("T55"));
    QCOMPARE(f->c().txtBox[0]->text(), QStringLiteral("T55"));
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(selected)));

    // After sorting the other way the selected template is still in view.
    f->window->productList().lviMain_ColumnClick(0);
    f->window->productList().lviMain_ColumnClick(0);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("T60"));
    // Sorting keeps the same item selected, not just an item with the same code.
    QCOMPARE(SelectedLine(list), selected);
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(selected)));
}

QTEST_MAIN(TestComponentPicker)
#include "test_componentpicker.moc"
