#include "numbertext.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace replikat {
namespace {

int clampDecimals(int decimals) {
    if (decimals < 0)
        return 0;
    if (decimals > kMaxDecimals)
        return kMaxDecimals;
    return decimals;
}

// The value as the user sees it: 15 significant decimal digits and a decimal exponent, so
// that rounding works on "1.005" rather than on 1.00499999999999989...
struct DecimalForm {
    bool negative = false;
    std::string digits; // 15 digits, first non-zero unless the value is 0
    int exponent = 0;   // value = 0.d1d2d3... * 10^exponent
};

DecimalForm toDecimal(double value) {
    DecimalForm form;
    if (value == 0.0 || !std::isfinite(value)) {
        form.digits = "0";
        return form;
    }
    form.negative = value < 0;
    // d.dddddddddddddde[+-]xx; to_chars is several times faster than printf and ignores the
    // locale.
    char buf[64];
    const auto end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14)
            .ptr;
    char* e = std::find(buf, end, 'e');
    form.digits.reserve(15);
    form.digits.push_back(buf[0]);
    form.digits.append(buf + 2, e);
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    form.exponent = exponent + 1;
    return form;
}

// Prices are mostly whole hundredths or the like: such a value is m / 10^k for a small k, and
// when that decimal reads back as the value, its digits (at most 15) are the value's nearest
// 15-digit decimal, found without any text conversion. False when the value is not so.
bool shortDecimal(double magnitude, char* digits, int* digitCount, int* exp) {
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        const double scaled = magnitude * kPowers[k];
        if (!(scaled < 1e15))
            return false;
        const double m = std::nearbyint(scaled);
        if (m < 1 || m / kPowers[k] != magnitude)
            continue;
        char reversed[16];
        int count = 0;
        for (auto rest = static_cast<long long>(m); rest > 0; rest /= 10)
            reversed[count++] = static_cast<char>('0' + rest % 10);
        for (int i = 0; i < count; ++i)
            digits[i] = reversed[count - 1 - i];
        *digitCount = count;
        *exp = count - k;
        return true;
    }
    return false;
}

} // namespace

QString NumberPattern(int decimals) {
    return QStringLiteral("0.") + QString(clampDecimals(decimals), QLatin1Char('0'));
}

namespace {

// FormatNumber's text into `out` (room for kFormattedRoom characters); its length.
constexpr int kFormattedRoom = 340 + kMaxDecimals + 8;
int formatNumberInto(double value, int decimals, char* out) {
    decimals = clampDecimals(decimals);
    // The same 15 significant digits as toDecimal, in fixed buffers: every price of the list
    // pass goes through here.
    char sci[32];
    int digitCount = 1;
    char digits[16] = {'0'};
    int exp = 0;
    const bool zero = value == 0.0 || !std::isfinite(value);
    const bool negative = !zero && value < 0;
    if (!zero) {
        const double magnitude = std::fabs(value);
        if (!shortDecimal(magnitude, digits, &digitCount, &exp)) {
            // The shortest text that reads back as the value is, when it has at most 15
            // digits, also its nearest 15-digit decimal (those lie further apart than
            // doubles), and cheaper to find than a text of fixed precision. Not so below the
            // normal range, where doubles lie further apart.

            char* end =
                std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
            char* e = std::find(sci, end, 'e');
            // "d." and more than 14 further digits
            if (e - sci > 16 || magnitude < std::numeric_limits<double>::min()) {
                end = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific,
                                    14)
                          .ptr;
                e = std::find(sci, end, 'e');
            }
            digits[0] = sci[0];
            digitCount = 1;
            for (const char* p = sci + 2; p < e && digitCount < 15; ++p)
                digits[digitCount++] = *p;
            int exponent = 0;
            std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
            exp = exponent + 1; // value = 0.d1d2d3... * 10^exp
        }
    }

    // Digit i of the value counted from its first integer place (i < intLen) into the
    // fraction; '0' beyond the significant digits.
    const int intLen = zero || exp <= 0 ? 1 : exp;
    const auto digitAt = [&](int i) -> char {
        if (zero)
            return '0';
        // Position in `digits` of place i: the integer part has intLen places.
        const int j = exp <= 0 ? i - 1 + exp : i;
        return j >= 0 && j < digitCount ? digits[j] : '0';
    };

