/*
 * Exercises the help window, which shows either the help document or the licence agreement, using
 * a fixture that copies both documents into a program folder the window reads from. Rich text is
 * loaded into the read-only viewer rtbHelp, and cmdEula toggles between the two documents while
 * rewriting the window title and its own tooltip. Printing and message boxes go through
 * replaceable hooks, so PrintRecorder and MessageRecorder capture what would be printed or asked.
 * A first-run agreement mode, started by BeginAgreement and closed by FinishAgreement, shows the
 * tick box and stores the agreement only when the box is ticked.
 */
#include "windowtestsupport.h"

#include "ui/seam/windowseam.h"
#include "ui/windows/frmhelp.h"
#include "ui/windows/windowrules.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace replikat;
using namespace replikat::test;

namespace {

// Builds the program folder inside the fixture's directory; with withDocuments false the folder
// stays empty, so the missing-file messages can be tested.
struct HelpFixture : WindowFixture {
    QString program = dir.filePath("program");
    HelpFixture(bool withDocuments = true) {
        QDir().mkpath(program);
        if (withDocuments) {
            for (const char* name : {"Help.rtf", "Eula.rtf"})
                QFile::copy(QStringLiteral(REPLIKAT_DATA_DIR "/") + name, program + "/" + name);
        }
    }
};

// These helpers look controls up by object name and return null if a name no longer matches.
QTextEdit* Viewer(QWidget& w) {
    return w.findChild<QTextEdit*>("rtbHelp");
}
QPushButton* Button(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(name);
}

// Records what would have been printed.
struct PrintRecorder {
    QStringList printed;
    // Replaces real printing: each call appends the plain text of the document that would have
    // been sent, so tests can compare it with the viewer's text.
    FrmHelp::PrintHook hook() {
        return [this](QWidget*, QTextDocument& document) { printed << document.toPlainText(); };
    }
};

} // namespace

class TestFrmHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void showsHelp();
    void eulaToggles();
    void missingHelpFile();
    void missingEulaFile();
    void hostileDocumentIsShownInTime();
    void printsWholeDocument();
    void partialPrint_data();
    void partialPrint();
    void firstRunAgreement();
    void agreementTickedIsRemembered();
    void ordinaryHelpHasNoAgreementBox();
    void privacyNoticeShowsTheEula();
};

void TestFrmHelp::controls() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    QCOMPARE(w.objectName(), QStringLiteral("frmHelp"));
    QVERIFY(Viewer(w)->isReadOnly());
    QCOMPARE(Button(w, "cmdPrint")->text(), QStringLiteral("Print"));
    QCOMPARE(Button(w, "cmdPrint")->toolTip(),
             QStringLiteral("Click this button to print the above document to your default "
                            "printer."));
    QCOMPARE(Button(w, "cmdExit")->text(), QStringLiteral("Exit"));
    auto* note = w.findChild<QLabel*>("lblPnote");
    QCOMPARE(note->text(), QStringLiteral("Privacy Notice"));
    QCOMPARE(note->toolTip(),
             QStringLiteral("Click here to view our full Privacy Notice on our website."));
    QCOMPARE(w.findChild<QLabel*>("lblAgree")->text(),
             QStringLiteral("I have read and agree to the EULA and Privacy Notice"));
    QCOMPARE(w.findChild<QLabel*>("lblTick")->text(), QStringLiteral("<== Tick to Continue"));
    QCOMPARE(w.findChild<QCheckBox*>("chkAgree")->toolTip(),
             QStringLiteral("Tick this box if you agree to the EULA and Privacy Policy. If you do "
                            "not agree the program will terminate when you click the Close "
                            "button."));
}

void TestFrmHelp::showsHelp() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Help);
    QCOMPARE(w.windowTitle(), QStringLiteral("Documentation - Help Document"));
    const QString text = Viewer(w)->toPlainText();
    // The rich text was parsed rather than shown raw: the text starts with the document title and
    // no control word such as \par remains.
    QVERIFY(text.startsWith("Replikat"));
    QVERIFY(text.contains("Component Prefix"));
    QVERIFY(text.contains("replikat-company"));
    QVERIFY(!text.contains("\\par"));
    QCOMPARE(Button(w, "cmdEula")->text(), QStringLiteral("EULA"));
    QCOMPARE(Button(w, "cmdEula")->toolTip(),
             QStringLiteral("Click this button to view the End User Licence Agreement (EULA)"));
}

