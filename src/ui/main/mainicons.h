#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace replikat {

// A 32 x 32 light bulb whose glass has the given colour (yellow: update known; red: checking).
QPixmap DrawBulb(const QColor& glass);
QPixmap YellowBulb();
QPixmap RedBulb();

// The program's icon in 16, 32 and 48 pixels.
QIcon ProgramIcon();

} // namespace replikat