    // Integer part, the kept decimals, and one more for the rounding decision.
    char kept[340 + kMaxDecimals + 4];
    const int keptLen = intLen + decimals;
    for (int i = 0; i < keptLen; ++i)
        kept[i] = digitAt(i);
    const bool roundUp = digitAt(keptLen) >= '5';
    static_assert(sizeof kept + 4 <= kFormattedRoom, "room for the text");
    int o = 0;
    bool carry = false;
    if (roundUp) {
        int i = keptLen - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i < 0)
            carry = true;
        else
            ++kept[i];
    }
    bool allZero = !carry;
    for (int i = 0; i < keptLen && allZero; ++i)
        allZero = kept[i] == '0';
    if (negative && !allZero)
        out[o++] = '-';
    if (carry)
        out[o++] = '1';
    std::memcpy(out + o, kept, static_cast<size_t>(intLen));
    o += intLen;
    out[o++] = '.';
    std::memcpy(out + o, kept + intLen, static_cast<size_t>(decimals));
    o += decimals;
    return o;
}

} // namespace

QString FormatNumber(double value, int decimals) {
    char out[kFormattedRoom];
    return QString::fromLatin1(out, formatNumberInto(value, decimals, out));
}

namespace detail {

// The value of the text FormatNumber gives, read as LeadingNumber reads it.
double RoundToDecimalsByText(double value, int decimals) {
    decimals = clampDecimals(decimals);
    char out[kFormattedRoom];
    const int length = formatNumberInto(value, decimals, out);
    double read = 0;
    const auto result = std::from_chars(out, out + length, read);
    if (result.ec != std::errc() || result.ptr != out + length || !std::isfinite(read))
        return LeadingNumber(QString::fromLatin1(out, length));
    return read == 0.0 ? 0.0 : read; // no negative zero
}

} // namespace detail

double LeadingNumber(const QString& text) {
    const int n = text.size();
    int i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    std::string number;
    if (i < n && text.at(i) == QLatin1Char('-')) {
        number.push_back('-');
        ++i;
    }
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number.push_back(static_cast<char>(c.unicode()));
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            number.push_back('.');
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    // from_chars ignores the locale, so "." is the point even where the system uses ",".
    double value = 0.0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    const bool negative = *first == '-';
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow saturates; underflow (a long run of zeros after the point) is 0.
        const auto firstSignificant = number.find_first_not_of("-0");
        const bool overflow =
            firstSignificant != std::string::npos && number[firstSignificant] != '.';
        value = overflow ? (negative ? -DBL_MAX : DBL_MAX) : 0.0;
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        value = 0.0;
    }
    return value == 0.0 ? 0.0 : value; // no negative zero
}

std::optional<double> StrictNumber(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    if (i < n && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            seenDigit = true;
        else if (c == QLatin1Char('.') && !seenPoint)
            seenPoint = true;
        else
            return std::nullopt;
    }
    if (!seenDigit)
        return std::nullopt;
    const QByteArray bytes = t.toLatin1();
    const char* first = bytes.constData();
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, bytes.constData() + bytes.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value == 0.0 ? 0.0 : value;
}

QString GeneralNumber(double value) {
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    const DecimalForm form = toDecimal(value);
    std::string d = form.digits;
    // Near the top of the double range the 15-digit rounding can exceed the largest double;
    // round down there so every text written reads back as a finite number.
    static const std::string kLargest = "179769313486231";
    if (form.exponent == 309 && d > kLargest + std::string(d.size() - kLargest.size(), '0'))
        d = kLargest;
    while (d.size() > 1 && d.back() == '0')
        d.pop_back();
    const int exp = form.exponent;
    std::string out;
    if (exp <= 0) {
        out = "0." + std::string(static_cast<size_t>(-exp), '0') + d;
    } else if (static_cast<size_t>(exp) >= d.size()) {
        out = d + std::string(static_cast<size_t>(exp) - d.size(), '0');
    } else {
        out = d.substr(0, static_cast<size_t>(exp)) + "." + d.substr(static_cast<size_t>(exp));
    }
    if (form.negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.c_str());
}

} // namespace replikat
