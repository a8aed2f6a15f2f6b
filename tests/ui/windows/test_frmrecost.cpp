// The recost window on real company folders: the preview, ticks, Apply and Cancel.
#include "bomshapes.h"
#include "windowtestsupport.h"

#include "core/numbertext.h"
#include "seam/windowseam.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "ui/windows/frmrecost.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace replikat;
using namespace replikat::test;

namespace {

double stored(StockDataComponent& store, const QString& code, const char* field) {
    return store.FindStock(code) ? LeadingNumber(store.GetStockField(QLatin1String(field))) : -1;
}

QStringList column(QTreeWidget* list, int c) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

QTreeWidgetItem* row(QTreeWidget* list, const QString& code) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == code)
            return list->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

class TestFrmRecost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewOfTheShapes_data();
    void previewOfTheShapes();
    void upAndDownToldApartAndSorted();
    void applyWritesTheTickedOnly();
    void cancelWritesNothing();
    void salesPricesShownWithAMultiplier();
    void readOnlyCompanyCannotApply();
    void aPriceChangedSinceTheCheckIsRefused();

private:
    QTemporaryDir dir_;
    int made_ = 0;
    std::unique_ptr<StockDataComponent> open(const BomShape& s) {
        const QString path = dir_.filePath(QString::number(++made_));
        QString error;
        if (!MakeShapeCompany(path, s, &error))
            qWarning("%s", qPrintable(error));
        auto store = CreateCompanyStore();
        if (!store->Connect(path, QStringLiteral("MANAGER"), QString()))
            qWarning("%s", qPrintable(store->LastError()));
        path_ = path;
        return store;
    }
    QString path_;
};

void TestFrmRecost::previewOfTheShapes_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < BomShapes().size(); ++i)
        QTest::newRow(BomShapes()[i].name) << i;
}

// Every shape previews what the rule finds: one ticked row per change, the problems listed.
void TestFrmRecost::previewOfTheShapes() {
    QFETCH(int, index);
    const BomShape& s = BomShapes()[index];
    auto store = open(s);
    FrmRecost w;
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Check(*store, SettingsFor(s), false);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(column(w.lviRecost, 0), QStringList(s.changes.keys()));
    for (auto it = s.changes.cbegin(); it != s.changes.cend(); ++it) {
        QTreeWidgetItem* item = row(w.lviRecost, it.key());
        QCOMPARE(item->checkState(0), Qt::Checked);
        QCOMPARE(item->text(3), FormatNumber(it.value(), s.unitDecimals));
    }
    QCOMPARE(w.lviProblems->topLevelItemCount(), s.problems.size());
    QCOMPARE(w.lviProblems->isHidden(), s.problems.isEmpty());
    QCOMPARE(w.cmdApply->isEnabled(), !s.changes.isEmpty());
    QVERIFY(w.lblSummary->text().startsWith(QStringLiteral("%1 product").arg(s.changes.size())));
    QCOMPARE(w.prgRecost->value(), 0);
    // Sales prices only with a multiplier.
    QVERIFY(w.lviRecost->isColumnHidden(5));
    QVERIFY(w.lviRecost->isColumnHidden(6));
}

void TestFrmRecost::upAndDownToldApartAndSorted() {
    const BomShape s{"up and down", "DOWN/10:C1*2; UP:C1*3; C1=1", "12", 2, 2, {}, {}, 0};
    auto store = open(s);
    FrmRecost w;
    w.Check(*store, SettingsFor(s), false);
    QTreeWidgetItem* down = row(w.lviRecost, "DOWN");
    QTreeWidgetItem* up = row(w.lviRecost, "UP");
    QVERIFY(down && up);
    QCOMPARE(down->text(4), QStringLiteral("-8.00"));
    QCOMPARE(up->text(4), QStringLiteral("+3.00"));
    QVERIFY(down->foreground(4).color() != up->foreground(4).color());
    QCOMPARE(up->foreground(4).color(), QColor(192, 0, 0));
    QCOMPARE(down->foreground(4).color(), QColor(0, 128, 0));
    // Sorted by value, not by text: -8 before +3, and back again.
    w.lviRecost->sortByColumn(4, Qt::AscendingOrder);
    QCOMPARE(column(w.lviRecost, 0), QStringList({"DOWN", "UP"}));
    w.lviRecost->sortByColumn(4, Qt::DescendingOrder);
    QCOMPARE(column(w.lviRecost, 0), QStringList({"UP", "DOWN"}));
    w.lviRecost->sortByColumn(2, Qt::DescendingOrder); // stored cost 10 before 0
    QCOMPARE(column(w.lviRecost, 0), QStringList({"DOWN", "UP"}));
}

