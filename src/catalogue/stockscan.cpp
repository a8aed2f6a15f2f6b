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

    // Template code -> index in scan.templates, and the highest copy number seen per template.
    QHash<QString, int> templateIndex;
    QVector<double> lastSequence;
    int lastFound = -1;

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
            // Only templates listed before the copy can be raised. Copies follow their
            // template in code order, so the last template found is usually the one.
            const QStringView templatePart = QStringView(code).left(copy.templateLength);
            if (lastFound < 0 || templatePart != QStringView(scan.templates.at(lastFound).code)) {
                const auto found = templateIndex.constFind(templatePart.toString());
                if (found == templateIndex.constEnd())
                    continue;
                lastFound = found.value();
            }
            if (copy.copyNumber > lastSequence.at(lastFound))
                lastSequence[lastFound] = copy.copyNumber;
        }
    } catch (const std::exception& e) {
        scan.error = QString::fromLocal8Bit(e.what());
        if (scan.error.isEmpty())
            scan.error = QStringLiteral("The company store failed while reading the stock list");
    } catch (...) {
        scan.error = QStringLiteral("The company store failed while reading the stock list");
    }
    // Tags are written once at the end rather than at every copy; what was read before a
    // failure still counts.
    for (int i = 0; i < lastSequence.size(); ++i) {
        if (lastSequence.at(i) > 0)
            scan.templates[i].tag = SequenceText(lastSequence.at(i), digits);
    }
    return scan;
}

} // namespace replikat
