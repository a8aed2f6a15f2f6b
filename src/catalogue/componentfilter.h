#pragma once

#include "stockscan.h"

#include <QString>
#include <QVector>

namespace replikat {

// The picker's search: the indexes into `rows` of the components whose code or description
// contains `text` anywhere, ignoring case, in table order; every index for an empty text.
// `within`, when given, must hold the answer for a text that `text` contains (what the user
// had typed before the last key); only those rows are tried again.
QVector<int> FilterComponents(const QVector<ComponentRow>& rows, const QString& text,
                              const QVector<int>* within = nullptr);

} // namespace replikat