void TestFrmRecost::applyWritesTheTickedOnly() {
    const BomShape& s = ShapeNamed("shared sub-assembly");
    auto store = open(s);
    FrmRecost w;
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Check(*store, SettingsFor(s), false);
    row(w.lviRecost, "Y")->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(w.cmdApply, Qt::LeftButton);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.Written(), 2);
    QCOMPARE(stored(*store, "SUB", "AVERAGE_COST_PRICE"), 2.0);
    QCOMPARE(stored(*store, "X", "LAST_PURCHASE_PRICE"), 6.0);
    QCOMPARE(stored(*store, "Y", "AVERAGE_COST_PRICE"), 0.0);
    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY(ReadCompanyRecostLog(path_, QDateTime(), &log, &error));
    QCOMPARE(log.size(), 2);

    // Nothing ticked: Apply says so and writes nothing.
    w.Check(*store, SettingsFor(s), false);
    QCOMPARE(column(w.lviRecost, 0), QStringList({"Y"}));
    row(w.lviRecost, "Y")->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(w.cmdApply, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(w.Written(), 0);
    QCOMPARE(stored(*store, "Y", "AVERAGE_COST_PRICE"), 0.0);
}

void TestFrmRecost::cancelWritesNothing() {
    const BomShape& s = ShapeNamed("three levels");
    auto store = open(s);
    FrmRecost w;
    w.Check(*store, SettingsFor(s), false);
    QCOMPARE(w.lviRecost->topLevelItemCount(), 3);
    QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(w.Written(), 0);
    for (const QString& code : s.changes.keys())
        QCOMPARE(stored(*store, code, "AVERAGE_COST_PRICE"), 0.0);
    QVector<RecostLogEntry> log;
    QString error;
    QVERIFY(ReadCompanyRecostLog(path_, QDateTime(), &log, &error));
    QVERIFY(log.isEmpty());
}

void TestFrmRecost::salesPricesShownWithAMultiplier() {
    const BomShape& s = ShapeNamed("one level");
    auto store = open(s);
    FrmRecost w;
    RecostSettings settings = SettingsFor(s);
    settings.multiplier = 2;
    w.Check(*store, settings, false);
    QVERIFY(!w.lviRecost->isColumnHidden(5));
    QVERIFY(!w.lviRecost->isColumnHidden(6));
    // A2's cost is right already; its sales price is not yet twice it.
    QCOMPARE(column(w.lviRecost, 0), QStringList({"A", "A2"}));
    QCOMPARE(row(w.lviRecost, "A2")->text(4), QStringLiteral("0.00"));
    QCOMPARE(row(w.lviRecost, "A2")->text(6), QStringLiteral("8.00"));
    QTest::mouseClick(w.cmdApply, Qt::LeftButton);
    QCOMPARE(stored(*store, "A2", "SALES_PRICE"), 8.0);
    QCOMPARE(stored(*store, "A", "SALES_PRICE"), 8.0);
}

void TestFrmRecost::readOnlyCompanyCannotApply() {
    const BomShape& s = ShapeNamed("one level");
    auto store = open(s);
    FrmRecost w;
    w.Check(*store, SettingsFor(s), true);
    QCOMPARE(w.lviRecost->topLevelItemCount(), 1);
    QVERIFY(!w.cmdApply->isEnabled());
}

// Another workstation changed a component after the check: Apply writes nothing, says to
// check again, and shows the costs as they are now.
void TestFrmRecost::aPriceChangedSinceTheCheckIsRefused() {
    const BomShape& s = ShapeNamed("one level");
    auto store = open(s);
    FrmRecost w;
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Check(*store, SettingsFor(s), false);
    QCOMPARE(row(w.lviRecost, "A")->text(3), QStringLiteral("4.00"));
    QVERIFY(store->FindStock("C1"));
    QVERIFY(store->PutStockField("LAST_PURCHASE_PRICE", "2"));
    QTest::mouseClick(w.cmdApply, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].prompt.contains(QStringLiteral("check again")),
             qPrintable(messages.shown[0].prompt));
    QCOMPARE(messages.shown[0].style, int(StyleCritical));
    QCOMPARE(w.Written(), 0);
    QCOMPARE(stored(*store, "A", "AVERAGE_COST_PRICE"), 0.0);
    // Shown again as the company holds it now: 2 x 2 + 3 x 0.5.
    QCOMPARE(row(w.lviRecost, "A")->text(3), QStringLiteral("5.50"));
    QVERIFY(w.cmdCancel->isEnabled());
}

QTEST_MAIN(TestFrmRecost)
#include "test_frmrecost.moc"
