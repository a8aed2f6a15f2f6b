#include "stockscan.h"

#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QHash>

#include <exception>

namespace replikat {

int ExpectedStockCount(StockDataComponent& store) {
    const std::optional<double> count = StrictNumber(store.StockCount());
    if (!count || !(*count > 0))
        return 0;
    // The count only sizes the progress bar; an absurd one is capped rather than overflowed.
    return *count >= 2147483647.0 ? 2147483647 : static_cast<int>(*count);
}

CatalogueScan ScanCatalogue(StockDataComponent& store, const DuplicationOptions& options,
                            int unitDecimals, const std::function<void(int)>& progress) {
    CatalogueScan scan;
    const TemplatePrefixMatcher prefix(options.templatePrefix);
    const QString& delimiter = options.suffixDelimiter;
    const QString& componentPrefix = options.componentPrefix;
    const int digits = options.suffixDigits();
    // Every fresh entry carries the same tag text; one shared copy.
    const QString firstTag = SequenceText(0, digits);

    const QString stockCodeField = QStringLiteral("STOCK_CODE");
    const QString descriptionField = QStringLiteral("DESCRIPTION");
    const QString priceField = QStringLiteral("LAST_PURCHASE_PRICE");

    // Template code -> index in scan.templates, with the last sequence number as a number so
    // that copies need not parse the tag again.
    QHash<QString, int> templateIndex;
    QVector<double> lastSequence;

    const auto failed = [&] {
        scan.error = store.LastError();
        return !scan.error.isEmpty();
    };

    try {
        store.StartStockScan(QString(), QString());
        for (;;) {
            if (!store.NextStock()) {
                scan.error = store.LastError();
                break;
            }
            ++scan.recordsRead;
            if (progress)
                progress(scan.recordsRead);

            // A record that could not be read completely is a failure, not an empty record.
            // Each read clears LastError, so each is checked on its own.
            QString code = store.GetStockField(stockCodeField);
            if (failed())
                break;
            QString description = store.GetStockField(descriptionField);
            if (failed())
                break;
            const bool component = IsComponentCode(code, componentPrefix);
            QString price;
            if (component) {
                price = store.GetStockField(priceField);
                if (failed())
                    break;
            }

            if (component) {
                scan.components.append(ComponentRow{
                    code, description, FormatNumber(LeadingNumber(price), unitDecimals)});
            }

            if (!prefix.matches(code))
                continue;
            const CopyCode copy = DetectCopy(code, delimiter);
            if (!copy.isCopy) {
                templateIndex.insert(code, static_cast<int>(scan.templates.size()));
                lastSequence.append(0);
                scan.templates.append(
                    TemplateEntry{std::move(code), std::move(description), firstTag});
                continue;
            }
            // Only templates listed before the copy can be raised.
            const auto found = templateIndex.constFind(code.left(copy.templateLength));
            if (found == templateIndex.constEnd())
                continue;
            const int index = found.value();
            if (copy.copyNumber > lastSequence.at(index)) {
                lastSequence[index] = copy.copyNumber;
                scan.templates[index].tag = SequenceText(copy.copyNumber, digits);
            }
        }
    } catch (const std::exception& e) {
        scan.error = QString::fromLocal8Bit(e.what());
        if (scan.error.isEmpty())
            scan.error = QStringLiteral("The company store failed while reading the stock list");
    } catch (...) {
        scan.error = QStringLiteral("The company store failed while reading the stock list");
    }
    return scan;
}

} // namespace replikat
