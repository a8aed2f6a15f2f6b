// The whole duplication on the real window, on a company folder and on a company on a
// PostgreSQL server: select a template, New, type, pick, Save, then read the new record back
// through the store.
#include "bomfixture.h"
#include "scratchdatabase.h"

#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "main/frmmain.h"
#include "main/productlist.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace replikat;
using replikat::test::RecordingWindows;

namespace {

// The user is added to the company and the same code and password are written to the settings, so
// the window's load can log in without asking.
const QString kUser = QStringLiteral("MANAGER");
const QString kPassword = QStringLiteral("fixture-pass");

// The 25 copied fields of the template get distinct values of their kind.
QString copiedValue(int index) {
    // A name that FindStockField does not find (a negative index) is treated as text. Number
    // fields get index + 1 rather than index, so field 0 gets "1", and text fields get "v0", "v1"
    // and so on; no value is empty or "0", which the read-back check relies on.
    const QString name = GetCopyFieldName(index);
    const int field = FindStockField(name);
    if (field >= 0 && StockFields()[field].kind == FieldKind::Number)
        return QString::number(index + 1);
    return QStringLiteral("v%1").arg(index);
}

// The header has ten fixed columns, the 25 copied fields and nine discount columns, with one row
// per record joined by CRLF. TABLE is the template, with LEG x 4, BOARD x 1 and GHOST x 1, and
// GHOST has no row of its own. The TABLE-002 row gives the template an existing copy, so the
// window later shows 002 and proposes TABLE-003.
QByteArray fixtureCsv() {
    QStringList header = {"STOCK_CODE",          "DESCRIPTION",      "SALES_PRICE",
                          "LAST_PURCHASE_PRICE", "COMPONENT_CODE_1", "COMPONENT_QTY_1",
                          "COMPONENT_CODE_2",    "COMPONENT_QTY_2",  "COMPONENT_CODE_3",
                          "COMPONENT_QTY_3"};
    for (int i = 0; i < 25; ++i)
        header << GetCopyFieldName(i);
    // Table A: two levels then a zero; table B: one level; table D: zero first, then a level
    // that must not be copied.
    const QStringList discounts = {
        "DISC_ALEVEL_1_QTY",  "DISC_ALEVEL_1_RATE", "DISC_ALEVEL_2_QTY",
        "DISC_ALEVEL_2_RATE", "DISC_ALEVEL_3_RATE", "DISC_BLEVEL_1_QTY",
        "DISC_BLEVEL_1_RATE", "DISC_DLEVEL_2_QTY",  "DISC_DLEVEL_2_RATE"};
    header << discounts;

    // Every row has the same 44 cells as the header. Only the template gets the copied values and
    // the discounts; the other rows get empty cells.
    auto row = [&](const QStringList& firstTen, bool isTemplate) {
        QStringList cells = firstTen;
        for (int i = 0; i < 25; ++i)
            cells << (isTemplate ? copiedValue(i) : QString());
        // In header order: A level 1 is 10 at 5, A level 2 is 20 at 7.5, A level 3 has only a rate
        // (9), B level 1 is 3 at 2, and D has only level 2 (50 at 12), so its level 1 quantity is
        // empty.
        const QStringList discountValues = {"10", "5", "20", "7.5", "9", "3", "2", "50", "12"};
        for (const QString& v : discountValues)
            cells << (isTemplate ? v : QString());
        return cells.join(QLatin1Char(','));
    };
    QStringList lines = {header.join(QLatin1Char(','))};
    lines << row({"TABLE", "Garden table", "120", "0", "LEG", "4", "BOARD", "1", "GHOST", "1"},
                 true);
    lines << row({"TABLE-002", "Garden table copy", "120", "0", "", "", "", "", "", ""}, false);
    lines << row({"BOARD", "Teak board", "30", "12.5", "", "", "", "", "", ""}, false);
    lines << row({"LEG", "Teak leg", "8", "3.25", "", "", "", "", "", ""}, false);
    lines << row({"SCREW", "Brass screw", "0.1", "0.05", "", "", "", "", "", ""}, false);
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// Searches the top-level items one by one on the text of column 0. It returns null when nothing
// matches, and the caller's QVERIFY turns that into a failure.
QTreeWidgetItem* itemWithText(QTreeWidget* list, const QString& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// Selecting first makes the typed keys replace the current text. Sending real key clicks runs them
// through the box's own key handling, as a user's typing would.
void typeInto(FieldBox* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

class TestDuplicateEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateOfTemplateIsWhatTheWindowShowed_data();
    void duplicateOfTemplateIsWhatTheWindowShowed();
};

// The same test body runs twice, once on a company folder and once on a scratch server database.
void TestDuplicateEndToEnd::duplicateOfTemplateIsWhatTheWindowShowed_data() {
    QTest::addColumn<bool>("onServer");
    QTest::newRow("company folder") << false;
    QTest::newRow("company on a server") << true;
}

void TestDuplicateEndToEnd::duplicateOfTemplateIsWhatTheWindowShowed() {
    QFETCH(bool, onServer);
    if (onServer && !test::ServerInEnvironment())
        QSKIP("No PostgreSQL server in the environment (PGHOST/PGPORT); ./test.sh runs the "
              "suite under pg_virtualenv");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The scratch database must stay alive for the whole test. On the server row, the company path
    // is replaced by the database's address.
    std::unique_ptr<test::ScratchDatabase> database;
    QString company = dir.filePath(QStringLiteral("company"));
    if (onServer) {
        database = std::make_unique<test::ScratchDatabase>(QStringLiteral("e2e"));
        QVERIFY2(database->ok(), qPrintable(database->error()));
        company = database->address();
    }
    QString error;
    // The company, its user and the imported records all exist before the window opens. Each step
    // reports its failure text through error.
    QVERIFY2(CreateCompany(company, "Fixture Ltd", 2, 2, "12", &error), qPrintable(error));
    QVERIFY2(AddUser(company, kUser, kPassword, &error), qPrintable(error));
    QVERIFY2(ImportCsvData(company, fixtureCsv(), &error), qPrintable(error));

    // Secrets are kept in memory and the settings file lives in the temporary folder, so nothing
    // outside the test is read or written.
    MemorySecretStore secrets;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")), secrets);
    QVERIFY(settings.SaveOptions(DuplicationOptions::defaults()));
    QVERIFY(settings.Write(QStringLiteral("UserCode"), kUser));
    QVERIFY(settings.Write(QStringLiteral("Password"), kPassword));
    Session session;
    session.SageDataPath = company;
    session.SageDataVersion = ReadCompanyInfo(company).dataVersion;
    RecordingWindows windows;

    // The store factory builds the real company store, so every read and write below goes to the
    // folder or to the server.
    frmMain window(session, settings, windows, [] { return CreateCompanyStore(); });
    window.setProgramEnd([] {});
    window.Form_Load();
    const MainControls& c = window.controls();
    QVERIFY(session.SageConnected);
    // Any message after the load means the load hit a problem, and its prompt is printed. value(0)
    // gives an empty entry when the list is empty.
    QVERIFY2(windows.messages.isEmpty(), qPrintable(windows.messages.value(0).prompt));

    // Select the template.
    QTreeWidgetItem* table = itemWithText(c.lviMain, "TABLE");
    QVERIFY(table);
    // The tag shows the last sequence number in use, which is 002 because of the imported
    // TABLE-002.
    QCOMPARE(ItemTag(table), QStringLiteral("002"));
    c.lviMain->setCurrentItem(table);
    // Calling the click handler loads the template: its code goes into the first box and its three
    // component lines, LEG, BOARD and GHOST, go into the lower list.
    window.productList().lviMain_ItemClick(table);
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TABLE"));
    QCOMPARE(c.lviTran->topLevelItemCount(), 3);

    // New, then the user's changes.
    c.cmdNew->click();
    QCOMPARE(c.cmdNew->text(), QStringLiteral("Save"));
    // New turns the button into Save and proposes the next code after 002.
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TABLE-003"));
    BomEditor& editor = window.editor();
    // The trailing space is typed on purpose. The description shown at Save has none, so leaving
    // the field trims it.
    typeInto(c.txtBox[1], "Garden table, oiled ");
    editor.LeaveField(1);
    // The window shows 149.50 after the field is left, but the record stores 149.5.
    typeInto(c.txtBox[3], "149.5");
    editor.LeaveField(3);
    // Leading spaces and a CRLF go in. The record read back holds "Oiled teak\nTwo coats\n", with
    // the spaces gone and the line break stored as LF.
    c.rtbMemo->setPlainText(QStringLiteral("  Oiled teak\r\nTwo coats\n"));
    // LEG (first line, selected): 4 -> 6.
    typeInto(c.txtBox[6], "6");
    editor.LeaveField(6);
    // The new entry line gets SCREW x 24 from the picker.
    QTreeWidgetItem* entry = c.lviTran->topLevelItem(3);
    QCOMPARE(entry->text(0), QStringLiteral("New Entry"));
    c.lviTran->setCurrentItem(entry);
    window.productList().lviTran_ItemClick(entry);
    QVERIFY(!c.cobStk->isHidden());
    int screw = -1;
    // Scans every picker entry for the one labelled with the SCREW code. screw stays at -1 when
    // there is none.
    for (int i = 0; i < c.cobStk->count(); ++i) {
        if (c.cobStk->itemText(i).startsWith(QStringLiteral("SCREW - ")))
            screw = i;
    }
    QVERIFY(screw >= 0);
    // Emitting activated acts as the user choosing that entry in the picker.
    Q_EMIT c.cobStk->activated(screw);
    typeInto(c.txtBox[6], "24");
    editor.LeaveField(6);
    // Five lines in all: the three copied ones, SCREW and one more.
    QCOMPARE(c.lviTran->topLevelItemCount(), 5);

    // What the window shows at Save: 6 x 3.25 + 1 x 12.50 + 0 (GHOST) + 24 x 0.05 = 33.20.
    const QString shownDescription = c.txtBox[1]->text();
    const QString shownCost = c.txtBox[2]->text();
    QCOMPARE(shownDescription, QStringLiteral("Garden table, oiled"));
    QCOMPARE(shownCost, QStringLiteral("33.20"));
    QCOMPARE(c.txtBox[3]->text(), QStringLiteral("149.50"));

    // The button now reads Save. A successful save shows no message, turns the button back to New,
    // shows the template again and raises its tag to 003.
    c.cmdNew->click();
    QVERIFY2(windows.messages.isEmpty(),
             qPrintable(windows.messages.value(0).title + ": " + windows.messages.value(0).prompt));
    QCOMPARE(c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TABLE"));
    QCOMPARE(ItemTag(table), QStringLiteral("003"));
    QVERIFY2(ItemHoverText(table).startsWith(
                 QStringLiteral("Last Sequence Number is 003\n1 copy made, on ")),
             qPrintable(ItemHoverText(table)));
    // Busy must be cleared once the save ends.
    QVERIFY(!session.Busy);

    // Read the source and the new record back through the window's store.
    StockDataComponent* store = window.Store();
    QVERIFY(store);
    // Returns an empty hash when the code is not found, so a missing copy fails the isEmpty check
    // instead of comparing blanks. Otherwise it reads every field name.
    auto readAll = [&](const QString& code) {
        QHash<QString, QString> fields;
        if (!store->FindStock(code))
            return fields;
        for (const QString& name : StockFieldNames())
            fields.insert(name, store->GetStockField(name));
        return fields;
    };
    const auto source = readAll("TABLE");
    const auto copy = readAll("TABLE-003");
    QVERIFY(!copy.isEmpty());

    QCOMPARE(copy["STOCK_CODE"], QStringLiteral("TABLE-003"));
    QCOMPARE(copy["DESCRIPTION"], shownDescription);
    // The stored price is the typed number, not the two-decimal text the window showed.
    QCOMPARE(copy["SALES_PRICE"], QStringLiteral("149.5"));
    QCOMPARE(copy["MEMO"], QStringLiteral("Oiled teak\nTwo coats\n"));
    QCOMPARE(copy["COMPONENT_CODE_1"], QStringLiteral("LEG"));
    QCOMPARE(copy["COMPONENT_QTY_1"], QStringLiteral("6"));
    QCOMPARE(copy["COMPONENT_CODE_2"], QStringLiteral("BOARD"));
    QCOMPARE(copy["COMPONENT_QTY_2"], QStringLiteral("1"));
    QCOMPARE(copy["COMPONENT_CODE_3"], QStringLiteral("SCREW"));
    QCOMPARE(copy["COMPONENT_QTY_3"], QStringLiteral("24"));
    QCOMPARE(copy["COMPONENT_CODE_4"], QString());
    QCOMPARE(copy["ASSEMBLY_LEVEL"], QStringLiteral("1"));
    // Both costs are compared through the same number conversion rather than as the shown text,
    // since the box shows two decimals.
    QCOMPARE(copy["AVERAGE_COST_PRICE"], GeneralNumber(LeadingNumber(shownCost)));
    QCOMPARE(copy["LAST_PURCHASE_PRICE"], GeneralNumber(LeadingNumber(shownCost)));
    // Fields 1 to 24 must match the template. The second check makes sure the match is not between
    // two blanks or two zeros.
    for (int i = 1; i < 25; ++i) {
        const QString name = GetCopyFieldName(i);
        QCOMPARE(copy[name], source[name]);
        QVERIFY2(!source[name].isEmpty() && source[name] != QLatin1String("0"), qPrintable(name));
    }
    // Discount tables up to their first zero quantity, nothing after it.
    QCOMPARE(copy["DISC_ALEVEL_1_QTY"], QStringLiteral("10"));
    QCOMPARE(copy["DISC_ALEVEL_1_RATE"], QStringLiteral("5"));
    QCOMPARE(copy["DISC_ALEVEL_2_QTY"], QStringLiteral("20"));
    QCOMPARE(copy["DISC_ALEVEL_2_RATE"], QStringLiteral("7.5"));
    // A level 3 had a rate but no quantity, so its rate is not copied.
    QCOMPARE(copy["DISC_ALEVEL_3_RATE"], QStringLiteral("0"));
    QCOMPARE(copy["DISC_BLEVEL_1_QTY"], QStringLiteral("3"));
    QCOMPARE(copy["DISC_BLEVEL_1_RATE"], QStringLiteral("2"));
    // D level 1 had an empty quantity, so copying stops at once and level 2 comes through as zero.
    QCOMPARE(copy["DISC_DLEVEL_2_QTY"], QStringLiteral("0"));
    QCOMPARE(copy["DISC_DLEVEL_2_RATE"], QStringLiteral("0"));
    // The template is untouched.
    QCOMPARE(source["DESCRIPTION"], QStringLiteral("Garden table"));
    QCOMPARE(source["COMPONENT_QTY_1"], QStringLiteral("4"));

    // The next duplicate of the same template is proposed with the next number.
    c.cmdNew->click();
    QCOMPARE(c.txtBox[0]->text(), QStringLiteral("TABLE-004"));
    c.cmdExit->click();
    window.Form_Unload();
}

QTEST_MAIN(TestDuplicateEndToEnd)
#include "test_duplicate_e2e.moc"
