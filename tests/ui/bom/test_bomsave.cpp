/*
 * Qt Test cases for the save path of the product-duplicating window, driven through a BomFixture
 * that fakes the stock store, the message boxes and the busy indicator. Each test builds a
 * template product (addCompany) and fills in a copy through the window (prepareDuplicate). It then
 * presses the New button, which reads "Save" while editing, and checks the stored record and
 * fields, the copy log, the messages raised and whether the window went back to browsing. The fake
 * store can throw or fail on a chosen call, or run a callback on every call (onCall), so that
 * another workstation can take a code mid-save. Replies to question boxes are queued in
 * windows.answers. Faults are armed after prepareDuplicate so that the setup's own store calls do
 * not consume them.
 */
#include "bomfixture.h"

#include "duplication/createproduct.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace replikat;
using replikat::test::BomFixture;

namespace {

// Builds the PLANK template with three component lines. It also adds stock for BOARD, SCREW and
// GLUE, whose third argument is the unit figure the window's total uses (5, 0.25 and 3.5). GONE
// gets no stock record, so its line adds 0 to the total.
void addCompany(BomFixture& f) {
    f.addStock("PLANK", "Oak plank", "0", "40", "Sanded both sides");
    f.setComponents("PLANK", {{"BOARD", "2"}, {"SCREW", "10"}, {"GONE", "1"}});
    // Gives each of the 25 copy fields a distinct value, "copied 0" to "copied 24", so the save
    // test can tell which field landed where.
    for (int i = 0; i < 25; ++i)
        f.store.setField("PLANK", GetCopyFieldName(i), QStringLiteral("copied %1").arg(i));
    // Two discount levels are set on the template. The save test expects level 2's rate carried
    // over and the unset level 3 quantity to read "0".
    f.store.setField("PLANK", "DISC_ALEVEL_1_QTY", "10");
    f.store.setField("PLANK", "DISC_ALEVEL_1_RATE", "5");
    f.store.setField("PLANK", "DISC_ALEVEL_2_QTY", "20");
    f.store.setField("PLANK", "DISC_ALEVEL_2_RATE", "7.5");
    f.addStock("BOARD", "Oak board", "5");
    f.addStock("SCREW", "Brass screw", "0.25");
    f.addStock("GLUE", "Wood glue", "3.5");
    // The last sequence number is 006, so the first proposal made from PLANK is PLANK-007.
    f.addTemplate("PLANK", "006");
    // GLUE is put in the picker so that prepareDuplicate can choose it on an empty line.
    f.addPickerEntry("GLUE", "Wood glue", 3.5);
}

// selectAll comes first so the keystrokes replace the box's text instead of being appended to it.
void typeInto(FieldBox* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

// New on PLANK, a description, a sales price, notes, BOARD's quantity 3, GLUE picked with 2.
void prepareDuplicate(BomFixture& f) {
    // New duplicates whichever product is selected, so the selection must come first.
    f.selectProduct("PLANK");
    f.c.cmdNew->click();
    typeInto(f.box(1), "Oak plank, long");
    f.leave(1);
    typeInto(f.box(3), "55.5");
    f.leave(3);
    // Leading spaces and a trailing newline are put in on purpose: the save test expects the
    // stored MEMO to be "Long version\n".
    f.c.rtbMemo->setPlainText("  Long version\n");
    // Box 6 is the quantity of the current line, here BOARD's, so it changes from 2 to 3.
    typeInto(f.box(6), "3");
    f.leave(6);
    f.clickLine(3);
    // activated is emitted directly with GLUE's picker index, just as a user choice in the combo
    // would emit it.
    Q_EMIT f.c.cobStk->activated(f.pickerIndexOf("GLUE"));
    typeInto(f.box(6), "2");
    f.leave(6);
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without that suffix.
class TestBomSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveWritesWhatTheWindowShows();
    void takenCodeNoKeepsEditing();
    void takenCodeYesSavesTheNext_data();
    void takenCodeYesSavesTheNext();
    void codeTakenDuringTheSave_data();
    void codeTakenDuringTheSave();
    void storeFailureAlwaysEndsBusy_data();
    void storeFailureAlwaysEndsBusy();
    void commitWithoutAnswerIsNotSavedAgain();
    void refusedMemoSavesNothing();
    void totalMismatchShowsDebugMessage();
    void emptyDelimiterKeepsFirstDigit();
    void noStoreIsReported();
    void oldDataVersionSavesTenSlots();
    void longCodeIsNeverCut_data();
    void longCodeIsNeverCut();
    void takenCodeWhoseNextIsTooLong();
};

void TestBomSave::saveWritesWhatTheWindowShows() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // The proposal is the template code, the delimiter and the last sequence number plus one,
    // padded to three digits: 006 gives PLANK-007.
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK-007"));
    // 3 x 5.00 + 10 x 0.25 + 0 + 2 x 3.50 = 24.50
    QCOMPARE(f.box(2)->text(), QStringLiteral("24.50"));
    // Taken before the save so the test can show that the save turned the busy state off at least
    // once.
    const int busyOffBefore = f.busyOffCount;

    f.c.cmdNew->click(); // "Save"
    // value(0) yields a default message when the list is empty, so the failure text shows the
    // unexpected message only when there is one.
    QVERIFY2(f.windows.messages.isEmpty(),
             qPrintable(f.windows.messages.value(0).title + f.windows.messages.value(0).prompt));
    QVERIFY(!f.busy);
    QVERIFY(f.busyOffCount > busyOffBefore);
    QVERIFY(f.store.hasRecord("PLANK-007"));
    const auto field = [&](const char* name) { return f.store.field("PLANK-007", name); };
    QCOMPARE(field("DESCRIPTION"), QStringLiteral("Oak plank, long"));
    QCOMPARE(field("SALES_PRICE"), QStringLiteral("55.5"));
    // Leading spaces are trimmed and the trailing newline is kept.
    QCOMPARE(field("MEMO"), QStringLiteral("Long version\n"));
    QCOMPARE(field("COMPONENT_CODE_1"), QStringLiteral("BOARD"));
    QCOMPARE(field("COMPONENT_QTY_1"), QStringLiteral("3"));
    QCOMPARE(field("COMPONENT_CODE_2"), QStringLiteral("SCREW"));
    QCOMPARE(field("COMPONENT_QTY_2"), QStringLiteral("10"));
    QCOMPARE(field("COMPONENT_CODE_3"), QStringLiteral("GLUE"));
    QCOMPARE(field("COMPONENT_QTY_3"), QStringLiteral("2"));
    // The fourth slot is empty because GONE was dropped and the slots close up.
    QCOMPARE(field("COMPONENT_CODE_4"), QString());
    QCOMPARE(field("ASSEMBLY_LEVEL"), QStringLiteral("1"));
    // The computed total is stored as 24.5, without the two decimals that box 2 shows.
    QCOMPARE(field("AVERAGE_COST_PRICE"), QStringLiteral("24.5"));
    QCOMPARE(field("LAST_PURCHASE_PRICE"), QStringLiteral("24.5"));
    // Existing comment covers the skipped index; every other copy field must keep the template's
    // value.
    for (int i = 1; i < 25; ++i) // index 0 is ASSEMBLY_LEVEL, written again later
        QCOMPARE(f.store.field("PLANK-007", GetCopyFieldName(i)),
                 QStringLiteral("copied %1").arg(i));
    QCOMPARE(field("DISC_ALEVEL_2_RATE"), QStringLiteral("7.5"));
    QCOMPARE(field("DISC_ALEVEL_3_QTY"), QStringLiteral("0"));

    // Bookkeeping on the template's line, and back to browsing the template.
    QTreeWidgetItem* plank = f.c.lviMain->topLevelItem(0);
    // The template's tag moves to the sequence number just used.
    QCOMPARE(ItemTag(plank), QStringLiteral("007"));
    // The hover text ends with the date of the copy, so only its start is compared.
    QVERIFY2(ItemHoverText(plank).startsWith(
                 QStringLiteral("Last Sequence Number is 007\n1 copy made, on ")),
             qPrintable(ItemHoverText(plank)));
    // The copy is in the company's log once.
    QCOMPARE(f.store.copyLog().size(), 1);
    QCOMPARE(f.store.copyLog()[0].newCode, QStringLiteral("PLANK-007"));
    QCOMPARE(f.store.copyLog()[0].cost, 24.5);
    // bomLines counts the lines actually stored: BOARD, SCREW and GLUE.
    QCOMPARE(f.store.copyLog()[0].bomLines, 3);
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Exit"));
    // After a good save the window browses the template again, with the buttons renamed and the
    // list enabled.
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK"));
    QVERIFY(f.c.lviMain->isEnabled());

    // A second New proposes 008, which proves that the stored sequence number moved on.
    f.c.cmdNew->click();
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK-008"));
}

// Another user took the proposed code after the list was loaded; the user declines the next.
void TestBomSave::takenCodeNoKeepsEditing() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // Adding PLANK-007 after the proposal was shown stands in for another user. clearCalls makes
    // the counts below cover only the save.
    f.addStock("PLANK-007", "Someone else's", "1");
    f.store.clearCalls();
    // Answers are consumed in order, one for each question box.
    f.windows.answers = {AnswerNo};
    f.c.cmdNew->click();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("PLANK-007 was created meanwhile. Save this copy as PLANK-008?"));
    QCOMPARE(f.windows.messages[0].title, QStringLiteral("Duplicating Product"));
    QCOMPARE(f.windows.messages[0].style, int(StyleQuestion));
    // Nothing written (the store refused the add), the other record untouched, and the window
    // still editing the copy.
    QCOMPARE(f.store.countOf("AddStock"), 1);
    QCOMPARE(f.store.countOf("PutStockField"), 0);
    QVERIFY(f.store.copyLog().isEmpty());
    QVERIFY(!f.store.hasRecord("PLANK-008"));
    QCOMPARE(f.store.field("PLANK-007", "DESCRIPTION"), QStringLiteral("Someone else's"));
    // The tag stays at 006 because nothing was saved.
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("006"));
    QVERIFY(!f.busy);
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("Save"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Cancel"));
    QCOMPARE(f.box(1)->text(), QStringLiteral("Oak plank, long"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("24.50"));
    QVERIFY(f.editor->ProductEditable());

    // Cancel works as ever; so would another Save.
    f.c.cmdExit->click();
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(f.box(1)->text(), QStringLiteral("Oak plank"));
}

// The code was free when Save was pressed and taken by another workstation before this
// one's record was added: the refused save is asked about like a code taken earlier.
void TestBomSave::codeTakenDuringTheSave_data() {
    // answer is the reply to the question, and saved is the code expected in the store, empty when
    // nothing is saved.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saved");
    QTest::newRow("yes") << int(AnswerYes) << "PLANK-008";
    QTest::newRow("no") << int(AnswerNo) << "";
}

void TestBomSave::codeTakenDuringTheSave() {
    QFETCH(int, answer);
    QFETCH(QString, saved);
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    bool taken = false;
    // onCall runs before each store call. The first BeginWrites inserts PLANK-007, so the code is
    // free when Save is pressed but taken when the record is added. The taken flag stops the retry
    // under 008 from being blocked too.
    f.store.onCall = [&](const QString& op) {
        if (op == QLatin1String("BeginWrites") && !taken) {
            taken = true;
            f.store.addRecord("PLANK-007", {{"DESCRIPTION", "Someone else's"}});
        }
    };
    f.windows.answers = {answer};
    f.c.cmdNew->click();
    // Detached so that the store reads made by the checks below run without the callback.
    f.store.onCall = nullptr;
    QVERIFY(taken);
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("PLANK-007 was created meanwhile. Save this copy as PLANK-008?"));
    QCOMPARE(f.store.field("PLANK-007", "DESCRIPTION"), QStringLiteral("Someone else's"));
    // The write group opened by BeginWrites is closed on both the yes and the no path.
    QVERIFY(!f.store.groupOpen());
    if (saved.isEmpty()) {
        QVERIFY(!f.store.hasRecord("PLANK-008"));
        QVERIFY(f.store.copyLog().isEmpty());
        QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("006"));
        QCOMPARE(f.c.cmdNew->text(), QStringLiteral("Save")); // still editing the copy
        QCOMPARE(f.box(1)->text(), QStringLiteral("Oak plank, long"));
        return;
    }
    QCOMPARE(f.store.field(saved, "DESCRIPTION"), QStringLiteral("Oak plank, long"));
    QCOMPARE(f.store.field(saved, "COMPONENT_CODE_3"), QStringLiteral("GLUE"));
    QCOMPARE(f.store.copyLog().size(), 1);
    QCOMPARE(f.store.copyLog()[0].newCode, saved);
    // After yes, the tag jumps to 008, the code actually used.
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("008"));
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
}

