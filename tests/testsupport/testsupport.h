#pragma once

#include <QString>

namespace replikat::test {

// A folder of the build tree that the tests may use for generated fixtures.
QString buildBinDir();

} // namespace replikat::test
