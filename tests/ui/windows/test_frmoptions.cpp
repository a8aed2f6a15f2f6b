/*
 * Tests the options window, whose five numbered text boxes edit the duplication options: template
 * prefix, component prefix, suffix delimiter, suffix length and price multiplier. Reload fills the
 * boxes from the store's options, OK saves them and accepts the dialog, and Cancel or Escape
 * rejects it without writing. lblLabel_0 shows a sample suffix that SuffixSample builds from boxes
 * 3 and 4, and it updates as the user types. Input limits keep boxes 3 and 4 to one character, box
 * 4 to a digit, and box 5 to a number with at most one point.
 */
#include "windowtestsupport.h"

#include "ui/seam/windowseam.h"
#include "ui/windows/frmoptions.h"
#include "ui/windows/windowrules.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestFrmOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void showsStoredOptions();
    void okStoresAndHides();
    void cancelStoresNothing();
    void reloadDropsUnsavedEdits();
    void sampleLabel_data();
    void sampleLabel();
    void sampleFollowsTyping();
    void oneCharacterBoxes();
    void lengthTakesOneDigit_data();
    void lengthTakesOneDigit();
    void multiplierTakesANumber_data();
    void multiplierTakesANumber();
    void failedSaveKeepsWindowOpen();
};

void TestFrmOptions::controls() {
    WindowFixture f;
    FrmOptions w(*f.settings);
    QCOMPARE(w.objectName(), QStringLiteral("frmOptions"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(w.findChild<QGroupBox*>("fraMain")->title(), QStringLiteral("Options"));
    // Index 0 is an empty placeholder so that captions[i] lines up with box i; the trailing spaces
    // on the component caption are part of the exact text compared.
    const char* captions[] = {"",
                              "Template Prefix",
                              "Component Prefix  ",
                              "Suffix Delimiter",
                              "Suffix Length",
                              "Sales Price = CP x"};
    for (int i = 1; i <= 5; ++i) {
        // txtBox(i) must return the same widget that a lookup by object name finds.
        QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("txtBox_%1").arg(i)) == w.txtBox(i));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblLabel_%1").arg(i))->text(),
                 QString::fromLatin1(captions[i]));
    }
    // lblLabel_0 exists but holds the suffix sample, so its text is not compared with a caption.
    QVERIFY(w.findChild<QLabel*>("lblLabel_0") != nullptr);
    QCOMPARE(w.txtBox(5)->toolTip(),
             QStringLiteral("If you want to calculate the Sales Price automatically enter the "
                            "amount to multiply the Cost Price by here. Leave blank or zero to "
                            "turn off aoutomatic Sales Price calculation."));
    auto* ok = w.findChild<QPushButton*>("cmdOk");
    auto* cancel = w.findChild<QPushButton*>("cmdCancel");
    QVERIFY(ok && cancel);
    QCOMPARE(ok->toolTip(),
             QStringLiteral("Press this button to save any changes and close this window."));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(cancel->toolTip(),
             QStringLiteral("Press this button to close this window without saving any changes."));
    QVERIFY(w.findChild<QLabel*>("lblDvr") != nullptr);
}

void TestFrmOptions::showsStoredOptions() {
    WindowFixture f;
    DuplicationOptions stored;
    stored.templatePrefix = "TPL,KIT";
    stored.componentPrefix = "C";
    stored.suffixDelimiter = "/";
    stored.suffixLength = "2";
    stored.priceMultiplier = "1.5";
    // SaveOptions returns false when a write fails, which would stop the test here.
    QVERIFY(f.settings->SaveOptions(stored));
    FrmOptions w(*f.settings);
    w.Reload();
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(w.txtBox(i)->text(), stored.item(i));
    // Delimiter / with length 2 gives / followed by two zeros.
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("/00"));
}

void TestFrmOptions::okStoresAndHides() {
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.Reload();
    w.show();
    w.txtBox(1)->setText("ABC");
    w.txtBox(2)->setText("cmp");
    w.txtBox(3)->setText(".");
    w.txtBox(4)->setText("4");
    w.txtBox(5)->setText("2.25");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));

    // Round trip through a fresh store on the same file.
    SettingsStore again(f.SettingsFile(), f.secrets);
    // A new store opened on the same file proves the values were written to the file, not only
    // held in the window's store.
    const DuplicationOptions back = again.LoadOptions();
    QCOMPARE(back.templatePrefix, QStringLiteral("ABC"));
    QCOMPARE(back.componentPrefix, QStringLiteral("cmp"));
    QCOMPARE(back.suffixDelimiter, QStringLiteral("."));
    QCOMPARE(back.suffixLength, QStringLiteral("4"));
    QCOMPARE(back.priceMultiplier, QStringLiteral("2.25"));
}

void TestFrmOptions::cancelStoresNothing() {
    WindowFixture f;
    const DuplicationOptions before = f.settings->LoadOptions();
    FrmOptions w(*f.settings);
    w.Reload();
    w.show();
    w.txtBox(1)->setText("XYZ");
    w.txtBox(4)->setText("9");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // The options still equal the earlier snapshot, and the file does not contain the typed text.
    QVERIFY(f.settings->LoadOptions() == before);
    QVERIFY(!f.SettingsFileBytes().contains("XYZ"));

    // Escape is Cancel too.
    w.show();
    w.txtBox(1)->setText("ESC");
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QVERIFY(f.settings->LoadOptions() == before);
}

