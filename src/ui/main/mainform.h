#pragma once

#include "maincontrols.h"

#include "support/layout.h"

#include <QFont>

class QProgressBar;
class QWidget;

namespace replikat {

// Builds every control of the main window inside `window` with the names, containers,
// captions, tooltips, tab order and starting geometry of the window definition.
// txtBox(i) and lblLabel(i) are named "txtBox_<i>" and "lblLabel_<i>"; each label's field
// kind is its dynamic property "tag". The status panels are "panel_1".."panel_3".
MainControls BuildMainControls(QWidget* window);

// Places the controls the resize procedure moves; twips are rounded to whole pixels.
void ApplyLayout(const MainControls& c, const MainLayout& layout);

// Moves a control to a rectangle given in twips.
void SetTwipsGeometry(QWidget* widget, double left, double top, double width, double height);

// Sets the progress bar's value to be painted with the window's next paint, rather than at
// once as QProgressBar does whenever the value shows.
void MoveProgress(QProgressBar* bar, int value);

// Bold "MS Sans Serif" 8.25 pt, or the nearest sans-serif face the system has.
QFont LabelFont();
// The window's default font: regular "MS Sans Serif" 8.25 pt or its nearest replacement.
QFont WindowFont();

// Read-only: locked, ReadOnlyColour, no tab stop. Open: unlocked, white, tab stop.
void SetFieldOpen(QWidget* field, bool open);

} // namespace replikat
