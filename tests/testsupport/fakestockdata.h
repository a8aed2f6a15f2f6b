#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace replikat::test {

// An in-memory company for tests: stock records by code (scanned in ascending code order),
// setup fields, a log of every call with its arguments, and faults on a chosen call.
//
// It keeps the interface's error contract: every operation clears LastError() on entry, a
// failing one sets it. FindStock of an unknown code answers False with LastError()
// "Stock record <code> not found" and LastErrorKind() NotFound. A field missing from a record reads
// as "" (as "0" for the numeric fields: quantities, prices, discount levels), like an empty slot of
// the store.
class FakeStockData : public StockDataComponent {
public:
    using Record = QHash<QString, QString>;

    struct Call {
        QString op;
        QStringList args;
        // "PutStockField(MEMO, text)"
        QString text() const;
    };

    // What a chosen call does instead of its work: answer False (or "") with `error` as
    // LastError, or throw std::runtime_error(error).
    struct Fault {
        QString op;       // operation name, e.g. "PutStockField"
        int nth = 1;      // the n-th matching call fails (counted from 1)
        QString argument; // when not empty, only calls whose first argument equals it count
        QString error;
        StoreErrorKind kind = StoreErrorKind::Other;
        bool raise = false;
        bool repeat = false; // fail every matching call from the n-th on
        int seen = 0;
    };

    FakeStockData();

    // Test set-up; none of these is logged.
    void addRecord(const QString& code, const Record& fields = {});
    void setField(const QString& code, const QString& name, const QString& value);
    QString field(const QString& code, const QString& name) const;
    bool hasRecord(const QString& code) const { return m_records.contains(code); }
    int recordCount() const { return static_cast<int>(m_records.size()); }
    const Record& record(const QString& code) const;
    void setSetupField(const QString& name, const QString& value) { m_setup.insert(name, value); }
    // StockCount answers this text instead of the real count (e.g. "abc").
    void setStockCountText(const QString& text) { m_stockCountText = text; }
    // Scan in this order instead of ascending code order (codes not in the company are
    // skipped); an empty list restores the ascending order.
    void setScanOrder(const QStringList& codes) { m_scanOrder = codes; }
    void setConnected(bool connected) { m_connected = connected; }
    bool connected() const { return m_connected; }

    void failCall(const QString& op, int nth, const QString& error,
                  const QString& argument = QString(), StoreErrorKind kind = StoreErrorKind::Other);
    void throwOnCall(const QString& op, int nth, const QString& what,
                     const QString& argument = QString());
    void addFault(const Fault& fault) { m_faults.append(fault); }
    // Runs at the start of every call with its name (to slow a pass down, or to look at the
    // window in the middle of one).
    std::function<void(const QString& op)> onCall;
    void clearFaults() { m_faults.clear(); }

    const QVector<Call>& calls() const { return m_calls; }
    QVector<Call> callsOf(const QString& op) const;
    // The log as "Op(arg, arg)" lines, optionally only some operations.
    QStringList callLog(const QStringList& ops = {}) const;
    // "NAME=value" for every PutStockField, in order.
    QStringList writes() const;
    int countOf(const QString& op) const;
    void clearCalls() { m_calls.clear(); }
    // The code of the current record ("" when none).
    QString currentCode() const { return m_current; }

    // StockDataComponent
    QString LastError() const override { return m_lastError; }
    // A check's refusal unless a fault or a look-up said otherwise.
    StoreErrorKind LastErrorKind() const override {
        return m_lastError.isEmpty() ? StoreErrorKind::None : m_lastKind;
    }
    QString StockCount() override;
    bool Connect(const QString& dataPath, const QString& userName,
                 const QString& password) override;
    bool Disconnect() override;
    bool StartStockScan(const QString& fromCode, const QString& toCode) override;
    bool NextStock() override;
    bool FindStock(const QString& code) override;
    QString GetStockField(const QString& name) override;
    bool AddStock(const QString& code, const QString& description) override;
    bool PutStockField(const QString& name, const QString& value) override;
    QString GetSetupField(const QString& name) override;
    // A group keeps a copy of the records and puts it back when the group is abandoned.
    bool BeginWrites() override;
    bool CommitWrites() override;
    void AbandonWrites() override;
    bool groupOpen() const { return m_groupOpen; }
    // The log keeps its rows in memory; a group that is abandoned drops the rows it added.
    // Rows are stamped with the clock (the current UTC second unless set) and the user of the
    // last Connect.
    bool AddCopyLog(const CopyLogEntry& entry) override;
    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override;
    const QVector<CopyLogEntry>& copyLog() const { return m_copyLog; }
    void setClock(const QDateTime& now) { m_clock = now; }
    void setUser(const QString& user) { m_user = user; }

    static QString missingFieldValue(const QString& name);

private:
    // Logs the call, clears LastError and applies a fault; true when the call must fail.
    bool enter(const QString& op, const QStringList& args);
    bool needSession();

    QMap<QString, Record> m_records;
    QHash<QString, QString> m_setup;
    QString m_stockCountText;
    bool m_connected = true;
    QString m_lastError;
    StoreErrorKind m_lastKind = StoreErrorKind::Refused;
    QString m_current;
    QStringList m_scanOrder;
    QStringList m_scanCodes;
    int m_scanPos = -1;
    bool m_scanning = false;
    QVector<Call> m_calls;
    QVector<Fault> m_faults;
    bool m_groupOpen = false;
    QMap<QString, Record> m_beforeGroup;
    QVector<CopyLogEntry> m_copyLog;
    qsizetype m_copyLogBeforeGroup = 0;
    QDateTime m_clock;
    QString m_user;
};

} // namespace replikat::test
