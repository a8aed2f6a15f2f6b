/*
 * Qt Test cases for BomEditor. Each builds a fresh BomFixture, usually with the small company from
 * addCompany. The editor is driven through its slots, simulated keys and clicks, pastes and
 * emitted picker signals. The checks then look at field texts, colours, open or read-only state
 * and the lines of lviTran. The cases cover New/Save and Exit/Cancel, key filtering and
 * normalisation by field kind, the recalculation of line total, product cost and sales price, and
 * the component picker, which either adds a line or replaces one.
 */
#include "bomfixture.h"

#include "main/colours.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

using namespace replikat;
using replikat::test::BomFixture;

namespace {

// The text colour of a field whose text equals its remembered text; edited text is compared
// against ChangedColour instead.
const QColor kBlack(0, 0, 0);

// A template PLANK with two known components and one unknown code, and a bare template BARE.
void addCompany(BomFixture& f) {
    // PLANK costs 2 x 5.00 for BOARD plus 10 x 0.25 for SCREW, which is 12.50. GONE has no record,
    // so its line total stays 0 and adds nothing.
    f.addStock("PLANK", "Oak plank", "0", "40", "Sanded both sides");
    f.setComponents("PLANK", {{"BOARD", "2"}, {"SCREW", "10"}, {"GONE", "1"}});
    f.addStock("BOARD", "Oak board", "5");
    f.addStock("SCREW", "Brass screw", "0.25");
    f.addStock("GLUE", "Wood glue", "3.5");
    f.addStock("BARE", "No components", "0", "12.5");
    // Last sequence numbers "006" and "000" make New propose PLANK-007 and BARE-001.
    f.addTemplate("PLANK", "006");
    f.addTemplate("BARE", "000");
    // Only GLUE and SCREW are in the picker, so BOARD and GONE cannot be picked.
    f.addPickerEntry("GLUE", "Wood glue", 3.5);
    f.addPickerEntry("SCREW", "Brass screw", 0.25);
}

// A field counts as closed only when all three marks are present: read-only, the read-only
// background, and a focus policy that Tab cannot reach.
bool isReadOnlyField(const FieldBox* box) {
    return box->isReadOnly() && box->background() == ReadOnlyColour &&
           box->focusPolicy() != Qt::StrongFocus && box->focusPolicy() != Qt::TabFocus;
}

bool isOpenField(const FieldBox* box) {
    return !box->isReadOnly() && box->background() == OpenColour &&
           box->focusPolicy() == Qt::StrongFocus;
}

// Selecting everything first makes the typed text replace the value. keyClicks sends real key
// events, so the key filter and the change handling run once per character.
void typeInto(FieldBox* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

class TestBomEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newWithoutProductDoesNothing();
    void newProposesCodeAndOpensFields();
    void newOnBareProductShowsOnlyTheNewEntryLine();
    void cancelRestoresStoredProductReadOnlyAndBlack();
    void exitClosesOnlyWhileBrowsing();
    void showBomLineOpensQuantityOnlyWhileEditing();
    void showBomLineWithoutSelectionLeavesFieldsEmpty();

    void keyFilter_data();
    void keyFilter();
    void typedKeysByKind_data();
    void typedKeysByKind();
    void pasteReducesClipboard_data();
    void pasteReducesClipboard();
    void selectOnFocus_data();
    void selectOnFocus();
    void clickIntoFieldSelectsAll_data();
    void clickIntoFieldSelectsAll();
    void leaveFieldNormalises_data();
    void leaveFieldNormalises();

    void colourFollowsRememberedText();
    void quantityTypedKeyByKey();
    void emptiedQuantityZeroesLine();
    void quantityWithoutDecimals();
    void changeWithoutSelectedLineTouchesNoLine();
    void recalcByDifferences_data();
    void recalcByDifferences();
    void typedSalesPriceOverwrittenOnlyWithMultiplier();

    void pickerOnNewEntryAddsOneNewLine();
    void pickerOnUnknownLineMarksItKnown();
    void repickOnKnownLineAddsNoLine();
    void pickerHiddenWhenEntryLocks();
};

void TestBomEditor::newWithoutProductDoesNothing() {
    BomFixture f;
    // No product is selected, so New leaves the editor browsing and opens no field and no line.
    f.editor->cmdNew_Click();
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Exit"));
    QVERIFY(!f.editor->ProductEditable());
    QVERIFY(!f.editor->BomEntryEditable());
    QVERIFY(isReadOnlyField(f.box(1)));
    QCOMPARE(f.lineCount(), 0);
}

void TestBomEditor::newProposesCodeAndOpensFields() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    QCOMPARE(f.lineTexts(), QStringList({"BOARD", "SCREW", "GONE"}));
    // The cost box shows the product cost computed from the lines (12.50), not
    // LAST_PURCHASE_PRICE, which is "0" for PLANK.
    QCOMPARE(f.box(2)->text(), QStringLiteral("12.50"));

