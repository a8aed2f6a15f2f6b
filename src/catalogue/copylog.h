#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace replikat {

// How many copies the log holds of one template, and when the last was made.
struct CopyCount {
    int copies = 0;
    QDateTime last;
};

// The log's rows counted by template code.
QHash<QString, CopyCount> CountCopies(const QVector<CopyLogEntry>& log);

} // namespace replikat