void TestBomSave::takenCodeYesSavesTheNext_data() {
    // taken lists the codes another user holds, and next is the code the window should offer and
    // save under.
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("next");
    QTest::newRow("the one after") << QStringList{"PLANK-007"} << "PLANK-008";
    // The offer is one past the highest taken code: with 007 and 010 taken it is 011, and 008 and
    // 009 stay unused.
    QTest::newRow("past a higher one, gaps stay")
        << QStringList{"PLANK-007", "PLANK-010"} << "PLANK-011";
}

void TestBomSave::takenCodeYesSavesTheNext() {
    QFETCH(QStringList, taken);
    QFETCH(QString, next);
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    for (const QString& code : taken)
        f.addStock(code, "Someone else's", "1");
    f.windows.answers = {AnswerYes};
    f.c.cmdNew->click();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("PLANK-007 was created meanwhile. Save this copy as ") + next +
                 QStringLiteral("?"));
    // Everything as edited, under the next free code.
    QCOMPARE(f.store.field(next, "DESCRIPTION"), QStringLiteral("Oak plank, long"));
    QCOMPARE(f.store.field(next, "SALES_PRICE"), QStringLiteral("55.5"));
    QCOMPARE(f.store.field(next, "COMPONENT_CODE_3"), QStringLiteral("GLUE"));
    QCOMPARE(f.store.field(next, "AVERAGE_COST_PRICE"), QStringLiteral("24.5"));
    for (const QString& code : taken)
        QCOMPARE(f.store.field(code, "DESCRIPTION"), QStringLiteral("Someone else's"));
    QCOMPARE(f.store.copyLog().size(), 1);
    QCOMPARE(f.store.copyLog()[0].newCode, next);
    // The last sequence number moves on past it.
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), next.mid(6));
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    f.c.cmdNew->click();
    // The next proposal adds one and pads to three digits: 011 gives PLANK-012.
    QCOMPARE(f.box(0)->text(),
             QStringLiteral("PLANK-%1").arg(next.mid(6).toInt() + 1, 3, 10, QLatin1Char('0')));
}

