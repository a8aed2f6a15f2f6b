/*
 * Tests the main window's layout arithmetic: FormResize takes the previous MainLayout and a client
 * width and height in twips and gives the new layout. The starting size pins every value; a step
 * whose result would be negative, or whose input is not finite, keeps the previous value while the
 * other steps still run, so minimising and restoring returns to the start. TwipsToPixels and
 * PixelsToTwips convert at 15 twips per pixel, and FitClientInto shrinks and moves a client
 * rectangle with its frame into a screen area.
 */
#include "support/layout.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace replikat;

class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startingSize();
    void lowWindowKeepsListHeights();
    void narrowWindowKeepsWidths();
    void numericFailureSkipsSteps();
    void minimiseAndRestore();
    void widenedProductColumn();
    void twipsToPixels_data();
    void twipsToPixels();
    void fitClientInto_data();
    void fitClientInto();
};

void TestLayout::startingSize() {
    // W is 10215 and H is 7650 twips (681 by 510 pixels): the list width is (10215 - 360) / 2 =
    // 4927.5, each list height (7650 - 1215) / 2 = 3217.5, and the progress bar top 7650 - 300 =
    // 7350.
    const MainLayout l = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    QCOMPARE(l.picButtonsLeft, 6840.0);
    QCOMPARE(l.lblCompanyWidth, 5760.0);
    QCOMPARE(l.lviMainWidth, 4927.5);
    QCOMPARE(l.lviMainHeight, 3217.5);
    QCOMPARE(l.lviTranWidth, 4927.5);
    QCOMPARE(l.lviTranHeight, 3217.5);
    QCOMPARE(l.lviTranTop, 3937.5);
    QCOMPARE(l.fraProdLeft, 5167.5);
    QCOMPARE(l.fraMemoLeft, 5167.5);
    QCOMPARE(l.fraBomLeft, 5167.5);
    QCOMPARE(l.fraProdWidth, 4927.5);
    QCOMPARE(l.fraBomTop, 4860.0);
    QCOMPARE(l.fraMemoHeight, 2100.0);
    QCOMPARE(l.rtbMemoWidth, 4687.5);
    QCOMPARE(l.rtbMemoHeight, 1740.0);
    for (double w : l.txtWidth)
        QCOMPARE(w, 3487.5);
    QCOMPARE(l.cobStkWidth, 3487.5);
    QCOMPARE(l.progressTop, 7350.0);
    QCOMPARE(l.mainColumn2, 3127.5);
    QCOMPARE(l.tranColumn1, 2407.5);
    // Right edges at W - 120, bottoms of the BOM list and frame 120 above the status bar.
    QCOMPARE(l.picButtonsLeft + l.picButtonsWidth, kStartClientWidth - 120);
    QCOMPARE(l.fraBomLeft + l.fraBomWidth, kStartClientWidth - 120);
    QCOMPARE(l.lviTranTop + l.lviTranHeight, kStartClientHeight - 495);
    QCOMPARE(l.fraBomTop + l.fraBomHeight, kStartClientHeight - 495);
}

void TestLayout::lowWindowKeepsListHeights() {
    const MainLayout start = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    const double h = 1000; // H - 1215 < 0
    const MainLayout l = FormResize(start, kStartClientWidth, h);
    QCOMPARE(l.lviMainHeight, 3217.5);
    QCOMPARE(l.lviTranHeight, 3217.5);
    // The steps after them still run.
    QCOMPARE(l.lviTranTop, 600 + 3217.5 + 120);
    // With h = 1000 the BOM frame top is 1000 - 2295 - 495 = -1790; a position is not skipped when
    // negative.
    QCOMPARE(l.fraBomTop, h - 2295 - 495);
    QCOMPARE(l.progressTop, h - 375 + 75);
    // A negative notes height is skipped too, and the memo box follows the kept height.
    QCOMPARE(l.fraMemoHeight, 2100.0);
    QCOMPARE(l.rtbMemoHeight, 1740.0);
    QCOMPARE(l.lviMainWidth, 4927.5);
}

void TestLayout::narrowWindowKeepsWidths() {
    const MainLayout start = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    const MainLayout l = FormResize(start, 300, kStartClientHeight);
    QCOMPARE(l.picButtonsLeft, 300.0 - 3255 - 120); // a position may be negative
    // 300 twips would make this width negative, so it keeps its starting value; the same holds for
    // the widths below.
    QCOMPARE(l.lblCompanyWidth, 5760.0);
    QCOMPARE(l.lviMainWidth, 4927.5);
    QCOMPARE(l.fraProdLeft, 5167.5);
    QCOMPARE(l.txtWidth[4], 3487.5);
}

void TestLayout::numericFailureSkipsSteps() {
    const MainLayout start = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN width skips the width steps, while the height 9000 still gives (9000 - 1215) / 2 =
    // 3892.5 and a progress top of 8700.
    MainLayout l = FormResize(start, nan, 9000);
    QCOMPARE(l.picButtonsLeft, 6840.0);
    QCOMPARE(l.lviMainWidth, 4927.5);
    QCOMPARE(l.lviMainHeight, (9000.0 - 1215) / 2); // the height steps still run
    QCOMPARE(l.progressTop, 9000.0 - 300);
    // An infinite height skips the height steps, while the width 8000 gives (8000 - 360) / 2 =
    // 3820.
    l = FormResize(start, 8000, inf);
    QCOMPARE(l.lviMainHeight, 3217.5);
    QCOMPARE(l.fraBomTop, 4860.0);
    QCOMPARE(l.lviMainWidth, (8000.0 - 360) / 2);
    // A column that would be negative keeps its width.
    MainLayout wide = start;
    // The second column would be 4927.5 - 6000 - 360 = -1432.5, so it keeps 3127.5.
    wide.mainColumn1 = 6000;
    QCOMPARE(FormResize(wide, kStartClientWidth, kStartClientHeight).mainColumn2, 3127.5);
}

