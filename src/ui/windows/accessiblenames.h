#pragma once

class QWidget;

namespace replikat {

// Gives the controls of `window` the names a screen reader says, taken from what a sighted
// user reads next to them: the caption of the label that belongs to a control (its buddy), a
// button's or check box's own caption (left to Qt, so it follows a changed caption). As the
// description: the control's tool tip, else the caption of the frame it stands in. Names set
// before are kept. Run once the window's controls are built.
void NameControlsForReaders(QWidget* window);

} // namespace replikat
