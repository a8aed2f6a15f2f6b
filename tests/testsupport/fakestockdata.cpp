#include "fakestockdata.h"

#include <stdexcept>

namespace replikat::test {

QString FakeStockData::Call::text() const {
    return op + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

FakeStockData::FakeStockData() {
    m_setup.insert(QStringLiteral("STOCK_QTYDP"), QStringLiteral("2"));
    m_setup.insert(QStringLiteral("STOCK_UNITDP"), QStringLiteral("2"));
}

void FakeStockData::addRecord(const QString& code, const Record& fields) {
    Record r = fields;
    r.insert(QStringLiteral("STOCK_CODE"), code);
    m_records.insert(code, r);
}

void FakeStockData::setField(const QString& code, const QString& name, const QString& value) {
    m_records[code].insert(name, value);
}

QString FakeStockData::field(const QString& code, const QString& name) const {
    const auto it = m_records.constFind(code);
    if (it == m_records.constEnd())
        return QString();
    const auto f = it->constFind(name);
    return f == it->constEnd() ? missingFieldValue(name) : f.value();
}

const FakeStockData::Record& FakeStockData::record(const QString& code) const {
    static const Record none;
    const auto it = m_records.constFind(code);
    return it == m_records.constEnd() ? none : it.value();
}

QString FakeStockData::missingFieldValue(const QString& name) {
    if (name.startsWith(QLatin1String("COMPONENT_QTY_")) ||
        name.startsWith(QLatin1String("DISC_")) || name.endsWith(QLatin1String("_PRICE")) ||
        name.startsWith(QLatin1String("QTY_")) || name == QLatin1String("ASSEMBLY_LEVEL") ||
        name == QLatin1String("UNIT_WEIGHT"))
        return QStringLiteral("0");
    return QString();
}

void FakeStockData::failCall(const QString& op, int nth, const QString& error,
                             const QString& argument, StoreErrorKind kind) {
    Fault f;
    f.op = op;
    f.nth = nth;
    f.error = error;
    f.argument = argument;
    f.kind = kind;
    m_faults.append(f);
}

void FakeStockData::throwOnCall(const QString& op, int nth, const QString& what,
                                const QString& argument) {
    Fault f;
    f.op = op;
    f.nth = nth;
    f.error = what;
    f.argument = argument;
    f.raise = true;
    m_faults.append(f);
}

QVector<FakeStockData::Call> FakeStockData::callsOf(const QString& op) const {
    QVector<Call> out;
    for (const Call& c : m_calls) {
        if (c.op == op)
            out.append(c);
    }
    return out;
}

QStringList FakeStockData::callLog(const QStringList& ops) const {
    QStringList out;
    for (const Call& c : m_calls) {
        if (ops.isEmpty() || ops.contains(c.op))
            out << c.text();
    }
    return out;
}

QStringList FakeStockData::writes() const {
    QStringList out;
    for (const Call& c : m_calls) {
        if (c.op == QLatin1String("PutStockField"))
            out << c.args.value(0) + QLatin1Char('=') + c.args.value(1);
    }
    return out;
}

int FakeStockData::countOf(const QString& op) const {
    int n = 0;
    for (const Call& c : m_calls)
        n += c.op == op ? 1 : 0;
    return n;
}

bool FakeStockData::enter(const QString& op, const QStringList& args) {
    if (onCall)
        onCall(op);
    m_calls.append(Call{op, args});
    m_lastError.clear();
    m_lastKind = StoreErrorKind::Refused;
    for (Fault& f : m_faults) {
        if (f.op != op || (!f.argument.isEmpty() && args.value(0) != f.argument))
            continue;
        ++f.seen;
        if (f.seen == f.nth || (f.repeat && f.seen > f.nth)) {
            if (f.raise)
                throw std::runtime_error(f.error.toStdString());
            m_lastError = f.error;
            m_lastKind = f.kind;
            return true;
        }
    }
    return false;
}

bool FakeStockData::needSession() {
    if (m_connected)
        return true;
    m_lastError = QStringLiteral("No company is open");
    return false;
}

QString FakeStockData::StockCount() {
    if (enter(QStringLiteral("StockCount"), {}))
        return QString();
    if (!m_connected)
        return QStringLiteral("0");
    if (!m_stockCountText.isNull())
        return m_stockCountText;
    return QString::number(m_records.size());
}

bool FakeStockData::Connect(const QString& dataPath, const QString& userName,
                            const QString& password) {
    // The password is never logged, not even by a fake.
    if (enter(QStringLiteral("Connect"),
              {dataPath, userName, password.isEmpty() ? QString() : QStringLiteral("***")}))
        return false;
    m_connected = true;
    m_user = userName;
    return true;
}

bool FakeStockData::Disconnect() {
    if (enter(QStringLiteral("Disconnect"), {}))
        return false;
    m_connected = false;
    m_current.clear();
    m_scanning = false;
    return true;
}

bool FakeStockData::StartStockScan(const QString& fromCode, const QString& toCode) {
    if (enter(QStringLiteral("StartStockScan"), {fromCode, toCode}) || !needSession())
        return false;
    m_scanCodes.clear();
    if (m_scanOrder.isEmpty()) {
        m_scanCodes = m_records.keys();
    } else {
        for (const QString& code : m_scanOrder) {
            if (m_records.contains(code))
                m_scanCodes << code;
        }
    }
    m_scanPos = -1;
    m_scanning = true;
    m_current.clear();
    return true;
}

bool FakeStockData::NextStock() {
    if (enter(QStringLiteral("NextStock"), {}) || !needSession())
        return false;
    if (!m_scanning)
        return false;
    ++m_scanPos;
    if (m_scanPos >= m_scanCodes.size()) {
        m_scanning = false;
        m_current.clear();
        return false;
    }
    m_current = m_scanCodes.at(m_scanPos);
    return true;
}

bool FakeStockData::FindStock(const QString& code) {
    if (enter(QStringLiteral("FindStock"), {code}) || !needSession())
        return false;
    if (!m_records.contains(code)) {
        m_current.clear();
        m_lastError = QStringLiteral("Stock record ") + code + QStringLiteral(" not found");
        m_lastKind = StoreErrorKind::NotFound;
        return false;
    }
    m_current = code;
    return true;
}

QString FakeStockData::GetStockField(const QString& name) {
    if (enter(QStringLiteral("GetStockField"), {name}) || !needSession())
        return QString();
    if (m_current.isEmpty() || !m_records.contains(m_current)) {
        m_lastError = QStringLiteral("No current stock record");
        return QString();
    }
    return field(m_current, name);
}

bool FakeStockData::AddStock(const QString& code, const QString& description) {
    if (enter(QStringLiteral("AddStock"), {code, description}) || !needSession())
        return false;
    if (code.isEmpty()) {
        m_lastError = QStringLiteral("A stock code is required");
        return false;
    }
    if (m_records.contains(code)) {
        m_lastError = QStringLiteral("Stock code ") + code + QStringLiteral(" already exists");
        return false;
    }
    addRecord(code, {{QStringLiteral("DESCRIPTION"), description}});
    m_current = code;
    return true;
}

bool FakeStockData::PutStockField(const QString& name, const QString& value) {
    if (enter(QStringLiteral("PutStockField"), {name, value}) || !needSession())
        return false;
    if (m_current.isEmpty() || !m_records.contains(m_current)) {
        m_lastError = QStringLiteral("No current stock record");
        return false;
    }
    m_records[m_current].insert(name, value);
    return true;
}

QString FakeStockData::GetSetupField(const QString& name) {
    if (enter(QStringLiteral("GetSetupField"), {name}) || !needSession())
        return QString();
    return m_setup.value(name);
}

bool FakeStockData::BeginWrites() {
    if (enter(QStringLiteral("BeginWrites"), {}) || !needSession())
        return false;
    if (m_groupOpen) {
        m_lastError = QStringLiteral("A group of writes is already open");
        return false;
    }
    m_groupOpen = true;
    m_beforeGroup = m_records;
    m_copyLogBeforeGroup = m_copyLog.size();
    return true;
}

bool FakeStockData::CommitWrites() {
    const bool fail = enter(QStringLiteral("CommitWrites"), {});
    if (!m_groupOpen) {
        m_lastError = QStringLiteral("No group of writes is open");
        return false;
    }
    if (fail || !needSession()) {
        AbandonWrites();
        m_calls.removeLast(); // the abandon above is part of this call, not one of its own
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("The group of writes could not be saved");
        return false;
    }
    m_groupOpen = false;
    m_beforeGroup.clear();
    return true;
}

void FakeStockData::AbandonWrites() {
    const QString error = m_lastError;
    const StoreErrorKind kind = m_lastKind;
    enter(QStringLiteral("AbandonWrites"), {});
    m_lastError = error; // the reason for abandoning stays readable
    m_lastKind = kind;
    if (!m_groupOpen)
        return;
    m_records = m_beforeGroup;
    m_beforeGroup.clear();
    m_copyLog.resize(m_copyLogBeforeGroup);
    m_groupOpen = false;
    m_current.clear();
}

bool FakeStockData::AddCopyLog(const CopyLogEntry& entry) {
    if (enter(QStringLiteral("AddCopyLog"), {entry.templateCode, entry.newCode}) || !needSession())
        return false;
    CopyLogEntry row = entry;
    row.when = m_clock.isValid() ? m_clock : QDateTime::currentDateTimeUtc();
    row.when = row.when.addMSecs(-row.when.time().msec());
    row.user = m_user;
    m_copyLog.append(row);
    return true;
}

bool FakeStockData::ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) {
    entries->clear();
    if (enter(QStringLiteral("ReadCopyLog"),
              {since.isNull() ? QString() : since.toString(Qt::ISODate)}) ||
        !needSession())
        return false;
    for (const CopyLogEntry& e : m_copyLog) {
        if (since.isNull() || e.when >= since)
            entries->append(e);
    }
    return true;
}

} // namespace replikat::test