void TestBomSave::storeFailureAlwaysEndsBusy_data() {
    // op is the store call to fault, nth is which of its calls faults, and raise chooses a thrown
    // error over a returned failure.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("raise");

    // The first FindStock finds the source.
    QTest::newRow("find throws") << "FindStock" << 1 << true;
    QTest::newRow("find fails") << "FindStock" << 1 << false;
    QTest::newRow("read throws") << "GetStockField" << 3 << true;
    // A high count such as 30 faults a read well into the copying of fields rather than the first
    // one.
    QTest::newRow("read fails") << "GetStockField" << 30 << false;
    QTest::newRow("add throws") << "AddStock" << 1 << true;
    QTest::newRow("write throws") << "PutStockField" << 5 << true;
    QTest::newRow("write fails") << "PutStockField" << 40 << false;
    QTest::newRow("commit fails") << "CommitWrites" << 1 << false;
}

void TestBomSave::storeFailureAlwaysEndsBusy() {
    QFETCH(QString, op);
    QFETCH(int, nth);
    QFETCH(bool, raise);
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    f.store.clearCalls();
    if (raise)
        f.store.throwOnCall(op, nth, "connection lost");
    else
        f.store.failCall(op, nth, "connection lost");
    // The reload after the failure must not meet the fault again.
    const int loadsBefore = f.loadCount;
    f.c.cmdNew->click();
    QVERIFY(!f.busy);
    // Equal counts show that every busy-on had a matching busy-off on each failure path.
    QCOMPARE(f.busyOnCount, f.busyOffCount);
    // The copy log gets no row, whichever call failed.
    QVERIFY(f.store.copyLog().isEmpty()); // no row for a copy that was not saved
    QCOMPARE(f.windows.messages.size(), 1);
    QVERIFY2(f.windows.messages[0].prompt.startsWith("Failed to Create New Product - "),
             qPrintable(f.windows.messages[0].prompt));
    QVERIFY2(f.windows.messages[0].prompt.contains("connection lost"),
             qPrintable(f.windows.messages[0].prompt));
    QCOMPARE(f.windows.messages[0].style, 16);
    QCOMPARE(f.loadCount, loadsBefore + 1);
    QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Exit"));
    // Nothing of the copy is kept, and its code is offered again.
    QVERIFY(!f.store.hasRecord("PLANK-007"));
    QVERIFY(!f.store.groupOpen());
    // The tag stays at 006, so PLANK-007 is proposed again.
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("006"));
}

