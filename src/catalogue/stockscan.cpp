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

    // Template code -> index in scan.templates, and the highest copy number seen per template.
    // Copies follow their template in code order, so the last template found is nearly always
    // the one; the index is only filled up to date when a copy is met that is not its copy.
    QHash<QString, int> templateIndex;
    int indexed = 0;
    QVector<double> lastSequence;
    int lastFound = -1;

    // Asked once per record, before its description and price are read.
    const auto detail = [&](const QString& code) {
        if (IsComponentCode(code, componentPrefix))
            return ListDetail::DescriptionAndPrice;
        if (prefix.matches(code) && !DetectCopy(code, delimiter).isCopy)
            return ListDetail::Description;
        return ListDetail::Code;
    };

    const auto take = [&](StockListEntry& entry) {
        if (entry.detail == ListDetail::DescriptionAndPrice) {
            scan.components.append(
                ComponentRow{entry.code, entry.description,
                             FormatNumber(entry.lastPurchasePrice, unitDecimals)});
        }
        if (!prefix.matches(entry.code))
            return;
        const CopyCode copy = DetectCopy(entry.code, delimiter);
        if (!copy.isCopy) {
            lastSequence.append(0);
            scan.templates.append(
                TemplateEntry{std::move(entry.code), std::move(entry.description), firstTag});
            return;
        }
        // Only templates listed before the copy can be raised.
        const QStringView templatePart = QStringView(entry.code).left(copy.templateLength);
        if (lastFound < 0 || templatePart != QStringView(scan.templates.at(lastFound).code)) {
            for (; indexed < scan.templates.size(); ++indexed)
                templateIndex.insert(scan.templates.at(indexed).code, indexed);
            const auto found = templateIndex.constFind(templatePart.toString());
            if (found == templateIndex.constEnd())
                return;
            lastFound = found.value();
        }
        if (copy.copyNumber > lastSequence.at(lastFound))
            lastSequence[lastFound] = copy.copyNumber;
    };

    // Entries are taken batch by batch; the batch outlives an exception so that what was read
    // before it still counts.
    constexpr int kBatch = 512;
    std::vector<StockListEntry> batch;
    batch.reserve(kBatch);
    size_t taken = 0;
    // True while the pass goes on.
    const auto takeBatch = [&] {
        for (; taken < batch.size(); ++taken) {
            StockListEntry& entry = batch[taken];
            ++scan.recordsRead;
            if (progress)
                progress(scan.recordsRead);
            // A record that could not be read completely is a failure, not an empty record.
            if (!entry.complete)
                return false;
            take(entry);
        }
        return true;
    };

    try {
        store.StartStockScan(QString(), QString());
        for (;;) {
            batch.clear();
            taken = 0;
            const bool more = store.ReadStockList(batch, kBatch, detail);
            if (!takeBatch() || !more) {
                scan.error = store.LastError();
                break;
            }
        }
    } catch (const std::exception& e) {
        takeBatch();
        scan.error = QString::fromLocal8Bit(e.what());
        if (scan.error.isEmpty())
            scan.error = QStringLiteral("The company store failed while reading the stock list");
    } catch (...) {
        takeBatch();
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