    f.editor->cmdNew_Click();
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("Save"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Cancel"));
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK-007"));
    QCOMPARE(f.box(0)->textColour(), kBlack);
    QVERIFY(f.editor->ProductEditable());
    QVERIFY(f.editor->BomEntryEditable());
    QVERIFY(!f.c.lviMain->isEnabled());
    QVERIFY(isOpenField(f.box(1)));
    QVERIFY(isOpenField(f.box(3)));
    QVERIFY(isOpenField(f.box(6)));
    // These stay closed while editing: the proposed code, the computed cost, and the BOM code,
    // description, cost and total.
    for (int i : {0, 2, 4, 5, 7, 8})
        QVERIFY2(isReadOnlyField(f.box(i)), qPrintable(QString::number(i)));
    QVERIFY(!f.c.rtbMemo->isReadOnly());

    // The new entry line is appended, unselected; the selection stays on the first line.
    QCOMPARE(f.lineTexts(), QStringList({"BOARD", "SCREW", "GONE", "New Entry"}));
    QTreeWidgetItem* entry = f.line(3);
    QCOMPARE(ItemTag(entry), QStringLiteral("N"));
    QCOMPARE(ItemHoverText(entry), QStringLiteral("This line is for a new BOM entry"));
    QCOMPARE(entry->text(1), QStringLiteral("0.00"));
    QCOMPARE(entry->text(2), QStringLiteral("0.00"));
    QCOMPARE(entry->text(3), QStringLiteral("0.00"));
    QVERIFY(!entry->isSelected());
    // The first line is still shown, so field 4 holds BOARD and the picker stays hidden because
    // the line's code is known.
    QCOMPARE(SelectedLine(f.c.lviTran), f.line(0));
    QCOMPARE(f.box(4)->text(), QStringLiteral("BOARD"));
    QVERIFY(!f.box(4)->isHidden());
    QVERIFY(f.c.cobStk->isHidden());
}

void TestBomEditor::newOnBareProductShowsOnlyTheNewEntryLine() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("BARE");
    QCOMPARE(f.lineCount(), 0);
    f.editor->cmdNew_Click();
    QCOMPARE(f.box(0)->text(), QStringLiteral("BARE-001"));
    QCOMPARE(f.lineTexts(), QStringList({"New Entry"}));
    // When the new entry line is the only line, it is selected and shown, so the picker replaces
    // the code field and quantity 6 opens at 0.00.
    QCOMPARE(SelectedLine(f.c.lviTran), f.line(0));
    QCOMPARE(f.box(6)->text(), QStringLiteral("0.00"));
    QCOMPARE(f.box(5)->text(), QStringLiteral("This line is for a new BOM entry"));
    QVERIFY(f.box(4)->isHidden());
    QVERIFY(!f.c.cobStk->isHidden());
    QVERIFY(isOpenField(f.box(6)));
}

void TestBomEditor::cancelRestoresStoredProductReadOnlyAndBlack() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    typeInto(f.box(1), "Walnut plank");
    typeInto(f.box(3), "99");
    f.c.rtbMemo->setPlainText("changed");
    typeInto(f.box(6), "7");
    QCOMPARE(f.box(1)->textColour(), ChangedColour);
    QCOMPARE(f.box(6)->textColour(), ChangedColour);

    const int loadsBefore = f.loadCount;
    f.editor->cmdExit_Click();
    // Cancel reloads the stored product through LoadProduct, which is what discards the typed
    // values and the added New Entry line.
    QCOMPARE(f.loadCount, loadsBefore + 1);
    QVERIFY(!f.closed);
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Exit"));
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK"));
    QCOMPARE(f.box(1)->text(), QStringLiteral("Oak plank"));
    QCOMPARE(f.box(3)->text(), QStringLiteral("40.00"));
    // Quantity 2.00 comes from BOARD, the first line, which the reload shows again.
    QCOMPARE(f.box(6)->text(), QStringLiteral("2.00"));
    QCOMPARE(f.c.rtbMemo->toPlainText(), QStringLiteral("Sanded both sides"));
    QCOMPARE(f.lineTexts(), QStringList({"BOARD", "SCREW", "GONE"}));
    for (int i = 0; i < 9; ++i) {
        QVERIFY2(isReadOnlyField(f.box(i)), qPrintable(QString::number(i)));
        QCOMPARE(f.box(i)->textColour(), kBlack);
    }
    QVERIFY(f.c.rtbMemo->isReadOnly());
    QVERIFY(f.c.lviMain->isEnabled());
    QVERIFY(!f.editor->ProductEditable());
    QVERIFY(!f.editor->BomEntryEditable());
    QVERIFY(f.c.cobStk->isHidden());
}

