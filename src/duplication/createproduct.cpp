/*
 * Creates a duplicate of a stock product in the store. WriteDuplicate first reads the source's 25
 * copied fields and its discount levels, and picks the bill-of-materials lines that qualify. It
 * then makes every write, including the copy-log row, in one write group that is either committed
 * or abandoned. Sequence turns any failed field read or write into a thrown Stop whose text names
 * the field and the code. The single catch turns that Stop into the outcome's error. All reads
 * finish before BeginWrites, so a failed read never leaves a group to abandon.
 */
#include "createproduct.h"

#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"

#include <algorithm>
#include <array>
#include <exception>

namespace replikat {
namespace {

// Upper bound for request.maxSlots: 80 becomes 50, and a negative value becomes 0.
constexpr int kMaxSlots = 50;
constexpr int kCopiedFieldCount = 25;
constexpr int kDiscountTables = 5;
constexpr int kDiscountLevels = 10;

// These fields are read from the source and written to the copy in this index order.
// ASSEMBLY_LEVEL is written again later, after the components, so that later value is the one
// kept.
const char* const kCopiedStockFields[kCopiedFieldCount] = {
    "ASSEMBLY_LEVEL",
    "COMMODITY_CODE",
    "CUSTOM_1",
    "CUSTOM_2",
    "CUSTOM_3",
    "DEPT_NUMBER",
    "IGNORE_STK_LVL_FLAG",
    "INTRASTAT_COMMODITY_CODE",
    "ITEM_TYPE",
    "LOCATION",
    "NOMINAL_CODE",
    "PURCHASE_NOMINAL_CODE",
    "PURCHASE_REF",
    "QTY_REORDER",
    "QTY_REORDER_LEVEL",
    "STOCK_CAT",
    "SUPPLIER_PART_NUMBER",
    "TAX_CODE",
    "UNIT_OF_SALE",
    "UNIT_WEIGHT",
    "WEB_DESCRIPTION",
    "WEB_IMAGE",
    "WEB_LONGDESCRIPTION",
    "WEB_PUBLISH",
    "WEB_SPECIAL_OFFER",
};

// Builds a discount field name. For example, table 0, level 3 and "QTY" give "DISC_ALEVEL_3_QTY",
// and table 4 gives the letter 'E'.
QString discountField(int table, int level, const char* what) {
    return QStringLiteral("DISC_") + QChar(u'A' + table) + QStringLiteral("LEVEL_") +
           QString::number(level) + QLatin1Char('_') + QLatin1String(what);
}

// A failed store call ends the sequence; thrown so the steps below read in their order.
struct Stop {
    QString error;
};

class Sequence {
public:
    Sequence(StockDataComponent& store, const DuplicateRequest& request)
        : m_store(store), m_request(request) {}

    // A non-empty LastError after the read counts as a failure, whatever value came back.
    QString read(const QString& name) {
        QString value = m_store.GetStockField(name);
        const QString failure = m_store.LastError();
        if (!failure.isEmpty()) {
            throw Stop{QStringLiteral("Could not read ") + name + QStringLiteral(" of ") +
                       m_request.sourceCode + QStringLiteral(": ") + failure};
        }
        return value;
    }