// The connection ended after the commit went out: the server may have kept the copy, so the
// window reports that and never offers to save it again under the next code.
void TestBomSave::commitWithoutAnswerIsNotSavedAgain() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // The kept copy shows from the first look after the failed commit on.
    bool commitSent = false;
    // Once CommitWrites has been seen, the next store call inserts PLANK-007. Every check after
    // the failed commit therefore finds the copy, as if the server had kept it.
    f.store.onCall = [&](const QString& op) {
        if (op == QLatin1String("CommitWrites"))
            commitSent = true;
        else if (commitSent && !f.store.hasRecord("PLANK-007"))
            f.store.addRecord("PLANK-007", {{"DESCRIPTION", "Oak plank, long"}});
    };
    // Only the first commit fails, with the ConnectionLost kind. The empty string leaves the
    // failure without a field name.
    f.store.failCall("CommitWrites", 1, "the server may have kept the writes", QString(),
                     StoreErrorKind::ConnectionLost);
    f.store.clearCalls();
    f.c.cmdNew->click();
    QCOMPARE(f.windows.messages.size(), 1);
    QVERIFY2(f.windows.messages[0].prompt.startsWith("Failed to Create New Product - "),
             qPrintable(f.windows.messages[0].prompt));
    QVERIFY2(f.windows.messages[0].prompt.contains("may have kept"),
             qPrintable(f.windows.messages[0].prompt));
    // A single AddStock and no PLANK-008 show that the window did not retry under the next code.
    QCOMPARE(f.store.countOf("AddStock"), 1);
    QVERIFY(!f.store.hasRecord("PLANK-008"));
    QVERIFY(!f.busy);
}