void TestBomEditor::exitClosesOnlyWhileBrowsing() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    // Clicking the button reaches the same slot as cmdExit_Click; what it does depends on whether
    // the editor is editing, which the button's text shows.
    f.c.cmdExit->click(); // "Cancel"
    QVERIFY(!f.closed);
    f.c.cmdExit->click(); // "Exit"
    QVERIFY(f.closed);
}

void TestBomEditor::showBomLineOpensQuantityOnlyWhileEditing() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.clickLine(1);
    QCOMPARE(f.box(4)->text(), QStringLiteral("SCREW"));
    QCOMPARE(f.box(5)->text(), QStringLiteral("Brass screw"));
    QCOMPARE(f.box(6)->text(), QStringLiteral("10.00"));
    QCOMPARE(f.box(7)->text(), QStringLiteral("0.25"));
    // The SCREW line total is 10 x 0.25 = 2.50.
    QCOMPARE(f.box(8)->text(), QStringLiteral("2.50"));
    QVERIFY(isReadOnlyField(f.box(6)));
    QVERIFY(!f.editor->BomEntryEditable());

    f.editor->cmdNew_Click();
    f.clickLine(2); // the unknown code takes its component from the picker
    QCOMPARE(f.box(4)->text(), QStringLiteral("GONE"));
    QCOMPARE(f.box(5)->text(), QStringLiteral("Invalid Product Code"));
    QVERIFY(isOpenField(f.box(6)));
    QVERIFY(f.editor->BomEntryEditable());
    QVERIFY(!f.c.cobStk->isHidden());
    // Showing a line remembers every BOM entry field, so nothing counts as changed right after a
    // line is shown.
    for (int i = 4; i <= 8; ++i)
        QCOMPARE(f.box(i)->remembered(), f.box(i)->text());
}

void TestBomEditor::showBomLineWithoutSelectionLeavesFieldsEmpty() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.c.lviTran->clearSelection();
    // With no line selected, ShowBomLine empties the entry fields and keeps them closed.
    f.editor->ShowBomLine();
    for (int i = 4; i <= 8; ++i)
        QCOMPARE(f.box(i)->text(), QString());
    QVERIFY(!f.editor->BomEntryEditable());
}

void TestBomEditor::keyFilter_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<QChar>("expected"); // null: dropped

    // A null QChar in the expected column means FilterKey drops the key.
    const QChar drop;
    const struct {
        const char* kind;
        int index;
    } kinds[] = {{"cod", 0}, {"txt", 1}, {"amt", 3}, {"qty", 6}};
    const struct {
        const char* name;
        QChar typed;
        QChar cod, txt, num;
    } rows[] = {
        {"a", QLatin1Char('a'), QLatin1Char('A'), QLatin1Char('a'), drop},
        {"z", QLatin1Char('z'), QLatin1Char('Z'), QLatin1Char('z'), drop},
        {"A", QLatin1Char('A'), QLatin1Char('A'), QLatin1Char('A'), drop},
        {"1", QLatin1Char('1'), QLatin1Char('1'), QLatin1Char('1'), QLatin1Char('1')},
        {"point", QLatin1Char('.'), QLatin1Char('.'), QLatin1Char('.'), QLatin1Char('.')},
        {"minus", QLatin1Char('-'), QLatin1Char('-'), QLatin1Char('-'), drop},
        {"comma", QLatin1Char(','), QLatin1Char(','), QLatin1Char(','), drop},
        {"slash", QLatin1Char('/'), QLatin1Char('/'), QLatin1Char('/'), drop},
        {"space", QLatin1Char(' '), QLatin1Char(' '), QLatin1Char(' '), drop},
        {"e-acute", QChar(0xe9), QChar(0xe9), QChar(0xe9), drop},
        {"backspace", QChar(8), QChar(8), QChar(8), QChar(8)},
        {"tab", QChar(9), QChar(9), QChar(9), QChar(9)},
        {"enter", QChar(13), QChar(13), QChar(13), QChar(13)},
        {"ctrl-v", QChar(22), QChar(22), QChar(22), QChar(22)},
        {"ctrl-c", QChar(3), QChar(3), QChar(3), QChar(3)},
    };
    for (const auto& k : kinds) {
        for (const auto& r : rows) {
            // Picks the expected column by kind. Example: "a" typed into the code field 0 is
            // expected as "A", and into quantity field 6 is dropped.
            const QChar expected = QLatin1String(k.kind) == QLatin1String("cod")   ? r.cod
                                   : QLatin1String(k.kind) == QLatin1String("txt") ? r.txt
                                                                                   : r.num;
            QTest::addRow("%s %s", k.kind, r.name) << k.index << r.typed << expected;
        }
    }
}

