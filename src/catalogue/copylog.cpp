/*
 * Tallies a copy log per template code, giving the number of entries and the latest timestamp,
 * whatever the log's order.
 */
#include "copylog.h"

namespace replikat {

QHash<QString, CopyCount> CountCopies(const QVector<CopyLogEntry>& log) {
    QHash<QString, CopyCount> counts;
    for (const CopyLogEntry& entry : log) {
        CopyCount& count = counts[entry.templateCode];
        ++count.copies;
        if (!count.last.isValid() || entry.when > count.last)
            count.last = entry.when;
    }
    return counts;
}

} // namespace replikat