void TestBomSave::refusedMemoSavesNothing() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // The record count before the save shows that no partial record is left behind.
    const int records = f.store.recordCount();
    // The first field write fails and names MEMO. The message quotes the field, the code, the
    // store's text and "Nothing was saved."
    f.store.failCall("PutStockField", 1, "MEMO is longer than 32000 characters", "MEMO");
    f.c.cmdNew->click();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("Failed to Create New Product - Could not write MEMO of PLANK-007: "
                            "MEMO is longer than 32000 characters. Nothing was saved."));
    QVERIFY(!f.store.hasRecord("PLANK-007"));
    QCOMPARE(f.store.recordCount(), records);
    // No half-made copy took the code, so the next proposal is the same code again.
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("006"));
    // The hover text still carries only the sequence line, with no copy reported.
    QCOMPARE(ItemHoverText(f.c.lviMain->topLevelItem(0)),
             QStringLiteral("Last Sequence Number is 006"));
    // The fault applied only to the first write, so a new proposal of PLANK-007 now saves
    // normally.
    f.c.cmdNew->click();
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK-007"));
    f.c.cmdNew->click();
    QVERIFY(f.store.hasRecord("PLANK-007"));
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("007"));
}

void TestBomSave::totalMismatchShowsDebugMessage() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // Overwriting box 2 after the window computed 24.50 makes the shown total disagree. The save
    // still goes ahead, reports the recomputed total beside the box text, and stores 24.5.
    f.box(2)->setText("30.00");
    f.c.cmdNew->click();
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].title, QStringLiteral("Debug Message"));
    QCOMPARE(f.windows.messages[0].style, 48);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("Debug Message Tot=24.5 txtBox(2)=30.00"));
    QVERIFY(f.store.hasRecord("PLANK-007"));
    QCOMPARE(f.store.field("PLANK-007", "AVERAGE_COST_PRICE"), QStringLiteral("24.5"));
}