void TestBomEditor::keyFilter() {
    QFETCH(int, index);
    QFETCH(QChar, typed);
    QFETCH(QChar, expected);
    BomFixture f;
    // FilterKey is checked directly, without widget events; it returns the character to insert, or
    // a null QChar.
    QCOMPARE(f.editor->FilterKey(index, typed), expected);
}

void TestBomEditor::typedKeysByKind_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    // A code keeps its minus and space and only has its letters upper-cased.
    QTest::newRow("code upper-cased") << 0 << "ab-1 c"
                                      << "AB-1 C";
    QTest::newRow("description as typed") << 1 << "Oak, 2m - light"
                                          << "Oak, 2m - light";
    // In "-1,234.5x" the minus, comma and x are dropped, giving 1234.5.
    QTest::newRow("amount digits and points") << 3 << "-1,234.5x"
                                              << "1234.5";
    // A second point is not filtered while typing; leaving the field trims it (1.2.3 becomes 1.200
    // in leaveFieldNormalises).
    QTest::newRow("quantity second point kept") << 6 << "1.2.3"
                                                << "1.2.3";
    QTest::newRow("quantity space and slash dropped") << 6 << "1 /2"
                                                      << "12";
}

void TestBomEditor::typedKeysByKind() {
    QFETCH(int, index);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    BomFixture f;
    // The fixture starts with every field read-only, so the field is opened by hand; no product is
    // loaded.
    f.box(index)->setReadOnly(false);
    QTest::keyClicks(f.box(index), keys);
    QCOMPARE(f.box(index)->text(), shown);
}

void TestBomEditor::pasteReducesClipboard_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("clipboardAfter");
    const QString pound = QStringLiteral("\u00a31,234.50");
    // For amounts and quantities the clipboard itself is rewritten to the reduced text, so the
    // clipboard afterwards equals what was pasted.
    QTest::newRow("amount ctrl-v") << 3 << false << pound << "1234.50"
                                   << "1234.50";
    QTest::newRow("amount menu") << 3 << true << pound << "1234.50"
                                 << "1234.50";
    // Spaces, the minus and the slash are dropped from " -1 2/3 ", leaving 123.
    QTest::newRow("quantity ctrl-v") << 6 << false << " -1 2/3 "
                                     << "123"
                                     << "123";
    QTest::newRow("quantity menu") << 6 << true << "1.5 kg"
                                   << "1.5"
                                   << "1.5";
    // A text field pastes the clipboard as it is and leaves the clipboard unchanged.
    QTest::newRow("text unchanged") << 1 << false << pound << pound << pound;
    QTest::newRow("text menu unchanged") << 1 << true << pound << pound << pound;
    // Nothing numeric pastes nothing and also empties the clipboard.
    QTest::newRow("nothing numeric") << 3 << false << "abc"
                                     << ""
                                     << "";
}

void TestBomEditor::pasteReducesClipboard() {
    QFETCH(int, index);
    QFETCH(bool, viaMenu);
    QFETCH(QString, clipboard);
    QFETCH(QString, pasted);
    QFETCH(QString, clipboardAfter);
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    FieldBox* box = f.box(index);
    // The field is emptied first, so its text afterwards is exactly what the paste inserted.
    box->clear();
    QApplication::clipboard()->setText(clipboard);
    if (viaMenu) {
        // The test owns the menu the field returns and deletes it at the end of the scope.
        std::unique_ptr<QMenu> menu(box->createFieldMenu());
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // The paste entry is found by its object name, the one QLineEdit's standard context
            // menu gives it.
            if (action->objectName() == QLatin1String("edit-paste"))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
    } else {
        QTest::keySequence(box, QKeySequence::Paste);
    }
    QCOMPARE(box->text(), pasted);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
}

