#pragma once

#include <QString>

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

// The value FormatNumber shows, as a number: the rounding every running total goes through.
double RoundToDecimals(double value, int decimals);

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
