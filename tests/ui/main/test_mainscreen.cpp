// The main window on a small screen at a scale factor of 2 (set for this test's process): its
// start keeps all of it, frame included, inside the screen's available area.
#include "mainfixture.h"

#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestMainScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsInsideTheScreen();
};

void TestMainScreen::startsInsideTheScreen() {
    QVERIFY(qFuzzyCompare(qApp->primaryScreen()->devicePixelRatio(), 2.0));
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    // The starting size in twips would not fit here.
    QVERIFY(area.width() < TwipsToPixels(kStartClientWidth) ||
            area.height() < TwipsToPixels(kStartClientHeight));
    QVERIFY2(area.contains(w.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                            .arg(w.frameGeometry().x())
                            .arg(w.frameGeometry().y())
                            .arg(w.frameGeometry().width())
                            .arg(w.frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
    // Exit and the status bar are within the window, so on the screen.
    const MainControls& c = f.c();
    QVERIFY(w.rect().contains(QRect(c.cmdExit->mapTo(&w, QPoint()), c.cmdExit->size())));
    QVERIFY(w.rect().contains(QRect(c.StatusBar->mapTo(&w, QPoint()), c.StatusBar->size())));
}

QTEST_MAIN(TestMainScreen)
#include "test_mainscreen.moc"