void TestBomEditor::selectOnFocus_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("selected");
    QTest::newRow("open quantity") << 6 << true << true;
    QTest::newRow("open description") << 1 << true << true;
    // Fields 7 and 0 stay closed while editing, so focusing them selects nothing.
    QTest::newRow("read-only cost") << 7 << true << false;
    QTest::newRow("read-only code") << 0 << true << false;
    // While browsing, the quantity field is closed, so focusing it selects nothing.
    QTest::newRow("quantity while browsing") << 6 << false << false;
}

void TestBomEditor::selectOnFocus() {
    QFETCH(int, index);
    QFETCH(bool, editing);
    QFETCH(bool, selected);
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    if (editing)
        f.editor->cmdNew_Click();
    FieldBox* box = f.box(index);
    QVERIFY(!box->text().isEmpty());
    // The selection is removed first, so any selection afterwards comes from the focus-in
    // handling. The event is sent directly, without needing an active window.
    box->deselect();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(box, &in);
    QCOMPARE(box->selectedText(), selected ? box->text() : QString());
}

void TestBomEditor::clickIntoFieldSelectsAll_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quantity") << 6 << "5"
                              << "5";
    QTest::newRow("description") << 1 << "Ash"
                                 << "Ash";
}

// A real click into an open field selects its whole text, as Tab does, so what is typed next
// replaces the value instead of joining it.
void TestBomEditor::clickIntoFieldSelectsAll() {
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    // A real mouse click needs the window to be shown and active.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.activateWindow();
    // Focus is placed elsewhere first, so the click is a change of focus into the field.
    f.c.lviTran->setFocus();
    FieldBox* box = f.box(index);
    QVERIFY(!box->text().isEmpty());
    QVERIFY(!box->hasFocus());
    // The click lands near the right end. Without select-all the cursor would sit after the text,
    // and "5" would join the value as "2.005".
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), expected);

    // A second click in the field it already has places the cursor as usual.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    QVERIFY(!box->hasSelectedText());
    // A click into a read-only field selects nothing.
    FieldBox* readOnly = f.box(7);
    QTest::mouseClick(readOnly, Qt::LeftButton, {}, QPoint(4, readOnly->height() / 2));
    QVERIFY(!readOnly->hasSelectedText());
}

void TestBomEditor::leaveFieldNormalises_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("qtyDecimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    // A code is trimmed and upper-cased.
    QTest::newRow("code") << 0 << 2 << "  ab-1 "
                          << "AB-1";
    QTest::newRow("text keeps case") << 1 << 2 << "  Oak plank  "
                                     << "Oak plank";
    // Amounts round to two places: 12.345 becomes 12.35.
    QTest::newRow("amount") << 3 << 2 << "12.345"
                            << "12.35";
    // An amount that is not a number becomes 0.00.
    QTest::newRow("amount not a number") << 3 << 2 << "abc"
                                         << "0.00";
    // Field 2 is closed, but leaving it still normalises it, and a negative amount keeps its sign.
    QTest::newRow("amount negative") << 2 << 2 << "-3"
                                     << "-3.00";
    // With three quantity decimals, "1.2.3" becomes 1.200: the text from the second point on is
    // ignored.
    QTest::newRow("quantity") << 6 << 3 << "1.2.3"
                              << "1.200";
    // With zero quantity decimals the point stays: 12 becomes "12.".
    QTest::newRow("quantity no decimals") << 6 << 0 << "12"
                                          << "12.";
}

void TestBomEditor::leaveFieldNormalises() {
    QFETCH(int, index);
    QFETCH(int, qtyDecimals);
    QFETCH(QString, text);
    QFETCH(QString, normal);
    BomFixture f;
    f.qtyDecimals = qtyDecimals;
    // setText changes the text without key events, so only the leave step normalises it.
    f.box(index)->setText(text);
    f.leave(index);
    QCOMPARE(f.box(index)->text(), normal);
}