void TestBomSave::emptyDelimiterKeepsFirstDigit() {
    BomFixture f;
    // The delimiter is cleared before the template is built. Proposals then join code and digits
    // directly, and the tag keeps the three digits.
    f.options.suffixDelimiter.clear();
    addCompany(f);
    prepareDuplicate(f);
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK007"));
    f.c.cmdNew->click();
    QVERIFY(f.store.hasRecord("PLANK007"));
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("007"));
    f.c.cmdNew->click();
    QCOMPARE(f.box(0)->text(), QStringLiteral("PLANK008"));
}

void TestBomSave::noStoreIsReported() {
    BomFixture f;
    addCompany(f);
    prepareDuplicate(f);
    // With no store the save reports a failure and ends busy. The flag is restored so the fixture
    // ends with a store again.
    f.storeAvailable = false;
    f.c.cmdNew->click();
    QVERIFY(!f.busy);
    QCOMPARE(f.windows.messages.size(), 1);
    QVERIFY(f.windows.messages[0].prompt.startsWith("Failed to Create New Product - "));
    f.storeAvailable = true;
}

void TestBomSave::oldDataVersionSavesTenSlots() {
    BomFixture f;
    // With data version 11 the window stores at most ten component slots.
    f.sessionValues.SageDataVersion = QStringLiteral("11");
    QVector<QPair<QString, QString>> slots;
    for (int i = 1; i <= 12; ++i) {
        // Builds codes C01 to C12, each in stock and in the picker at a unit figure of 1.
        const QString code = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        f.addStock(code, "Part " + code, "1");
        f.addPickerEntry(code, "Part " + code, 1.0);
        // Only the first ten become template components. C11 and C12 are added on the window.
        if (i <= 10)
            slots.append({code, "1"});
    }
    f.addStock("KIT", "Kit", "0", "0");
    f.setComponents("KIT", slots);
    // Tag 000 makes the proposal KIT-001.
    f.addTemplate("KIT", "000");
    f.selectProduct("KIT");
    QCOMPARE(f.lineCount(), 10);
    f.c.cmdNew->click();
    // Two more components picked on the window: 12 qualifying lines, cost 12.00.
    for (const char* code : {"C11", "C12"}) {
        // Each pick goes on the last line shown, and its quantity is set to 1.
        f.clickLine(f.lineCount() - 1);
        Q_EMIT f.c.cobStk->activated(f.pickerIndexOf(code));
        typeInto(f.box(6), "1");
    }
    // Twelve lines at 1.00 each.
    QCOMPARE(f.box(2)->text(), QStringLiteral("12.00"));
    f.c.cmdNew->click();
    // Storage stops at slot 10, so C11 and C12 are dropped. The stored cost is 10, and the debug
    // message sets Tot=10 against the box's 12.00.
    QCOMPARE(f.store.field("KIT-001", "COMPONENT_CODE_10"), QStringLiteral("C10"));
    QCOMPARE(f.store.field("KIT-001", "COMPONENT_CODE_11"), QString());
    QCOMPARE(f.store.field("KIT-001", "AVERAGE_COST_PRICE"), QStringLiteral("10"));
    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].title, QStringLiteral("Debug Message"));
    QCOMPARE(f.windows.messages[0].prompt, QStringLiteral("Debug Message Tot=10 txtBox(2)=12.00"));
}

void TestBomSave::longCodeIsNeverCut_data() {
    // templateLength is the length of the template code, and fits says whether the proposal fits
    // the code field.
    QTest::addColumn<int>("templateLength");
    QTest::addColumn<bool>("fits");
    // 26 characters plus "-001" make 30, the limit the refusal message quotes. At 27 the proposal
    // is 31 characters.
    QTest::newRow("26 characters: the proposal is exactly 30") << 26 << true;
    QTest::newRow("27 characters") << 27 << false;
    QTest::newRow("30 characters") << 30 << false;
}

