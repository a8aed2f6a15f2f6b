/*
 * Finds the components whose code or description contains the search text, ignoring case. It
 * searches either every row or only a previous result, and returns indexes in the order they were
 * tried.
 */
#include "componentfilter.h"

namespace replikat {
namespace {

bool matches(const ComponentRow& row, const QString& text) {
    return row.code.contains(text, Qt::CaseInsensitive) ||
           row.description.contains(text, Qt::CaseInsensitive);
}

} // namespace

QVector<int> FilterComponents(const QVector<ComponentRow>& rows, const QString& text,
                              const QVector<int>* within) {
    QVector<int> found;
    const int count = static_cast<int>(rows.size());
    if (within) {
        found.reserve(within->size());
        for (const int i : *within) {
            // Indexes outside the table are skipped, not read.
            if (i >= 0 && i < count && (text.isEmpty() || matches(rows[i], text)))
                found.append(i);
        }
        return found;
    }
    // Reserves room for every row when the text is empty, and guesses 64 otherwise.
    found.reserve(text.isEmpty() ? count : 64);
    for (int i = 0; i < count; ++i) {
        if (text.isEmpty() || matches(rows[i], text))
            found.append(i);
    }
    return found;
}

} // namespace replikat
