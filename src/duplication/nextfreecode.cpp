/*
 * Finds the next unused code for a copy. It reads the store's codes that begin with the source
 * code in one scan, then passes them to NextFreeCode.
 */
#include "nextfreecode.h"

#include "core/templatecodes.h"

namespace replikat {

bool ReadCodesStartingWith(StockDataComponent& store, const QString& prefix, QStringList* codes,
                           QString* error) {
    codes->clear();
    if (!store.StartStockScan(prefix, QString())) {
        *error = store.LastError();
        return false;
    }
    // In code order the codes with a prefix stand together: the scan ends after them.
    bool inBlock = false;
    // Codes before the matching block are skipped, and the first non-matching code after the block
    // ends the scan.
    while (store.NextStock()) {
        const QString code = store.GetStockField(QStringLiteral("STOCK_CODE"));
        // A failed field read ends the loop, and the check below then empties the partial list.
        if (!store.LastError().isEmpty())
            break;
        if (code.startsWith(prefix)) {
            inBlock = true;
            codes->append(code);
        } else if (inBlock) {
            break;
        }
    }
    if (!store.LastError().isEmpty()) {
        *error = store.LastError();
        codes->clear();
        return false;
    }
    return true;
}

bool FindNextFreeCode(StockDataComponent& store, const QString& sourceCode,
                      const DuplicationOptions& options, QString* code, QString* error) {
    code->clear();
    QStringList existing;
    if (!ReadCodesStartingWith(store, sourceCode, &existing, error))
        return false;
    *code = NextFreeCode(sourceCode, options, existing);
    if (code->isEmpty()) {
        *error = QStringLiteral("No free code is left for copies of ") + sourceCode;
        return false;
    }
    return true;
}

} // namespace replikat
