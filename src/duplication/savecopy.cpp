#include "savecopy.h"

#include "nextfreecode.h"

namespace replikat {

SaveCopyOutcome SaveCopy(StockDataComponent& store, DuplicateRequest* request,
                         const DuplicationOptions& options, int maxCodeLength,
                         const UseNextCode& useNext,
                         const std::function<void(const QString&)>& onTotalMismatch) {
    SaveCopyOutcome outcome;
    // True when the code is free to save under (perhaps after moving on to the next one);
    // false when the save must stop, with outcome.declined or outcome.error set.
    const auto codeFree = [&]() -> bool {
        if (!store.FindStock(request->newCode)) {
            if (store.LastErrorKind() == StoreErrorKind::NotFound ||
                store.LastErrorKind() == StoreErrorKind::None)
                return true;
            outcome.error = store.LastError();
            return false;
        }
        QString next;
        QString why;
        if (!FindNextFreeCode(store, request->sourceCode, options, &next, &why)) {
            outcome.error = why;
            return false;
        }
        if (next.size() > maxCodeLength) {
            outcome.error = QStringLiteral("Stock code ") + request->newCode +
                            QStringLiteral(" already exists, and the next free code ") + next +
                            QStringLiteral(" is longer than the ") +
                            QString::number(maxCodeLength) +
                            QStringLiteral(" characters a stock code can have");
            return false;
        }
        if (!useNext(request->newCode, next)) {
            outcome.declined = true;
            return false;
        }
        request->newCode = next;
        return true;
    };

    // Each round either saves, stops, or moves past a code someone else has just taken. The
    // first goes straight to the save: the store refuses a taken code with nothing written, so
    // a look beforehand would only cost a server round trip on every save.
    for (int round = 0; round < 4 && !outcome.written.committed; ++round) {
        if (round > 0 && !codeFree())
            return outcome;
        outcome.written = WriteDuplicate(
            store, *request, round == 0 ? onTotalMismatch : std::function<void(const QString&)>());
        // After a lost connection the save's fate is not known (a commit may have been kept
        // without its answer): the copy is not tried again under another code.
        if (!outcome.written.committed &&
            (store.LastErrorKind() == StoreErrorKind::ConnectionLost ||
             !store.FindStock(request->newCode)))
            break;
    }
    if (!outcome.written.committed)
        outcome.error = outcome.written.error.isEmpty() ? store.LastError() : outcome.written.error;
    return outcome;
}

} // namespace replikat