void TestBomEditor::colourFollowsRememberedText() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    FieldBox* description = f.box(1);
    typeInto(description, "Walnut");
    QCOMPARE(description->textColour(), ChangedColour);
    // Typing the remembered text back turns the colour black again, because the colour compares
    // the text with the remembered text.
    typeInto(description, "Oak plank");
    QCOMPARE(description->textColour(), kBlack);
    // A trailing space still counts as unchanged, so the comparison ignores it.
    QTest::keyClick(description, Qt::Key_Space);
    QCOMPARE(description->text(), QStringLiteral("Oak plank "));
    QCOMPARE(description->textColour(), kBlack);

    FieldBox* quantity = f.box(6);
    typeInto(quantity, "3");
    QCOMPARE(quantity->textColour(), ChangedColour);
    // The quantity column of the shown line takes the same changed colour as the field.
    QCOMPARE(f.line(0)->foreground(1).color(), ChangedColour);
    // "2.00" equals the remembered quantity, so both the field and the line go back to black.
    typeInto(quantity, "2.00");
    QCOMPARE(quantity->textColour(), kBlack);
    QCOMPARE(f.line(0)->foreground(1).color(), kBlack);

    // The proposed code is never coloured, even when it changes.
    f.box(0)->setText("OTHER");
    QCOMPARE(f.box(0)->textColour(), kBlack);
}

void TestBomEditor::quantityTypedKeyByKey() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    // BOARD: quantity 2 at 5.00, line total 10.00, product cost 12.50.
    typeInto(f.box(6), "1.2.3");
    QCOMPARE(f.box(6)->text(), QStringLiteral("1.2.3"));
    // The line shows 1.20 while the field keeps the raw text. The total is 1.2 x 5.00 = 6.00, and
    // the cost is 12.50 - 10.00 + 6.00 = 8.50.
    QCOMPARE(f.line(0)->text(1), QStringLiteral("1.20"));
    QCOMPARE(f.line(0)->text(3), QStringLiteral("6.00"));
    QCOMPARE(f.box(8)->text(), QStringLiteral("6.00"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("8.50"));
    QCOMPARE(f.box(2)->textColour(), ChangedColour);
    f.leave(6);
    QCOMPARE(f.box(6)->text(), QStringLiteral("1.20"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("8.50"));

    // Typing 12 key by key ends where typing it at once does.
    typeInto(f.box(6), "12");
    // The cost passes through "1" (7.50) on the way to "12", and still ends at 12.50 - 10.00 +
    // 60.00 = 62.50.
    QCOMPARE(f.line(0)->text(3), QStringLiteral("60.00"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("62.50"));
}

void TestBomEditor::emptiedQuantityZeroesLine() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    // An empty quantity counts as 0, so the BOARD total of 10.00 is removed: 12.50 - 10.00 = 2.50.
    f.box(6)->clear();
    QCOMPARE(f.line(0)->text(1), QStringLiteral("0.00"));
    QCOMPARE(f.line(0)->text(3), QStringLiteral("0.00"));
    QCOMPARE(f.box(8)->text(), QStringLiteral("0.00"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("2.50"));
}

void TestBomEditor::quantityWithoutDecimals() {
    BomFixture f;
    f.qtyDecimals = 0;
    addCompany(f);
    f.selectProduct("PLANK");
    // With zero decimals the loaded quantity shows as "2." and the new entry line as "0.".
    QCOMPARE(f.box(6)->text(), QStringLiteral("2."));
    f.editor->cmdNew_Click();
    QCOMPARE(f.line(3)->text(1), QStringLiteral("0."));
    typeInto(f.box(6), "12");
    QCOMPARE(f.line(0)->text(1), QStringLiteral("12."));
    f.leave(6);
    QCOMPARE(f.box(6)->text(), QStringLiteral("12."));
}

void TestBomEditor::changeWithoutSelectedLineTouchesNoLine() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    // With no line selected, a quantity change updates no line and not the cost, but the field
    // itself still colours.
    f.c.lviTran->clearSelection();
    const QStringList qtyBefore = f.lineTexts(1);
    f.box(6)->setText("9");
    QCOMPARE(f.lineTexts(1), qtyBefore);
    QCOMPARE(f.box(2)->text(), QStringLiteral("12.50"));
    QCOMPARE(f.box(6)->textColour(), ChangedColour);
}

void TestBomEditor::recalcByDifferences_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("oldTotal");
    QTest::addColumn<QString>("productCost");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QString>("salesBefore");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("newCost");
    QTest::addColumn<QString>("sales");
    // 3 x 2.50 = 7.50. The cost is 12.00 - 5.00 + 7.50 = 14.50, and the sales price is 14.50 x 1.5
    // = 21.75.
    QTest::newRow("example") << "3"
                             << "2.50"
                             << "5.00"
                             << "12.00"
                             << "1.5"
                             << "1.00"
                             << "7.50"
                             << "14.50"
                             << "21.75";
    // An empty, zero or negative multiplier leaves the sales price as it was (1.00).
    QTest::newRow("no multiplier") << "3"
                                   << "2.50"
                                   << "5.00"
                                   << "12.00"
                                   << ""
                                   << "1.00"
                                   << "7.50"
                                   << "14.50"
                                   << "1.00";
    QTest::newRow("zero multiplier") << "3"
                                     << "2.50"
                                     << "5.00"
                                     << "12.00"
                                     << "0"
                                     << "1.00"
                                     << "7.50"
                                     << "14.50"
                                     << "1.00";
    QTest::newRow("negative multiplier") << "3"
                                         << "2.50"
                                         << "5.00"
                                         << "12.00"
                                         << "-2"
                                         << "1.00"
                                         << "7.50"
                                         << "14.50"
                                         << "1.00";
    // An empty or zero quantity gives a total of 0.00. The cost is 3.00 - 5.00 + 0.00 = -2.00, and
    // it is allowed to go negative.
    QTest::newRow("cost goes negative") << "0"
                                        << "2.50"
                                        << "5.00"
                                        << "3.00"
                                        << ""
                                        << "1.00"
                                        << "0.00"
                                        << "-2.00"
                                        << "1.00";
    // A positive multiplier applies even to a negative cost: -2.00 x 2 = -4.00.
    QTest::newRow("negative cost times multiplier") << ""
                                                    << "2.50"
                                                    << "5.00"
                                                    << "3.00"
                                                    << "2"
                                                    << "1.00"
                                                    << "0.00"
                                                    << "-2.00"
                                                    << "-4.00";
    // 0.333 x 1 = 0.333 is rounded to 0.33 before it enters the cost, so the cost is 0 + 0.33 - 0
    // = 0.33. The sales price, with no multiplier, keeps its text "0".
    QTest::newRow("line total rounded first") << "0.333"
                                              << "1"
                                              << "0"
                                              << "0"
                                              << ""
                                              << "0"
                                              << "0.33"
                                              << "0.33"
                                              << "0";
}

