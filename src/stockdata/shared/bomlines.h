#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <functional>
#include <vector>

// The compact copy of a record's BOM that both stores keep beside its component slots (the
// column bom_lines), so that a pass over every BOM reads one text per record instead of a
// hundred columns. The slots stay what every other read and write uses; this copy is made
// from them on each write. Internal to the stores.
//
// One line per slot whose code is not empty, in slot order:
//   SLOT ' ' QUANTITY ' ' BYTES ' ' CODE '\n'
// QUANTITY is the shortest text that reads back as the same double; BYTES is the length of
// CODE in UTF-8 bytes, so a code may hold any character. A record without such slots has "".
namespace replikat::store {

// Appends the line of one slot; `code` is not empty.
void AppendBomLine(QByteArray* packed, int slot, QUtf8StringView code, double quantity);

// From the slots' codes and quantities, `code(slot)` and `quantity(slot)` for slots
// 1..kComponentSlots.
QByteArray PackBomLines(const std::function<QStringView(int slot)>& code,
                        const std::function<double(int slot)>& quantity);

class RecordValues;
// The same from a whole record as the builder writes it.
QByteArray PackBomLines(const RecordValues& record);

// The catalogue indexes of a slot's two fields (slot 1..kComponentSlots).
int ComponentCodeField(int slot);
int ComponentQtyField(int slot);
// Whether a catalogue field is one of the slots', whose writes change the compact copy.
bool IsComponentField(int field);

// The lines of `packed` with a slot up to `maxSlots`, into `lines` (cleared first; its room
// is reused, so unpacking makes no allocation once it has grown). The codes view `packed`;
// quantities are read as the stores hand numbers over (ListPrice).
// False when the text is not in the format above.
bool UnpackBomLines(QByteArrayView packed, int maxSlots, std::vector<BomLineView>* lines);

// Hands `row` with its compact copy `packed` (for `slots` slots) to `reader`: as it is to a
// reader that takes packed lines, else unpacked into `lines`. False, with `*damaged` naming the
// record for people, when the copy is not in its format; the reader then has not got the row.
bool HandOverPacked(BomRecordReader& reader, BomRecordRow& row, QByteArrayView packed, int slots,
                    std::vector<BomLineView>* lines, QString* damaged);

} // namespace replikat::store
