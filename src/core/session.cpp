#include "session.h"

#include "numbertext.h"

namespace replikat {

int Session::maxBomComponents() const {
    return LeadingNumber(SageDataVersion) >= 12 ? 50 : 10;
}

} // namespace replikat