void TestBomEditor::recalcByDifferences() {
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, oldTotal);
    QFETCH(QString, productCost);
    QFETCH(QString, multiplier);
    QFETCH(QString, salesBefore);
    QFETCH(QString, total);
    QFETCH(QString, newCost);
    QFETCH(QString, sales);
    BomFixture f;
    // The multiplier is held as text, which lets the rows try an empty value.
    f.options.priceMultiplier = multiplier;
    f.box(6)->setText(quantity);
    f.box(7)->setText(cost);
    f.box(8)->setText(oldTotal);
    f.box(2)->setText(productCost);
    f.box(3)->setText(salesBefore);
    // RecalcBomTotals works only from the texts of fields 2, 3, 6, 7 and 8, so no product or line
    // is needed.
    f.editor->RecalcBomTotals();
    QCOMPARE(f.box(8)->text(), total);
    QCOMPARE(f.box(2)->text(), newCost);
    QCOMPARE(f.box(3)->text(), sales);
}

void TestBomEditor::typedSalesPriceOverwrittenOnlyWithMultiplier() {
    // Runs once with multiplier "2" and once without one.
    for (const QString& multiplier : {QStringLiteral("2"), QString()}) {
        BomFixture f;
        f.options.priceMultiplier = multiplier;
        addCompany(f);
        f.selectProduct("PLANK");
        f.editor->cmdNew_Click();
        typeInto(f.box(3), "99.99");
        typeInto(f.box(6), "3");
        // BOARD 3 x 5.00: cost 12.50 - 10.00 + 15.00 = 17.50.
        QCOMPARE(f.box(2)->text(), QStringLiteral("17.50"));
        // With the multiplier, the sales price is recomputed as 17.50 x 2 = 35.00, overwriting the
        // typed 99.99; without it the typed value stays.
        QCOMPARE(f.box(3)->text(),
                 multiplier.isEmpty() ? QStringLiteral("99.99") : QStringLiteral("35.00"));
    }
}

