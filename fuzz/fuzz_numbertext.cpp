// Number texts: reading arbitrary text never fails and never yields inf/NaN; formatting any
// double at any decimal count gives a well-formed "0." pattern text.
#include "core/numbertext.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double v = replikat::LeadingNumber(text);
    if (!std::isfinite(v))
        std::abort();
    (void)replikat::StrictNumber(text);

    int decimals = size > 0 ? static_cast<int8_t>(data[0]) : 2;
    const QString formatted = replikat::FormatNumber(v, decimals);
    // Shape: optional "-", digits, ".", exactly clamp(decimals) digits.
    const int expectedDecimals = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
    const int point = formatted.indexOf(QLatin1Char('.'));
    if (point < 1 || formatted.size() - point - 1 != expectedDecimals)
        std::abort();
    if (formatted.startsWith(QLatin1Char('-')) &&
        formatted.mid(1).count(QLatin1Char('0')) == formatted.size() - 2)
        std::abort(); // negative zero

    // A general-format text reads back as the same value (to 15 significant digits).
    double raw = 0;
    if (size >= sizeof raw) {
        std::memcpy(&raw, data, sizeof raw);
        const QString general = replikat::GeneralNumber(raw);
        const double back = replikat::LeadingNumber(general);
        if (std::isfinite(raw) && std::fabs(raw) < 1e300 && std::fabs(raw) > 1e-300 &&
            std::fabs(back - raw) > std::fabs(raw) * 1e-14)
            std::abort();
        if (!replikat::StrictNumber(general))
            std::abort();
    }
    return 0;
}
