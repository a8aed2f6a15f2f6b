// Template-code rules with arbitrary options: the input's first five lines are the five
// duplication options, the rest are stock codes read in that order by the catalogue scan.
#include "catalogue/stockscan.h"
#include "core/templatecodes.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// Just enough of a company to feed the scan a list of codes.
class CodeListStore : public replikat::StockDataComponent {
public:
    explicit CodeListStore(QStringList codes) : codes_(std::move(codes)) {}
    QString LastError() const override { return {}; }
    StoreErrorKind LastErrorKind() const override { return StoreErrorKind::None; }
    QString StockCount() override { return QString::number(codes_.size()); }
    bool Connect(const QString&, const QString&, const QString&) override { return true; }
    bool Disconnect() override { return true; }
    bool StartStockScan(const QString&, const QString&) override {
        pos_ = -1;
        return true;
    }
    bool NextStock() override { return ++pos_ < codes_.size(); }
    bool FindStock(const QString&) override { return false; }
    QString GetStockField(const QString& name) override {
        if (pos_ < 0 || pos_ >= codes_.size())
            return {};
        if (name == QLatin1String("STOCK_CODE"))
            return codes_.at(pos_);
        if (name == QLatin1String("LAST_PURCHASE_PRICE"))
            return codes_.at(pos_);
        return QStringLiteral("d");
    }
    bool AddStock(const QString&, const QString&) override { return false; }
    bool PutStockField(const QString&, const QString&) override { return false; }
    QString GetSetupField(const QString&) override { return {}; }
    bool BeginWrites() override { return false; }
    bool CommitWrites() override { return false; }
    void AbandonWrites() override {}
    bool AddCopyLog(const replikat::CopyLogEntry&) override { return false; }
    bool ReadCopyLog(const QDateTime&, QVector<replikat::CopyLogEntry>* entries) override {
        entries->clear();
        return true;
    }

private:
    QStringList codes_;
    qsizetype pos_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000)
        return 0;
    QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
            .split(QLatin1Char('\n'));
    replikat::DuplicationOptions options;
    for (int i = 1; i <= 5 && !lines.isEmpty(); ++i)
        options.setItem(i, lines.takeFirst());

    CodeListStore store(lines);
    const auto scan = replikat::ScanCatalogue(store, options, 2);
    if (scan.recordsRead != lines.size())
        std::abort();
    for (const auto& t : scan.templates) {
        if (!replikat::IsTemplateCode(t.code, options))
            std::abort();
        for (QChar c : t.tag) {
            if (!replikat::IsDigitChar(c))
                std::abort();
        }
        const QString proposed = replikat::ProposedCode(t.code, options, t.tag);
        if (!proposed.startsWith(t.code + options.suffixDelimiter))
            std::abort();
    }
    for (const QString& code : lines) {
        (void)replikat::DetectCopy(code, options.suffixDelimiter);
        (void)replikat::DelimitedItem(code, 2, QStringLiteral(","));
    }
    return 0;
}