void TestLayout::minimiseAndRestore() {
    const MainLayout start = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    // At 0 by 0 each size step would go negative and is skipped, so restoring recomputes from the
    // kept starting values.
    const MainLayout restored =
        FormResize(FormResize(start, 0, 0), kStartClientWidth, kStartClientHeight);
    QCOMPARE(restored.picButtonsLeft, start.picButtonsLeft);
    QCOMPARE(restored.lblCompanyWidth, start.lblCompanyWidth);
    QCOMPARE(restored.lviMainWidth, start.lviMainWidth);
    QCOMPARE(restored.lviMainHeight, start.lviMainHeight);
    QCOMPARE(restored.mainColumn2, start.mainColumn2);
    QCOMPARE(restored.fraBomTop, start.fraBomTop);
    QCOMPARE(restored.fraMemoHeight, start.fraMemoHeight);
    QCOMPARE(restored.rtbMemoHeight, start.rtbMemoHeight);
    QCOMPARE(restored.lviTranTop, start.lviTranTop);
    QCOMPARE(restored.tranColumn1, start.tranColumn1);
    QCOMPARE(restored.txtWidth, start.txtWidth);
    QCOMPARE(restored.progressTop, start.progressTop);
}

void TestLayout::widenedProductColumn() {
    MainLayout l = FormResize(MainLayout(), kStartClientWidth, kStartClientHeight);
    // The second column follows as 4927.5 - 1680 - 360 = 2887.5.
    l.mainColumn1 = 1680;
    l = FormResize(l, kStartClientWidth, kStartClientHeight);
    QCOMPARE(l.mainColumn1 + l.mainColumn2 + 360, l.lviMainWidth);
    // The first transaction column takes the rest: 4927.5 - 3420 - 360 = 1147.5.
    l.tranColumns = {1080, 1080, 1260};
    l = FormResize(l, kStartClientWidth, kStartClientHeight);
    QCOMPARE(l.tranColumn1, 4927.5 - 1080 - 1080 - 1260 - 360);
}

void TestLayout::twipsToPixels_data() {
    QTest::addColumn<double>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("client width") << 10215.0 << 681;
    QTest::newRow("client height") << 7650.0 << 510;
    // 4927.5 / 15 = 328.5 rounds up to 329; -3075 / 15 = -205, and NaN gives 0.
    QTest::newRow("half pixel") << 4927.5 << 329;
    QTest::newRow("negative") << -3075.0 << -205;
    QTest::newRow("not a number") << std::nan("") << 0;
}

void TestLayout::twipsToPixels() {
    QFETCH(double, twips);
    QFETCH(int, pixels);
    QCOMPARE(TwipsToPixels(twips), pixels);
    // The round trip back to twips is exact only for a finite, whole number of pixels.
    if (std::isfinite(twips) && std::fmod(twips, 15) == 0)
        QCOMPARE(PixelsToTwips(pixels), twips);
}

void TestLayout::fitClientInto_data() {
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");
    const QRect start(8, 30, 681, 510); // the starting size at 96 dots per inch
    QTest::newRow("fits: stays") << start << QRect(0, 0, 1280, 800) << start;
    // 1280x800 at a scale factor of 2, a panel of 28 pixels at the top.
    QTest::newRow("scaled small screen: shrunk")
        << start << QRect(0, 14, 640, 386) << QRect(8, 44, 624, 348);
    // Moved until the frame meets the area's edges: x = 1280 - 8 - 681 = 591, y = 800 - 8 - 510 =
    // 282.
    QTest::newRow("off the right and bottom: moved in")
        << QRect(900, 600, 681, 510) << QRect(0, 0, 1280, 800) << QRect(591, 282, 681, 510);
    QTest::newRow("off the left and top: moved in")
        << QRect(-300, -100, 681, 510) << QRect(0, 0, 1280, 800) << QRect(8, 30, 681, 510);
    // Moved onto the second screen: x = 1280 + 8 = 1288, while y = 30 already fits.
    QTest::newRow("second screen to the right")
        << QRect(100, 30, 681, 510) << QRect(1280, 0, 1024, 768) << QRect(1288, 30, 681, 510);
    QTest::newRow("no area known: unchanged") << start << QRect() << start;
}

void TestLayout::fitClientInto() {
    QFETCH(QRect, client);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    // The window frame around the client: 8 pixels at the sides and bottom, 30 at the top.
    const QMargins frame(8, 30, 8, 8);
    const QRect fitted = replikat::FitClientInto(client, frame, area);
    QCOMPARE(fitted, expected);
    // With no area known there is nothing to contain the window, so only the unchanged rectangle
    // is compared.
    if (!area.isEmpty())
        QVERIFY(area.contains(fitted.marginsAdded(frame)));
}

QTEST_APPLESS_MAIN(TestLayout)
#include "test_layout.moc"
