#pragma once

#include <QString>

#include <cmath>
#include <optional>

// Every quantity, price and total the program shows or stores is text. These functions are
// the one place that turns numbers into such texts and back.
namespace replikat {

// Decimal places are clamped to this range; more than 15 would only show binary noise.
constexpr int kMaxDecimals = 15;

// "0." followed by `decimals` zeros: at least one integer digit, exactly `decimals` decimals
// rounded half away from zero on the value's 15-significant-digit decimal form (so 1.005 at 2
// gives "1.01"), no thousands separator, leading minus for negatives, never "-0.00", and a
// trailing point when `decimals` is 0 ("12."). Non-finite values format as 0.
QString FormatNumber(double value, int decimals);

namespace detail {
double RoundToDecimalsByText(double value, int decimals);
} // namespace detail

// 10^decimals, with decimals clamped to 0..kMaxDecimals.
inline double DecimalPower(int decimals) {
    static constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static_assert(sizeof kPowers / sizeof kPowers[0] == kMaxDecimals + 1,
                  "a power for every decimals");
    return kPowers[decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals];
}

// The value FormatNumber shows, as a whole number of units of the last decimal (1235 for 12.345
// at 2 decimals), where it can be told without the text: the text rounds the value's 15-digit
// decimal half up at `decimals`. That decimal lies within 6e-15 of the value (relatively), so
// unless the scaled value is that close to a half, it rounds to the same whole number as the
// scaled value itself. False for values that close to a half, huge values and NaN.
// Inline, as a recost rounds every line of every BOM.
inline bool RoundToUnits(double value, int decimals, double* units) {
    const double scaled = std::fabs(value) * DecimalPower(decimals);
    if (!(scaled < 1e15)) // NaN too
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole; // exact below 2^52
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-14 + 1e-300))
        return false;
    // Without a branch: which way a line rounds cannot be foretold.
    const double n = whole + static_cast<double>(fraction > 0.5);
    *units = value < 0 ? -n : n;
    return true;
}

// The value FormatNumber shows, as a number: the rounding every running total goes through.
// The text "N / 10^decimals" reads back as the nearest double to that quotient, which is what
// the division gives when N and the power are exact.
inline double RoundToDecimals(double value, int decimals) {
    double units = 0;
    if (!RoundToUnits(value, decimals, &units))
        return detail::RoundToDecimalsByText(value, decimals);
    return units == 0 ? 0.0 : units / DecimalPower(decimals); // no negative zero
}

// The leading-number rule: after leading spaces an optional minus sign and the longest run of
// digits with at most one point; the rest is ignored; no number reads as 0. Never fails and
// never returns inf or NaN (overlong digit runs saturate at the largest finite double).
double LeadingNumber(const QString& text);

// A whole text that is a number (surrounding spaces allowed): optional sign, digits with at
// most one point, at least one digit. Anything else is no number.
std::optional<double> StrictNumber(const QString& text);

// Numbers written back to the store: up to 15 significant digits, no trailing zeros, no
// exponent, "." as the decimal point whatever the locale (2 -> "2", 12.50 -> "12.5").
QString GeneralNumber(double value);

// The pattern text itself, e.g. "0.00" for 2 decimals and "0." for none.
QString NumberPattern(int decimals);

} // namespace replikat
