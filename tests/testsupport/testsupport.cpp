#include "testsupport.h"

#include <QCoreApplication>

namespace replikat::test {

QString buildBinDir() {
    return QCoreApplication::applicationDirPath();
}

} // namespace replikat::test