void TestBomEditor::pickerOnNewEntryAddsOneNewLine() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    f.clickLine(3);
    QVERIFY(!f.c.cobStk->isHidden());
    QVERIFY(f.box(4)->isHidden());

    // The signal is emitted as a user's pick would emit it, with the combo index of GLUE.
    Q_EMIT f.c.cobStk->activated(f.pickerIndexOf("GLUE"));
    QCOMPARE(f.box(4)->text(), QStringLiteral("GLUE"));
    QCOMPARE(f.box(5)->text(), QStringLiteral("Wood glue"));
    QCOMPARE(f.box(7)->text(), QStringLiteral("3.50"));
    // The picked component is inserted before New Entry, which stays last so another component can
    // be added.
    QCOMPARE(f.lineTexts(), QStringList({"BOARD", "SCREW", "GONE", "GLUE", "New Entry"}));
    QTreeWidgetItem* picked = f.line(3);
    QCOMPARE(ItemTag(picked), QStringLiteral("Y"));
    QCOMPARE(ItemHoverText(picked), QStringLiteral("Wood glue"));
    QCOMPARE(picked->text(2), QStringLiteral("3.50"));
    QCOMPARE(picked->foreground(0).color(), ChangedColour);
    QCOMPARE(ItemTag(f.line(4)), QStringLiteral("N"));
    QCOMPARE(SelectedLine(f.c.lviTran), picked);

    typeInto(f.box(6), "2");
    // 2 x 3.50 = 7.00, and the cost becomes 12.50 + 7.00 = 19.50.
    QCOMPARE(picked->text(1), QStringLiteral("2.00"));
    QCOMPARE(picked->text(3), QStringLiteral("7.00"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("19.50"));
}

void TestBomEditor::pickerOnUnknownLineMarksItKnown() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    f.clickLine(2);
    // Tag X marks the line whose code has no record. The pick replaces its code and cost but keeps
    // its quantity of 1.
    QCOMPARE(ItemTag(f.line(2)), QStringLiteral("X"));
    Q_EMIT f.c.cobStk->activated(f.pickerIndexOf("SCREW"));
    QCOMPARE(ItemTag(f.line(2)), QStringLiteral("Y"));
    QCOMPARE(f.line(2)->text(0), QStringLiteral("SCREW"));
    QCOMPARE(f.line(2)->text(2), QStringLiteral("0.25"));
    // GONE's quantity 1 now costs 0.25.
    QCOMPARE(f.line(2)->text(3), QStringLiteral("0.25"));
    // GONE's total was 0, so the cost becomes 12.50 + 0.25 = 12.75. The line count stays 4, with
    // no new line.
    QCOMPARE(f.box(2)->text(), QStringLiteral("12.75"));
    QCOMPARE(f.lineCount(), 4);
}

void TestBomEditor::repickOnKnownLineAddsNoLine() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("PLANK");
    f.editor->cmdNew_Click();
    f.clickLine(3);
    Q_EMIT f.c.cobStk->activated(f.pickerIndexOf("GLUE"));
    // The first pick on New Entry adds a line, making 5. The second pick lands on that now-known
    // line and replaces it.
    QCOMPARE(f.lineCount(), 5);
    Q_EMIT f.c.cobStk->activated(f.pickerIndexOf("SCREW"));
    QCOMPARE(f.lineCount(), 5);
    QCOMPARE(f.line(3)->text(0), QStringLiteral("SCREW"));
    QCOMPARE(ItemHoverText(f.line(3)), QStringLiteral("Brass screw"));
    QCOMPARE(ItemTag(f.line(3)), QStringLiteral("Y"));
}

void TestBomEditor::pickerHiddenWhenEntryLocks() {
    BomFixture f;
    addCompany(f);
    f.selectProduct("BARE");
    f.editor->cmdNew_Click();
    QVERIFY(!f.c.cobStk->isHidden());
    // Browsing: a pick changes nothing.
    f.editor->LockBomFields();
    QVERIFY(f.c.cobStk->isHidden());
    QVERIFY(!f.box(4)->isHidden());
    // Index 0 is the GLUE entry. With the entry fields locked, the pick adds no line and leaves
    // the cost field at 0.00.
    Q_EMIT f.c.cobStk->activated(0);
    QCOMPARE(f.lineCount(), 1);
    QCOMPARE(f.box(7)->text(), QStringLiteral("0.00"));
}

QTEST_MAIN(TestBomEditor)
#include "test_bomeditor.moc"