// A proposal longer than the code field takes is refused with a message before editing
// starts; one that fits is shown whole and saved under exactly that code.
void TestBomSave::longCodeIsNeverCut() {
    QFETCH(int, templateLength);
    QFETCH(bool, fits);
    // "LONGTEMPLATEZA" has 14 characters and is padded with Z up to templateLength. Every row asks
    // for at least that many, so nothing is cut.
    const QString code = QStringLiteral("LONGTEMPLATEZA").leftJustified(templateLength, u'Z');
    const QString proposed = code + QStringLiteral("-001");
    BomFixture f;
    f.addStock(code, "Long one", "0", "10");
    f.addTemplate(code, "000");
    f.selectProduct(code);
    f.c.cmdNew->click();
    // A proposal that does not fit is refused before editing starts, so the window keeps browsing
    // and no lines load.
    if (!fits) {
        QCOMPARE(f.windows.messages.size(), 1);
        const auto& shown = f.windows.messages[0];
        QVERIFY2(shown.prompt.contains(proposed), qPrintable(shown.prompt));
        QVERIFY2(shown.prompt.contains(QStringLiteral("30")), qPrintable(shown.prompt));
        QCOMPARE(shown.title, QStringLiteral("Duplicating Product"));
        QCOMPARE(shown.style, 48);
        // Still browsing, nothing opened, nothing written.
        QCOMPARE(f.c.cmdNew->text(), QStringLiteral("New"));
        QCOMPARE(f.c.cmdExit->text(), QStringLiteral("Exit"));
        QVERIFY(!f.editor->ProductEditable());
        QVERIFY(f.box(1)->isReadOnly());
        QVERIFY(f.c.lviMain->isEnabled());
        QCOMPARE(f.box(0)->text(), code);
        QCOMPARE(f.lineCount(), 0);
        QCOMPARE(f.store.countOf("AddStock"), 0);
        return;
    }
    QVERIFY(f.windows.messages.isEmpty());
    QCOMPARE(f.box(0)->text(), proposed);
    f.c.cmdNew->click(); // Save
    QVERIFY(f.windows.messages.isEmpty());
    QVERIFY(f.store.hasRecord(proposed));
    // The record is added once, under exactly the proposed code, without truncation.
    QCOMPARE(f.store.callsOf("AddStock").size(), 1);
    QCOMPARE(f.store.callsOf("AddStock").first().args.first(), proposed);
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("001"));
}

// The code shown fits, but was taken meanwhile and the next free one would not fit the code
// field: no question offers a code the field would cut, and nothing is written.
void TestBomSave::takenCodeWhoseNextIsTooLong() {
    // A 26-character code with tag 998 gives a 30-character proposal ending in 999. The next one,
    // ending in 1000, would be 31 characters.
    const QString code = QStringLiteral("LONGTEMPLATEZA").leftJustified(26, u'Z');
    BomFixture f;
    f.addStock(code, "Long one", "0", "10");
    f.addTemplate(code, "998");
    f.selectProduct(code);
    f.c.cmdNew->click();
    QCOMPARE(f.box(0)->text(), code + QStringLiteral("-999"));
    // The proposed code is taken after New and before Save.
    f.addStock(code + QStringLiteral("-999"), "Someone else's", "1");
    f.store.clearCalls();
    f.c.cmdNew->click(); // Save
    QCOMPARE(f.windows.messages.size(), 1);
    const auto& shown = f.windows.messages[0];
    QVERIFY2(shown.prompt.startsWith(QStringLiteral("Failed to Create New Product - ")),
             qPrintable(shown.prompt));
    // Instead of a question, a failure message names the too-long next code. The tag stays at 998.
    QVERIFY2(shown.prompt.contains(code + QStringLiteral("-1000")), qPrintable(shown.prompt));
    QCOMPARE(f.store.countOf("AddStock"), 1); // refused: the code is taken
    QCOMPARE(f.store.countOf("PutStockField"), 0);
    QCOMPARE(f.store.field(code + QStringLiteral("-999"), "DESCRIPTION"),
             QStringLiteral("Someone else's"));
    QCOMPARE(ItemTag(f.c.lviMain->topLevelItem(0)), QStringLiteral("998"));
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestBomSave)
#include "test_bomsave.moc"