    // Only a false return counts as a failure here. LastError supplies the text, with a fallback
    // when it is empty.
    void write(const QString& name, const QString& value) {
        if (!m_store.PutStockField(name, value)) {
            QString failure = m_store.LastError();
            if (failure.isEmpty())
                failure = QStringLiteral("the store refused the value");
            throw Stop{QStringLiteral("Could not write ") + name + QStringLiteral(" of ") +
                       m_request.newCode + QStringLiteral(": ") + failure};
        }
    }

private:
    StockDataComponent& m_store;
    const DuplicateRequest& m_request;
};

// Prefers the store's own error text and uses the fallback only when that text is empty.
QString failureText(StockDataComponent& store, const QString& fallback) {
    const QString failure = store.LastError();
    return failure.isEmpty() ? fallback : failure;
}

// Appends the note that nothing was saved. "Busy." becomes "Busy. Nothing was saved.", "Busy" gets
// ". " added first, and blank text gives the note alone.
QString NothingSaved(const QString& reason) {
    const QString text = reason.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Nothing was saved.");
    return text + (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
           QStringLiteral("Nothing was saved.");
}

} // namespace

// Any index outside 0..24 gives an empty QString.
QString GetCopyFieldName(int index) {
    if (index < 0 || index >= kCopiedFieldCount)
        return QString();
    return QLatin1String(kCopiedStockFields[index]);
}

DuplicateOutcome WriteDuplicate(StockDataComponent& store, const DuplicateRequest& request,
                                const std::function<void(const QString&)>& onTotalMismatch) {
    DuplicateOutcome outcome;
    const int maxSlots = request.maxSlots < 0 ? 0 : std::min(request.maxSlots, kMaxSlots);
    Sequence sequence(store, request);
    // groupBegun means a group was attempted, so the error gets the nothing-saved note. groupOpen
    // means the group must still be abandoned.
    bool groupBegun = false;
    bool groupOpen = false;
    try {
        // This returns before any group is attempted, so the error gets no nothing-saved note.
        if (!store.FindStock(request.sourceCode)) {
            outcome.error = failureText(store, QStringLiteral("Product ") + request.sourceCode +
                                                   QStringLiteral(" not found"));
            return outcome;
        }

        // Every read finishes before the write group starts.
        std::array<QString, kCopiedFieldCount> copied;
        for (int i = 0; i < kCopiedFieldCount; ++i)
            copied[static_cast<size_t>(i)] = sequence.read(GetCopyFieldName(i));

        // Each table is kept up to, not including, its first level with a zero quantity.
        struct Level {
            QString qtyField, qty, rateField, rate;
        };
        QVector<Level> discounts;
        discounts.reserve(kDiscountTables * kDiscountLevels);
        for (int t = 0; t < kDiscountTables; ++t) {
            for (int k = 1; k <= kDiscountLevels; ++k) {
                Level level{discountField(t, k, "QTY"), {}, discountField(t, k, "RATE"), {}};
                level.qty = sequence.read(level.qtyField);
                level.rate = sequence.read(level.rateField);
                // Level 3 is still read when its quantity is 0, but it is not kept, and levels
                // 4..10 of that table are never read.
                if (LeadingNumber(level.qty) == 0)
                    break;
                discounts.append(std::move(level));
            }
        }

        // Qualifying lines go to slots 1..n without gaps; lines beyond the last slot are
        // neither written nor totalled.
        struct Component {
            QString code, qty;
        };
        QVector<Component> components;
        double total = 0;
        // Only lines tagged "Y" whose quantity is above 0 are kept. NaN fails the test too. With
        // maxSlots 2 and three such lines, the third is neither written nor added to the total.
        for (const DuplicateLine& line : request.lines) {
            const double qty = LeadingNumber(line.qty);
            if (line.tag != QLatin1String("Y") || !(qty > 0))
                continue;
            if (components.size() >= maxSlots)
                break;
            components.append({line.code, GeneralNumber(qty)});
            total = AddToSavedTotal(total, qty, LeadingNumber(line.cost), request.unitDecimals);
        }
        outcome.total = total;

        // An exact comparison of the typed cost price with the total. The callback runs only when
        // one was given.
        if (LeadingNumber(request.costPriceText) != total && onTotalMismatch) {
            onTotalMismatch(QStringLiteral("Debug Message Tot=") + GeneralNumber(total) +
                            QStringLiteral(" txtBox(2)=") + request.costPriceText);
        }

        // This is set before BeginWrites, so a refused start still gets the nothing-saved note.
        groupBegun = true;
        if (!store.BeginWrites()) {
            throw Stop{QStringLiteral("Could not start saving ") + request.newCode +
                       QStringLiteral(": ") +
                       failureText(store, QStringLiteral("the store is busy"))};
        }
        groupOpen = true;

        if (!store.AddStock(request.newCode, request.description))
            throw Stop{failureText(store, QStringLiteral("Could not create ") + request.newCode)};

        for (int i = 0; i < kCopiedFieldCount; ++i)
            sequence.write(GetCopyFieldName(i), copied[static_cast<size_t>(i)]);
        for (const Level& level : discounts) {
            sequence.write(level.qtyField, level.qty);
            sequence.write(level.rateField, level.rate);
        }
        // Slots count from 1: components[0] goes to COMPONENT_CODE_1 and COMPONENT_QTY_1.
        for (int n = 0; n < components.size(); ++n) {
            const QString slot = QString::number(n + 1);
            sequence.write(QStringLiteral("COMPONENT_CODE_") + slot, components.at(n).code);
            sequence.write(QStringLiteral("COMPONENT_QTY_") + slot, components.at(n).qty);
        }

        const QString totalText = GeneralNumber(total);
        // This replaces the copied ASSEMBLY_LEVEL: "0" when no line qualified, "1" otherwise.
        sequence.write(QStringLiteral("ASSEMBLY_LEVEL"),
                       components.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        // Both cost prices take the component total.
        sequence.write(QStringLiteral("AVERAGE_COST_PRICE"), totalText);
        sequence.write(QStringLiteral("LAST_PURCHASE_PRICE"), totalText);
        sequence.write(QStringLiteral("SALES_PRICE"),
                       GeneralNumber(LeadingNumber(request.salesPriceText)));
        sequence.write(QStringLiteral("MEMO"), TrimSpaces(request.memo));

        // The log row is one of the group's writes: a copy and its row are kept together or
        // not at all.
        CopyLogEntry logRow;
        logRow.templateCode = request.sourceCode;
        logRow.newCode = request.newCode;
        logRow.cost = total;
        logRow.salesPrice = LeadingNumber(request.salesPriceText);
        logRow.bomLines = static_cast<int>(components.size());
        if (!store.AddCopyLog(logRow)) {
            throw Stop{QStringLiteral("Could not record the copy ") + request.newCode +
                       QStringLiteral(": ") +
                       failureText(store, QStringLiteral("the store refused the log row"))};
        }

        // A commit that answers False keeps nothing of the group.
        const bool committed = store.CommitWrites();
        // A commit that answers false has already ended the group, so AbandonWrites is not called
        // after it.
        groupOpen = false;
        if (!committed) {
            throw Stop{QStringLiteral("Could not save ") + request.newCode + QStringLiteral(": ") +
                       failureText(store, QStringLiteral("the store refused the commit"))};
        }
        outcome.componentsWritten = static_cast<int>(components.size());
        outcome.committed = true;
    } catch (const Stop& stop) {
        outcome.error = stop.error;
    } catch (const std::exception& e) {
        outcome.error = QStringLiteral("The company store failed while saving ") + request.newCode +
                        QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome.error = QStringLiteral("The company store failed while saving ") + request.newCode;
    }
    // This runs on every failure after BeginWrites succeeded. Errors from AbandonWrites are
    // dropped so the first error is the one reported.
    if (groupOpen) {
        try {
            store.AbandonWrites();
        } catch (...) {
            // The store keeps none of an unfinished group when its session ends either.
        }
    }
    // Only failures at or after the write group's start get the note. Failures in the earlier
    // reads keep their own text.
    if (!outcome.committed && groupBegun)
        outcome.error = NothingSaved(outcome.error);
    return outcome;
}

// For example, "ABC-0007" with source "ABC" and delimiter "-" gives mid(4), which is "0007". A new
// code no longer than that skip gives an empty string.
QString SequenceAfterSave(const QString& newCode, const QString& sourceCode,
                          const QString& delimiter) {
    return newCode.mid(sourceCode.size() + delimiter.size());
}

} // namespace replikat
