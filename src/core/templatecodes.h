#pragma once

#include <QString>

// Template-code and component rules. (Filled in by the catalogue work.)
namespace replikat {
} // namespace replikat
