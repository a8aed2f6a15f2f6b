/*
 * Tests FieldBox, a line edit built with a field index that it passes to its key filter, its paste
 * hook and its focus signals. The filter is called once per character and returns the character to
 * insert, a replacement, or a null QChar to drop it. This holds for single key presses, for key
 * events carrying several characters and for input-method commits. The paste hook runs before the
 * clipboard is read, on both the keyboard paste and the menu paste, so it can rewrite the
 * clipboard. Focus lost to a popup or to another window does not count as leaving the field.
 */
#include "main/fieldbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using replikat::FieldBox;

class TestFieldBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filterReplacesAndDropsTypedCharacters();
    void controlKeysStillEdit();
    void pasteHookRunsBeforeKeyboardPaste();
    void pasteHookRunsBeforeMenuPaste();
    void readOnlyBoxLeavesClipboardAlone();
    void focusSignalsCarryTheIndex();
    void popupDoesNotLeaveTheField();
    void coloursRoundTrip();
    void inputMethodTextIsFiltered();
    void multiCharacterKeyTextIsFiltered();
    void dropsAreRefused();
};

// Each character reaches the filter with the box's index 4. "axb" gives A, a dropped x and B, so
// after three calls the text is "AB".
void TestFieldBox::filterReplacesAndDropsTypedCharacters() {
    FieldBox box(4);
    QVector<int> indexes;
    box.setKeyFilter([&](int index, QChar c) {
        indexes << index;
        if (c == QLatin1Char('x'))
            return QChar();
        return c.toUpper();
    });
    QTest::keyClicks(&box, QStringLiteral("axb"));
    QCOMPARE(box.text(), QStringLiteral("AB"));
    QCOMPARE(indexes, QVector<int>({4, 4, 4}));
}

// Typing 12, then Backspace, Home and Delete must leave an empty box: the editing keys still work
// under a filter that keeps only digits and control characters.
void TestFieldBox::controlKeysStillEdit() {
    FieldBox box(6);
    // A filter that keeps only digits but lets control characters through.
    box.setKeyFilter([](int, QChar c) { return c.unicode() < 32 || c.isDigit() ? c : QChar(); });
    QTest::keyClicks(&box, QStringLiteral("12"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.text(), QString());
}

// The hook sees the clipboard as it was ("a1b2"), and the paste inserts what the hook left there
// ("12"). So the paste reads the clipboard only after the hook returns.
void TestFieldBox::pasteHookRunsBeforeKeyboardPaste() {
    FieldBox box(3);
    QApplication::clipboard()->setText(QStringLiteral("a1b2"));
    QString seenByHook;
    box.setPasteHook([&](int index) {
        QCOMPARE(index, 3);
        seenByHook = QApplication::clipboard()->text();
        QApplication::clipboard()->setText(QStringLiteral("12"));
    });
    QTest::keySequence(&box, QKeySequence::Paste);
    QCOMPARE(seenByHook, QStringLiteral("a1b2"));
    QCOMPARE(box.text(), QStringLiteral("12"));
}

// The menu's paste action is found by its object name. Triggering it runs the hook once and pastes
// the hook's "9".
void TestFieldBox::pasteHookRunsBeforeMenuPaste() {
    FieldBox box(3);
    QApplication::clipboard()->setText(QStringLiteral("x9"));
    int hookCalls = 0;
    box.setPasteHook([&](int) {
        ++hookCalls;
        QApplication::clipboard()->setText(QStringLiteral("9"));
    });
    std::unique_ptr<QMenu> menu(box.createFieldMenu());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste"))
            paste = action;
    }
    QVERIFY(paste);
    paste->trigger();
    QCOMPARE(hookCalls, 1);
    QCOMPARE(box.text(), QStringLiteral("9"));
}

// A read-only box pastes nothing, never calls the hook and leaves the clipboard text as it was.
void TestFieldBox::readOnlyBoxLeavesClipboardAlone() {
    FieldBox box(7);
    box.setReadOnly(true);
    QApplication::clipboard()->setText(QStringLiteral("£5"));
    int hookCalls = 0;
    box.setPasteHook([&](int) { ++hookCalls; });
    QTest::keySequence(&box, QKeySequence::Paste);
    QCOMPARE(hookCalls, 0);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("£5"));
    QCOMPARE(box.text(), QString());
}

// Focus events are sent directly, so no window needs to be shown. Each signal fires once, carrying
// index 5.
void TestFieldBox::focusSignalsCarryTheIndex() {
    FieldBox box(5);
    QSignalSpy gained(&box, &FieldBox::focusGained);
    QSignalSpy lost(&box, &FieldBox::focusLost);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &out);
    QCOMPARE(gained.count(), 1);
    QCOMPARE(gained.at(0).at(0).toInt(), 5);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toInt(), 5);
}

// Losing focus to a popup, or because another window became active, emits no focusLost.
void TestFieldBox::popupDoesNotLeaveTheField() {
    FieldBox box(6);
    QSignalSpy lost(&box, &FieldBox::focusLost);
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&box, &popup);
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&box, &away);
    QCOMPARE(lost.count(), 0);
}

void TestFieldBox::coloursRoundTrip() {
    FieldBox box(1);
    box.setBackground(QColor(255, 255, 192));
    box.setTextColour(QColor(255, 0, 255));
    QCOMPARE(box.background(), QColor(255, 255, 192));
    QCOMPARE(box.textColour(), QColor(255, 0, 255));
}

// The committed string "1,5x" is filtered one character at a time: the comma and the x are
// dropped, which gives "15".
void TestFieldBox::inputMethodTextIsFiltered() {
    FieldBox box(6);
    box.setKeyFilter([](int, QChar c) { return c.isDigit() ? c : QChar(); });
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("1,5x"));
    QApplication::sendEvent(&box, &commit);
    QCOMPARE(box.text(), QStringLiteral("15"));
}

// A key event whose text has several characters is filtered character by character, so "a-b" gives
// "AB".
void TestFieldBox::multiCharacterKeyTextIsFiltered() {
    FieldBox box(0);
    box.setKeyFilter([](int, QChar c) { return c == QLatin1Char('-') ? QChar() : c.toUpper(); });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("a-b"));
    QApplication::sendEvent(&box, &press);
    QCOMPARE(box.text(), QStringLiteral("AB"));
}

void TestFieldBox::dropsAreRefused() {
    FieldBox box(3);
    QVERIFY(!box.acceptDrops());
}

QTEST_MAIN(TestFieldBox)
#include "test_fieldbox.moc"
