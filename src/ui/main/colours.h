#pragma once

#include <QColor>

namespace replikat {

// Background of read-only fields and of the company name.
inline const QColor ReadOnlyColour{255, 255, 192};
// Background of open fields.
inline const QColor OpenColour{255, 255, 255};
// Text of a value that differs from the field's remembered text.
inline const QColor ChangedColour{255, 0, 255};
inline const QColor NormalTextColour{0, 0, 0};

} // namespace replikat
