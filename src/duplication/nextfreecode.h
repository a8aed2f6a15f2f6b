#pragma once

#include "core/duplicationoptions.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>
#include <QStringList>

namespace replikat {

// The codes in the store that begin with `prefix`, read with one stock scan from `prefix` on.
// False with *error when the store failed.
bool ReadCodesStartingWith(StockDataComponent& store, const QString& prefix, QStringList* codes,
                           QString* error);

// The next free code for a copy of `sourceCode` as the store holds it now (NextFreeCode over
// the store's codes that begin with the source code). False with *error when the store could
// not be read or no code is left.
bool FindNextFreeCode(StockDataComponent& store, const QString& sourceCode,
                      const DuplicationOptions& options, QString* code, QString* error);

} // namespace replikat
