// The compact copy of a record's BOM as it is read back from a company file that may have been
// damaged or written by someone else: unpacking never reads outside the text, and what it
// accepts packs again into a text that unpacks to the same lines.
#include "stockdata/shared/bomlines.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using replikat::BomLineView;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int maxSlots = size > 0 ? data[0] % 60 : 50;
    std::vector<BomLineView> lines;
    if (!replikat::store::UnpackBomLines(input, maxSlots, &lines))
        return 0;
    QByteArray again;
    for (const BomLineView& line : lines) {
        if (line.slot < 0 || line.slot > maxSlots || !std::isfinite(line.quantity))
            std::abort();
        if (line.code.data() < input.constData() ||
            line.code.data() + line.code.size() > input.constData() + input.size())
            std::abort();
        replikat::store::AppendBomLine(&again, line.slot, line.code, line.quantity);
    }
    std::vector<BomLineView> back;
    if (!replikat::store::UnpackBomLines(again, maxSlots, &back) || back.size() != lines.size())
        std::abort();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (back[i].slot != lines[i].slot || back[i].code != lines[i].code ||
            back[i].quantity != lines[i].quantity)
            std::abort();
    }
    return 0;
}
