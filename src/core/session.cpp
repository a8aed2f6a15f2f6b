/*
 * Reads the BOM component slot limit from the session's stored data version.
 */
#include "session.h"

#include "copyrules.h"

namespace replikat {

int Session::maxBomComponents() const {
    return BomSlotCount(SageDataVersion);
}

} // namespace replikat
