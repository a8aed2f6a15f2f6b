#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace replikat {

// Every read and write of company data goes through this interface. Values travel as text;
// numbers in the general number format ("12.5", "0"). Results are Booleans with the reason in
// LastError().
//
// Error contract: every operation clears LastError() on entry and a failing operation leaves
// it non-empty. So a NextStock() that answers False with an empty LastError() is the end of
// the scan, and one with a LastError() is a failure; a GetStockField() that could not be
// answered returns "" and leaves LastError() set.
//
// Call orders the windows use: Connect once per session; list pass StockCount,
// StartStockScan, then NextStock with GetStockField until False; product view FindStock on
// the product, on each component, then on the product again; duplication FindStock, reads,
// AddStock, writes. Each PutStockField is durable when it returns.
class StockDataComponent {
public:
    virtual ~StockDataComponent() = default;

    virtual QString LastError() const = 0;
    // Number of stock records as a whole-number text ("0" when there is no session).
    virtual QString StockCount() = 0;
    virtual bool Connect(const QString& dataPath, const QString& userName,
                         const QString& password) = 0;
    virtual bool Disconnect() = 0;
    // Records come in ascending stock-code order, a template before its numbered copies.
    virtual bool StartStockScan(const QString& fromCode, const QString& toCode) = 0;
    virtual bool NextStock() = 0;
    virtual bool FindStock(const QString& code) = 0;
    virtual QString GetStockField(const QString& name) = 0;
    // Creates the record (never overwrites) and makes it current for the writes that follow.
    virtual bool AddStock(const QString& code, const QString& description) = 0;
    virtual bool PutStockField(const QString& name, const QString& value) = 0;
    virtual QString GetSetupField(const QString& name) = 0;
};

using StockDataFactory = std::function<std::unique_ptr<StockDataComponent>()>;

} // namespace replikat