void TestFrmHelp::eulaToggles() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Help);
    QTest::mouseClick(Button(w, "cmdEula"), Qt::LeftButton);
    // Clicking cmdEula on the help document switches to the EULA, and the button's tooltip then
    // offers the way back to help.
    QCOMPARE(w.CurrentDocument(), FrmHelp::Document::Eula);
    QCOMPARE(w.windowTitle(), QStringLiteral("Documentation - End User Licence Agreement (EULA)"));
    QVERIFY(Viewer(w)->toPlainText().startsWith("End User Licence Agreement (EULA)"));
    QCOMPARE(Button(w, "cmdEula")->toolTip(),
             QStringLiteral("Click this button to view the Help Document"));
    // A second toggle, called directly, returns to the help document.
    w.cmdEula_Click();
    QCOMPARE(w.CurrentDocument(), FrmHelp::Document::Help);
    QCOMPARE(w.windowTitle(), QStringLiteral("Documentation - Help Document"));
}

void TestFrmHelp::missingHelpFile() {
    HelpFixture f(false);
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Help);
    // The expected message uses native separators, so on Windows the path shows backslashes;
    // MissingDocumentMessage must build exactly the same text.
    const QString expected = QStringLiteral("Sorry - The help file ") +
                             QDir::toNativeSeparators(f.program) + QDir::separator() +
                             QStringLiteral("Help.rtf is missing.");
    QCOMPARE(Viewer(w)->toPlainText(), expected);
    QCOMPARE(MissingDocumentMessage(f.program, "Help.rtf"), expected);
}

void TestFrmHelp::missingEulaFile() {
    HelpFixture f;
    // Only the EULA is removed, so the help file's presence cannot mask a wrong EULA path.
    QVERIFY(QFile::remove(f.program + "/Eula.rtf"));
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Eula);
    QCOMPARE(Viewer(w)->toPlainText(), QStringLiteral("Sorry - The help file ") +
                                           QDir::toNativeSeparators(f.program) + QDir::separator() +
                                           QStringLiteral("Eula.rtf is missing."));
}

void TestFrmHelp::hostileDocumentIsShownInTime() {
    HelpFixture f;
    QFile file(f.program + "/Help.rtf");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The document has 200000 unclosed groups and ends in a cut-off escape; loading must still
    // finish within the test's time limit.
    file.write("{\\rtf1 visible");
    file.write(QByteArray(200000, '{'));
    file.write("\\'");
    file.close();
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Help);
    // Only the word read before the nesting survives.
    QCOMPARE(Viewer(w)->toPlainText(), QStringLiteral("visible"));
}

void TestFrmHelp::printsWholeDocument() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    MessageRecorder messages;
    PrintRecorder printer;
    w.setMessageHook(messages.hook());
    w.setPrintHook(printer.hook());
    w.ShowDocument(FrmHelp::Document::Eula);
    // With no selection the whole document is printed and no question is asked.
    QTest::mouseClick(Button(w, "cmdPrint"), Qt::LeftButton);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(printer.printed.size(), 1);
    QCOMPARE(printer.printed[0], Viewer(w)->toPlainText());
}

void TestFrmHelp::partialPrint_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("selectionOnly");
    // AnswerYes limits the print to the selection, and AnswerNo prints the whole document.
    QTest::newRow("yes") << int(AnswerYes) << true;
    QTest::newRow("no") << int(AnswerNo) << false;
}