void TestFrmOptions::reloadDropsUnsavedEdits() {
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.Reload();
    w.txtBox(3)->setText("#");
    w.cmdCancel_Click();
    w.Reload();
    // After Cancel, Reload restores the default delimiter -, and the sample for the default length
    // 3 is -000.
    QCOMPARE(w.txtBox(3)->text(), QStringLiteral("-"));
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("-000"));
}

void TestFrmOptions::sampleLabel_data() {
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("sample");
    // The sample is the delimiter followed by as many zeros as the length gives: 3 gives -000, an
    // empty or 0 length gives the delimiter alone, and no delimiter gives just the zeros.
    QTest::newRow("defaults") << "-"
                              << "3"
                              << "-000";
    QTest::newRow("slash two") << "/"
                               << "2"
                               << "/00";
    QTest::newRow("empty length") << "-"
                                  << ""
                                  << "-";
    QTest::newRow("zero length") << "-"
                                 << "0"
                                 << "-";
    QTest::newRow("nine") << "_"
                          << "9"
                          << "_000000000";
    QTest::newRow("no delimiter") << ""
                                  << "3"
                                  << "000";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void TestFrmOptions::sampleLabel() {
    QFETCH(QString, delimiter);
    QFETCH(QString, length);
    QFETCH(QString, sample);
    // Checked twice, through the free function and through the label, which updates when boxes 3
    // and 4 are set in code, without a Reload.
    QCOMPARE(SuffixSample(delimiter, length), sample);

    WindowFixture f;
    FrmOptions w(*f.settings);
    w.txtBox(3)->setText(delimiter);
    w.txtBox(4)->setText(length);
    QCOMPARE(w.lblLabel(0)->text(), sample);
}

void TestFrmOptions::sampleFollowsTyping() {
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.Reload();
    w.show();
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("-000"));
    w.txtBox(4)->clear();
    // Clearing the length leaves only the delimiter, and typing 5 then gives five zeros.
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("-"));
    QTest::keyClicks(w.txtBox(4), "5");
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("-00000"));
    w.txtBox(3)->clear();
    QTest::keyClicks(w.txtBox(3), "/");
    QCOMPARE(w.lblLabel(0)->text(), QStringLiteral("/00000"));
}

void TestFrmOptions::oneCharacterBoxes() {
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.show();
    w.txtBox(3)->clear();
    // maxLength 1 drops the second typed character.
    QTest::keyClicks(w.txtBox(3), "-/");
    QCOMPARE(w.txtBox(3)->text(), QStringLiteral("-"));
    QCOMPARE(w.txtBox(3)->maxLength(), 1);
    QCOMPARE(w.txtBox(4)->maxLength(), 1);
}

void TestFrmOptions::lengthTakesOneDigit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Only digits pass, and maxLength keeps one: 12 keeps 1, a letter or minus is refused, and in
    // x4 the x is dropped before the 4 is accepted.
    QTest::newRow("digit") << "7"
                           << "7";
    QTest::newRow("two digits") << "12"
                                << "1";
    QTest::newRow("letter") << "a"
                            << "";
    QTest::newRow("minus") << "-"
                           << "";
    QTest::newRow("letter then digit") << "x4"
                                       << "4";
}

void TestFrmOptions::lengthTakesOneDigit() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.show();
    w.txtBox(4)->clear();
    QTest::keyClicks(w.txtBox(4), typed);
    QCOMPARE(w.txtBox(4)->text(), kept);
}

void TestFrmOptions::multiplierTakesANumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Only digits and one decimal point pass: in 1.2.3 the second point is refused but the 3 after
    // it is kept, giving 1.23; minus signs, letters and commas are refused.
    QTest::newRow("whole") << "2"
                           << "2";
    QTest::newRow("decimal") << "1.25"
                             << "1.25";
    QTest::newRow("leading point") << ".5"
                                   << ".5";
    QTest::newRow("second point dropped") << "1.2.3"
                                          << "1.23";
    QTest::newRow("letters dropped") << "1a5"
                                     << "15";
    QTest::newRow("minus dropped") << "-3"
                                   << "3";
    QTest::newRow("comma dropped") << "1,5"
                                   << "15";
}

void TestFrmOptions::multiplierTakesANumber() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    WindowFixture f;
    FrmOptions w(*f.settings);
    w.show();
    w.txtBox(5)->clear();
    QTest::keyClicks(w.txtBox(5), typed);
    QCOMPARE(w.txtBox(5)->text(), kept);
}

void TestFrmOptions::failedSaveKeepsWindowOpen() {
    WindowFixture f;
    // Writes through this store fail, so OK must report the failure and keep the window open.
    auto broken = f.BrokenSettings();
    FrmOptions w(*broken);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    w.show();
    w.txtBox(1)->setText("ABC");
    w.cmdOk_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].prompt, QStringLiteral("Could not set key value"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("Options"));
    // The critical message is titled Options, the window stays open, and box 1 still holds ABC, so
    // the edit is not lost.
    QCOMPARE(messages.shown[0].style, int(StyleCritical));
    QVERIFY(w.isVisible());
    QCOMPARE(w.txtBox(1)->text(), QStringLiteral("ABC"));
}

QTEST_MAIN(TestFrmOptions)
#include "test_frmoptions.moc"
