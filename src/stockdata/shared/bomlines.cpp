#include "bomlines.h"

#include "recordvalues.h"
#include "storecursor.h"

#include "stockdata/fieldcatalogue.h"

#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

namespace replikat::store {
namespace {

struct SlotFields {
    std::array<int, kComponentSlots + 1> code{};
    std::array<int, kComponentSlots + 1> qty{};
    std::vector<bool> isSlot;
};

const SlotFields& slotFields() {
    static const SlotFields fields = [] {
        SlotFields f;
        f.isSlot.assign(static_cast<size_t>(StockFields().size()), false);
        for (int slot = 1; slot <= kComponentSlots; ++slot) {
            f.code[static_cast<size_t>(slot)] = FindStockField(ComponentCodeFieldName(slot));
            f.qty[static_cast<size_t>(slot)] = FindStockField(ComponentQtyFieldName(slot));
            f.isSlot[static_cast<size_t>(f.code[static_cast<size_t>(slot)])] = true;
            f.isSlot[static_cast<size_t>(f.qty[static_cast<size_t>(slot)])] = true;
        }
        return f;
    }();
    return fields;
}

void appendNumber(QByteArray* out, long long value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out->append(text, end - text);
}

// A whole number of at most nine digits from `at`, up to the next space.
bool readCount(const char*& at, const char* end, long long* value) {
    long long n = 0;
    const char* p = at;
    while (p < end && *p >= '0' && *p <= '9' && p - at < 9)
        n = n * 10 + (*p++ - '0');
    if (p == at || p == end || *p != ' ')
        return false;
    *value = n;
    at = p + 1;
    return true;
}

// A quantity up to the next space: most are whole numbers, read without the general parser.
bool readQuantity(const char*& at, const char* end, double* value) {
    const char* p = at;
    long long n = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - at < 15)
        n = n * 10 + (*p++ - '0');
    if (p > at && p < end && *p == ' ') {
        *value = static_cast<double>(n); // exact below 2^53
        at = p + 1;
        return true;
    }
    const auto [next, ec] = std::from_chars(at, end, *value);
    if (ec != std::errc() || next == end || *next != ' ')
        return false;
    at = next + 1;
    return true;
}

// A number of one to seven digits and the space after it, from one 8-byte load and without a
// loop: how many digits a quantity has cannot be foretold, and a loop over them would guess
// wrong on most lines. False when it cannot tell (fewer than 8 bytes left, no digit, more than
// seven, something else after them); the caller then reads the number digit by digit, which
// accepts every number this does, with the same value.
// Answers the bytes read, digits and space, or 0.
Q_ALWAYS_INLINE int readShortNumber(const char* at, const char* end, quint32* value) {
    if (end - at < 8)
        return 0;
    quint64 v;
    std::memcpy(&v, at, 8);
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return 0;
    const quint64 x = v ^ 0x3030303030303030ULL; // a digit becomes its value 0..9
    // The high bit of every byte that is not a digit (no carry crosses a byte).
    const quint64 other =
        (((x & 0x7f7f7f7f7f7f7f7fULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    if (other == 0)
        return 0;
    const int digits = __builtin_ctzll(other) / 8;
    if (digits == 0 || at[digits] != ' ')
        return 0;
    // The digits moved to the top bytes with zeros before them, then joined pairwise.
    quint64 n = x << (8 * (8 - digits));
    n = n * 10 + (n >> 8);
    n = (((n & 0x000000ff000000ffULL) * (100 + (1000000ULL << 32))) +
         (((n >> 16) & 0x000000ff000000ffULL) * (1 + (10000ULL << 32)))) >>
        32;
    *value = static_cast<quint32>(n);
    return digits + 1;
}

} // namespace

int ComponentCodeField(int slot) {
    return slotFields().code.at(static_cast<size_t>(slot));
}

int ComponentQtyField(int slot) {
    return slotFields().qty.at(static_cast<size_t>(slot));
}

bool IsComponentField(int field) {
    const auto& isSlot = slotFields().isSlot;
    return field >= 0 && static_cast<size_t>(field) < isSlot.size() &&
           isSlot[static_cast<size_t>(field)];
}

void AppendBomLine(QByteArray* packed, int slot, QUtf8StringView code, double quantity) {
    appendNumber(packed, slot);
    *packed += ' ';
    char number[40];
    // The shortest text that reads back as the same double.
    const auto end = std::to_chars(number, number + sizeof number, quantity).ptr;
    packed->append(number, end - number);
    *packed += ' ';
    appendNumber(packed, code.size());
    *packed += ' ';
    packed->append(code.data(), code.size());
    *packed += '\n';
}

QByteArray PackBomLines(const std::function<QStringView(int slot)>& code,
                        const std::function<double(int slot)>& quantity) {
    QByteArray packed;
    for (int slot = 1; slot <= kComponentSlots; ++slot) {
        const QStringView text = code(slot);
        if (!text.isEmpty())
            AppendBomLine(&packed, slot, QUtf8StringView(text.toUtf8()), quantity(slot));
    }
    return packed;
}

QByteArray PackBomLines(const RecordValues& record) {
    return PackBomLines(
        [&record](int slot) { return QStringView(record.text(ComponentCodeField(slot))); },
        [&record](int slot) { return record.number(ComponentQtyField(slot)); });
}

bool UnpackBomLines(QByteArrayView packed, int maxSlots, std::vector<BomLineView>* lines) {
    lines->clear();
    const char* at = packed.data();
    const char* const end = at + packed.size();
    while (at < end) {
        quint32 small = 0;
        long long slot = 0;
        if (const int read = readShortNumber(at, end, &small)) {
            slot = small;
            at += read;
        } else if (!readCount(at, end, &slot)) {
            return false;
        }
        double quantity = 0;
        if (const int read = readShortNumber(at, end, &small)) {
            quantity = small;
            at += read;
        } else if (readQuantity(at, end, &quantity)) {
            quantity = ListPrice(quantity);
        } else {
            return false;
        }
        long long bytes = 0;
        if (const int read = readShortNumber(at, end, &small)) {
            bytes = small;
            at += read;
        } else if (!readCount(at, end, &bytes)) {
            return false;
        }
        if (bytes > end - at - 1 || at[bytes] != '\n')
            return false;
        if (slot <= maxSlots) {
            // Filled in place: a line built aside and copied in stalls on every line.
            BomLineView& line = lines->emplace_back();
            line.slot = static_cast<int>(slot);
            line.code = QUtf8StringView(at, bytes);
            line.quantity = quantity;
        }
        at += bytes + 1;
    }
    return true;
}

bool HandOverPacked(BomRecordReader& reader, BomRecordRow& row, QByteArrayView packed, int slots,
                    std::vector<BomLineView>* lines, QString* damaged) {
    row.packed = true;
    row.packedLines = packed;
    row.packedSlots = slots;
    if (!reader.takesPackedLines()) {
        if (!UnpackBomRecordLines(row, lines, damaged))
            return false;
        row.packed = false;
        row.packedLines = QByteArrayView();
        row.lineCount = static_cast<int>(lines->size());
        row.lines = lines->data();
    }
    reader.take(row);
    return true;
}

} // namespace replikat::store
