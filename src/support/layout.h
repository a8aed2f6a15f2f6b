#pragma once

#include <QMargins>
#include <QRect>

#include <array>

// The main window's two-column layout, computed in twips without any widget so that it can be
// checked on its own. The window converts the result to pixels.
namespace replikat {

// 15 twips are one pixel at 96 dots per inch.
constexpr double kTwipsPerPixel = 15.0;
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

// Every value the resize procedure reads or writes, in twips, relative to the container.
// The defaults are the starting layout of the window definition.
struct MainLayout {
    // Read, never written by FormResize.
    double lviMainLeft = 120;
    double lviMainTop = 600;
    double lblCompanyLeft = 960;
    double txtLeft = 1320;
    double fraProdTop = 600;
    double fraMemoTop = 2640;
    double picButtonsWidth = 3255;
    double picButtonsHeight = 480;
    double fraBomHeight = 2295;
    double progressLeft = 60;
    double progressWidth = 2205;
    double statusBarHeight = 375;
    double mainColumn1 = 1440;                        // "Product", set by the product list load
    std::array<double, 3> tranColumns{720, 720, 720}; // "Qty", "Cost", "Total"

    // Written by FormResize.
    double picButtonsLeft = 6480;
    double lblCompanyWidth = 5295;
    double lviMainWidth = 4935;
    double lviMainHeight = 3735;
    double mainColumn2 = 2880; // "Description"
    double fraProdLeft = 5160;
    double fraProdWidth = 4935;
    std::array<double, 9> txtWidth{3375, 3375, 3375, 3375, 1335, 3375, 3375, 3375, 3375};
    double cobStkWidth = 1815;
    double fraBomTop = 4440;
    double fraBomLeft = 5160;
    double fraBomWidth = 4935;
    double fraMemoHeight = 1695;
    double fraMemoLeft = 5160;
    double fraMemoWidth = 4935;
    double rtbMemoHeight = 1335;
    double rtbMemoWidth = 4695;
    double lviTranTop = 4440;
    double lviTranWidth = 4935;
    double lviTranHeight = 1935;
    double tranColumn1 = 720; // "BOM Product"
    double progressTop = 7350;
};

// The starting inner size of the main window.
constexpr double kStartClientWidth = 10215;
constexpr double kStartClientHeight = 7650;

// Where a window whose inner area is `client`, with `frame` around it, goes so that all of it,
// frame included, lies in `area` (a screen's available area): shrunk to fit first, then moved
// in. A client that fits already stays where it is. An empty area changes nothing.
QRect FitClientInto(const QRect& client, const QMargins& frame, const QRect& area);

// Recomputes the layout for an inner size of `width` x `height` twips. The steps run in their
// fixed order, each using the values the earlier ones set; a step whose value is not a finite
// number, or is a negative width or height, is skipped and keeps the previous value.
MainLayout FormResize(const MainLayout& current, double width, double height);

} // namespace replikat
