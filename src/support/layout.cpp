/*
 * Computes the main window's layout in twips for a new inner size, converts between twips and
 * pixels, and places a framed window inside a screen area. FormResize copies the current layout
 * and recomputes the fields it writes in a fixed chain, so later fields build on earlier ones.
 * setPosition and setSize check each step, so a step with a bad value leaves the old value in
 * place.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

namespace replikat {
namespace {

// A position only has to be a number; a size must not be negative either.
void setPosition(double& target, double value) {
    if (std::isfinite(value))
        target = value;
}

void setSize(double& target, double value) {
    if (std::isfinite(value) && value >= 0)
        target = value;
}

} // namespace

// Non-finite input gives 0, and the rounded result is clamped to a million pixels either way so
// the int cast cannot overflow; 1500 twips give 100 pixels and 22 twips give 1.
int TwipsToPixels(double twips) {
    if (!std::isfinite(twips))
        return 0;
    const double pixels = std::round(twips / kTwipsPerPixel);
    if (pixels > 1e6)
        return 1000000;
    if (pixels < -1e6)
        return -1000000;
    return static_cast<int>(pixels);
}

double PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

MainLayout FormResize(const MainLayout& current, double w, double h) {
    MainLayout l = current;
    setPosition(l.picButtonsLeft, w - l.picButtonsWidth - 120);
    setSize(l.lblCompanyWidth, l.picButtonsLeft - l.lblCompanyLeft - 120);
    // Example: w = 10360 gives lviMainWidth 5000, fraProdLeft 5240 and txtWidth[0] 3560; h = 7815
    // gives lviMainHeight 3300 and lviTranTop 4020.
    setSize(l.lviMainWidth, (w - 360) / 2);
    setSize(l.lviMainHeight, (h - l.lviMainTop - 615) / 2);
    setSize(l.mainColumn2, l.lviMainWidth - l.mainColumn1 - 360);
    setPosition(l.fraProdLeft, l.lviMainWidth + 240);
    setSize(l.fraProdWidth, l.lviMainWidth);
    setSize(l.txtWidth[0], l.fraProdWidth - l.txtLeft - 120);
    for (std::size_t i = 1; i < l.txtWidth.size(); ++i)
        setSize(l.txtWidth[i], l.txtWidth[0]);
    setSize(l.cobStkWidth, l.txtWidth[4]);
    setPosition(l.fraBomTop, h - l.fraBomHeight - 495);
    setPosition(l.fraBomLeft, l.fraProdLeft);
    setSize(l.fraBomWidth, l.fraProdWidth);
    setSize(l.fraMemoHeight, l.fraBomTop - l.fraMemoTop - 120);
    setPosition(l.fraMemoLeft, l.fraProdLeft);
    setSize(l.fraMemoWidth, l.fraProdWidth);
    setSize(l.rtbMemoHeight, l.fraMemoHeight - 360);
    setSize(l.rtbMemoWidth, l.fraMemoWidth - 240);
    setPosition(l.lviTranTop, l.lviMainTop + l.lviMainHeight + 120);
    setSize(l.lviTranWidth, l.lviMainWidth);
    setSize(l.lviTranHeight, l.lviMainHeight);
    setSize(l.tranColumn1,
            l.lviTranWidth - l.tranColumns[0] - l.tranColumns[1] - l.tranColumns[2] - 360);
    setPosition(l.progressTop, h - l.statusBarHeight + 75);
    return l;
}

QRect FitClientInto(const QRect& client, const QMargins& frame, const QRect& area) {
    if (area.isEmpty() || client.isEmpty())
        return client;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // Each side is at least 1 pixel, even when the frame alone is wider or taller than the area.
    const int width = std::max(1, std::min(client.width(), area.width() - frameWidth));
    const int height = std::max(1, std::min(client.height(), area.height() - frameHeight));
    // The outer edge moved in: right and bottom first, so that an outer rectangle larger than
    // the area still shows its top left (the title bar and the menu button).
    int left = client.left() - frame.left();
    int top = client.top() - frame.top();
    // Example: area 1920 x 1040 at 0,0, frame 8 on each side but 31 on top, client 2000 x 1200 at
    // 100,100: size 1904 x 1001, outer corner 0,0, result at 8,31.
    left = std::max(std::min(left, area.left() + area.width() - (width + frameWidth)), area.left());
    top = std::max(std::min(top, area.top() + area.height() - (height + frameHeight)), area.top());
    return QRect(left + frame.left(), top + frame.top(), width, height);
}

} // namespace replikat
