#pragma once

#include "createproduct.h"

#include "core/duplicationoptions.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>

#include <functional>

namespace replikat {

struct SaveCopyOutcome {
    DuplicateOutcome written; // the save that was made, or the last one tried
    // The code was taken meanwhile and `useNext` declined the next free one: nothing was
    // written, and the copy may be edited on.
    bool declined = false;
    QString error; // why nothing was kept; empty when committed or declined
};

// Asked when `taken` was created meanwhile: true saves the copy as `next` instead.
using UseNextCode = std::function<bool(const QString& taken, const QString& next)>;

// Saves a copy of the template under request->newCode. A code taken meanwhile (another user,
// another workstation, another run of the admin command) is never written over: `useNext`
// decides whether the copy takes the next free code, checked again after a refused save for
// a code taken during the save itself. A next code longer than `maxCodeLength` is never
// offered. request->newCode ends as the code the copy got (or was last offered).
// `onTotalMismatch` is handed to the first save only.
SaveCopyOutcome SaveCopy(StockDataComponent& store, DuplicateRequest* request,
                         const DuplicationOptions& options, int maxCodeLength,
                         const UseNextCode& useNext,
                         const std::function<void(const QString&)>& onTotalMismatch = {});

} // namespace replikat
