#include "stockscan.h"

#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <QHash>

#include <exception>

namespace replikat {

QString ComponentRow::price() const {
    return FormatNumber(lastPurchasePrice, unitDecimals);
}

int ExpectedStockCount(StockDataComponent& store) {
    const std::optional<double> count = StrictNumber(store.StockCount());
    if (!count || !(*count > 0))
        return 0;
    // The count only sizes the progress bar; an absurd one is capped rather than overflowed.
    return *count >= 2147483647.0 ? 2147483647 : static_cast<int>(*count);
}

namespace {

// Builds the lists as the records go by, keeping strings only of what is listed.
class CatalogueReader final : public StockListReader {
public:
    CatalogueReader(CatalogueScan& scan, const DuplicationOptions& options, int unitDecimals,
                    const std::function<void(int)>& progress)
        : scan_(scan), prefix_(options.templatePrefix), delimiter_(options.suffixDelimiter),
          componentPrefix_(options.componentPrefix), digits_(options.suffixDigits()),
          unitDecimals_(unitDecimals), progress_(progress), firstTag_(SequenceText(0, digits_)) {}

    ListDetail detail(QStringView code) override {
        // What is learnt of the code here serves take(), which follows for the same record.
        listed_ = prefix_.matches(code);
        copy_ = listed_ ? DetectCopy(code, delimiter_) : CopyCode();
        if (IsComponentCode(code, componentPrefix_))
            return ListDetail::DescriptionAndPrice;
        return listed_ && !copy_.isCopy ? ListDetail::Description : ListDetail::Code;
    }

    void take(const StockListRow& row) override {
        ++scan_.recordsRead;
        if (progress_)
            progress_(scan_.recordsRead);
        // A record that could not be read completely is a failure, not an empty record.
        if (!row.complete) {
            incomplete_ = true;
            return;
        }
        if (row.detail == ListDetail::DescriptionAndPrice) {
            scan_.components.append(ComponentRow{row.code.toString(), row.description.toString(),
                                                 row.lastPurchasePrice, unitDecimals_});
        }
        if (!listed_)
            return;
        if (!copy_.isCopy) {
            lastSequence_.append(0);
            scan_.templates.append(
                TemplateEntry{row.code.toString(), row.description.toString(), firstTag_});
            return;
        }
        raise(row.code.left(copy_.templateLength), copy_.copyNumber);
    }

    // The reader saw a record it could not take whole; the pass stops there.
    bool incomplete() const { return incomplete_; }

    // Tags are written once at the end rather than at every copy.
    void writeTags() {
        for (int i = 0; i < lastSequence_.size(); ++i) {
            if (lastSequence_.at(i) > 0)
                scan_.templates[i].tag = SequenceText(lastSequence_.at(i), digits_);
        }
    }

private:
    // A copy raises the last sequence number of its template, if that was listed before it.
    void raise(QStringView templatePart, double copyNumber) {
        // Copies follow their template in code order, so the template just listed or the last
        // one found is nearly always the one; the index is only filled up to date for the rest.
        const int newest = static_cast<int>(scan_.templates.size()) - 1;
        if (lastFound_ != newest && newest >= 0 &&
            templatePart == QStringView(scan_.templates.at(newest).code)) {
            lastFound_ = newest;
        } else if (lastFound_ < 0 ||
                   templatePart != QStringView(scan_.templates.at(lastFound_).code)) {
            for (; indexed_ < scan_.templates.size(); ++indexed_)
                templateIndex_.insert(scan_.templates.at(indexed_).code, indexed_);
            const auto found = templateIndex_.constFind(templatePart.toString());
            if (found == templateIndex_.constEnd())
                return;
            lastFound_ = found.value();
        }
        if (copyNumber > lastSequence_.at(lastFound_))
            lastSequence_[lastFound_] = copyNumber;
    }

    CatalogueScan& scan_;
    const TemplatePrefixMatcher prefix_;
    const QString delimiter_;
    const QString componentPrefix_;
    const int digits_;
    const int unitDecimals_;
    const std::function<void(int)>& progress_;
    const QString firstTag_; // every fresh entry carries the same tag text; one shared copy

    bool listed_ = false; // of the record between detail() and take()
    CopyCode copy_;
    bool incomplete_ = false;

    QHash<QString, int> templateIndex_; // template code -> index in scan.templates
    int indexed_ = 0;
    QVector<double> lastSequence_; // the highest copy number seen per template
    int lastFound_ = -1;
};

} // namespace

CatalogueScan ScanCatalogue(StockDataComponent& store, const DuplicationOptions& options,
                            int unitDecimals, const std::function<void(int)>& progress) {
    CatalogueScan scan;
    CatalogueReader reader(scan, options, unitDecimals, progress);
    // What was taken before a failure or an exception still counts.
    try {
        store.StartStockScan(QString(), QString());
        constexpr int kBatch = 512;
        while (store.ReadStockList(reader, kBatch) && !reader.incomplete()) {
        }
        scan.error = store.LastError();
    } catch (const std::exception& e) {
        scan.error = QString::fromLocal8Bit(e.what());
        if (scan.error.isEmpty())
            scan.error = QStringLiteral("The company store failed while reading the stock list");
    } catch (...) {
        scan.error = QStringLiteral("The company store failed while reading the stock list");
    }
    reader.writeTags();
    return scan;
}

} // namespace replikat