void TestFrmHelp::partialPrint() {
    QFETCH(int, answer);
    QFETCH(bool, selectionOnly);
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    MessageRecorder messages;
    messages.answer = answer;
    PrintRecorder printer;
    w.setMessageHook(messages.hook());
    w.setPrintHook(printer.hook());
    w.ShowDocument(FrmHelp::Document::Eula);
    QTextCursor cursor(Viewer(w)->document());
    cursor.setPosition(0);
    // Positions 0 to 8 select the first eight characters, End User, which is exactly what a Yes
    // answer prints.
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    Viewer(w)->setTextCursor(cursor);
    // A selection triggers one question, titled Partial Print in the question style, before
    // anything is printed.
    w.cmdPrint_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].prompt,
             QStringLiteral("A portion of the document has been selected.\r\nDo you want to "
                            "restrict the print to the selected portion only ?"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("Partial Print"));
    QCOMPARE(messages.shown[0].style, int(StyleQuestion));
    QCOMPARE(printer.printed.size(), 1);
    QCOMPARE(printer.printed[0],
             selectionOnly ? QStringLiteral("End User") : Viewer(w)->toPlainText());
}

void TestFrmHelp::firstRunAgreement() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    // A fresh settings store has no agreement recorded, so one is needed.
    QVERIFY(w.AgreementNeeded());
    // BeginAgreement switches to the EULA, shows the tick box and its labels, and changes the exit
    // button's caption to Close.
    w.BeginAgreement();
    w.show();
    QCOMPARE(w.CurrentDocument(), FrmHelp::Document::Eula);
    QVERIFY(w.findChild<QCheckBox*>("chkAgree")->isVisible());
    QVERIFY(w.findChild<QLabel*>("lblAgree")->isVisible());
    QVERIFY(w.findChild<QLabel*>("lblTick")->isVisible());
    QCOMPARE(Button(w, "cmdExit")->text(), QStringLiteral("Close"));
    QTest::mouseClick(Button(w, "cmdExit"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // Closed without the tick: the program is to end, and nothing is remembered.
    QVERIFY(!w.FinishAgreement());
    QVERIFY(w.AgreementNeeded());
    // Neither EulaAgree nor FirstRun is written when the box stays unticked, so both read back as
    // an empty QString.
    QCOMPARE(f.settings->Read("EulaAgree"), QString());
    QCOMPARE(f.settings->Read("FirstRun"), QString());
}

void TestFrmHelp::agreementTickedIsRemembered() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    w.BeginAgreement();
    w.show();
    QTest::mouseClick(w.findChild<QLabel*>("lblAgree"), Qt::LeftButton); // the label ticks too
    QVERIFY(w.findChild<QCheckBox*>("chkAgree")->isChecked());
    w.cmdExit_Click();
    // When the box is ticked, FinishAgreement returns true and stores EulaAgree 1 and FirstRun 0,
    // after which AgreementNeeded is false.
    QVERIFY(w.FinishAgreement());
    QCOMPARE(f.settings->Read("EulaAgree"), QStringLiteral("1"));
    QCOMPARE(f.settings->Read("FirstRun"), QStringLiteral("0"));
    QVERIFY(!w.AgreementNeeded());
    // The next first-run form starts unticked again.
    w.BeginAgreement();
    QVERIFY(!w.findChild<QCheckBox*>("chkAgree")->isChecked());
}

void TestFrmHelp::ordinaryHelpHasNoAgreementBox() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    // After a completed agreement cycle, showing help must hide the agreement controls and restore
    // the Exit caption.
    w.BeginAgreement();
    w.FinishAgreement();
    w.ShowDocument(FrmHelp::Document::Help);
    w.show();
    QVERIFY(!w.findChild<QCheckBox*>("chkAgree")->isVisible());
    QVERIFY(!w.findChild<QLabel*>("lblTick")->isVisible());
    QCOMPARE(Button(w, "cmdExit")->text(), QStringLiteral("Exit"));
}

void TestFrmHelp::privacyNoticeShowsTheEula() {
    HelpFixture f;
    FrmHelp w(*f.settings, f.program);
    w.ShowDocument(FrmHelp::Document::Help);
    w.show();
    // Clicking the privacy note opens the EULA and moves the cursor, with no selection, to the
    // block that mentions the privacy notice.
    QTest::mouseClick(w.findChild<QLabel*>("lblPnote"), Qt::LeftButton);
    QCOMPARE(w.CurrentDocument(), FrmHelp::Document::Eula);
    const QTextCursor at = Viewer(w)->textCursor();
    QVERIFY(!at.hasSelection());
    QVERIFY(at.block().text().contains("Privacy Notice"));
}

QTEST_MAIN(TestFrmHelp)
#include "test_frmhelp.moc"
