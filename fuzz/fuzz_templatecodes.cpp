// Template-code rules with arbitrary options: the input's first five lines are the five
// duplication options, the rest are stock codes read in that order by the catalogue scan. The
// list and every template's tag are checked against a brute-force count over the input.
#include "catalogue/stockscan.h"
#include "core/templatecodes.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Just enough of a company to feed the scan a list of codes.
class CodeListStore : public replikat::StockDataComponent {
public:
    explicit CodeListStore(QStringList codes) : codes_(std::move(codes)) {}
    QString LastError() const override { return {}; }
    replikat::StoreErrorKind LastErrorKind() const override {
        return replikat::StoreErrorKind::None;
    }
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

// The rules again, written plainly from their description and nothing shared with the scan:
// which codes are listed, and for each listed template the highest copy number read after it.
bool listedPlainly(const QString& code, const QString& prefixOption) {
    if (prefixOption.isEmpty())
        return true;
    if (!prefixOption.contains(QLatin1Char(',')))
        return code.startsWith(prefixOption);
    for (const QString& item : prefixOption.split(QLatin1Char(','))) {
        qsizetype from = 0;
        qsizetype to = item.size();
        while (from < to && item.at(from) == QLatin1Char(' '))
            ++from;
        while (to > from && item.at(to - 1) == QLatin1Char(' '))
            --to;
        const QString prefix = item.mid(from, to - from);
        if (prefix.isEmpty())
            return false;
        if (code.startsWith(prefix))
            return true;
    }
    return false;
}

// The template part and copy number (digits without leading zeros) of a copy; false when the
// code is none.
bool copyPlainly(const QString& code, const QString& delimiter, QString* templatePart,
                 QString* digits) {
    if (delimiter.isEmpty())
        return false;
    // Position by position from the end (QString::lastIndexOf does not find a lone NUL).
    qsizetype at = code.size() - delimiter.size();
    while (at >= 0 && QStringView(code).mid(at, delimiter.size()) != delimiter)
        --at;
    if (at < 1 || at + delimiter.size() >= code.size())
        return false;
    const QString after = code.mid(at + delimiter.size());
    for (const QChar c : after) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *templatePart = code.left(at);
    qsizetype first = 0;
    while (first < after.size() - 1 && after.at(first) == QLatin1Char('0'))
        ++first;
    *digits = after.mid(first);
    return true;
}

// Whole numbers as digit strings without leading zeros, compared exactly.
bool greaterNumber(const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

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

    // The brute-force count: every template listed in order, and its tag the highest copy
    // number among the copies of it read after it. A code listed twice (no company holds two
    // records of one code) leaves its tag unchecked.
    QStringList listed;
    for (const QString& code : lines) {
        QString part;
        QString digits;
        if (listedPlainly(code, options.templatePrefix) &&
            !copyPlainly(code, options.suffixDelimiter, &part, &digits))
            listed << code;
    }
    if (listed.size() != scan.templates.size())
        std::abort();
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (scan.templates.at(i).code != listed.at(i))
            std::abort();
    }
    struct Copy {
        bool is = false;
        QString part;
        QString digits;
    };
    std::vector<Copy> copies(static_cast<size_t>(lines.size()));
    for (qsizetype at = 0; at < lines.size(); ++at) {
        Copy& c = copies[static_cast<size_t>(at)];
        c.is = listedPlainly(lines.at(at), options.templatePrefix) &&
               copyPlainly(lines.at(at), options.suffixDelimiter, &c.part, &c.digits);
    }
    // Every template against every later line; a long input is left to the checks above.
    if (listed.size() * lines.size() > 4000000)
        return 0;
    const int width = options.suffixDigits();
    for (qsizetype at = 0, t = 0; at < lines.size(); ++at) {
        const QString& code = lines.at(at);
        if (t >= listed.size() || code != listed.at(t))
            continue;
        const QString tag = scan.templates.at(t++).tag;
        if (listed.count(code) > 1)
            continue;
        QString highest = QStringLiteral("0");
        for (qsizetype later = at + 1; later < lines.size(); ++later) {
            const Copy& c = copies[static_cast<size_t>(later)];
            if (c.is && c.part == code && greaterNumber(c.digits, highest))
                highest = c.digits;
        }
        // Beyond 15 digits a copy number is no longer exact in the tag's arithmetic.
        if (highest.size() > 15)
            continue;
        if (tag != highest.rightJustified(width, QLatin1Char('0')))
            std::abort();
    }

    return 0;
}
