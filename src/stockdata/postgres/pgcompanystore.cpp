#include "pgcompanystore.h"

#include "pgdb.h"
#include "pgschema.h"

#include "stockdata/companyschema.h"
#include "stockdata/credentials.h"
#include "stockdata/fieldcatalogue.h"
#include "stockdata/storecursor.h"

#include "core/numbertext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <memory>
#include <vector>

namespace replikat {
namespace {

using pg::Params;
using pg::Result;

// Rows fetched per step of a scan: one round trip to the server each, and no cursor or
// snapshot kept open between NextStock calls.
constexpr int kScanBatch = 1000;

// The advisory lock key of one user of a company. Advisory locks belong to the database, so
// the company is implied; the user key goes through a hash so any name gives a fixed number.
long long holdKey(const QString& userKey) {
    const QByteArray input = QByteArray("replikat-user:") + userKey.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
    return static_cast<long long>(qFromBigEndian<quint64>(digest.constData()));
}

class PgCompanyStore final : public StockDataComponent {
public:
    ~PgCompanyStore() override { closeSession(); }

    QString LastError() const override { return lastError_; }
    StoreErrorKind LastErrorKind() const override {
        if (lastError_.isEmpty())
            return StoreErrorKind::None;
        return lastError_ == kindText_ ? kind_ : StoreErrorKind::Other;
    }

    QString StockCount() override {
        lastError_.clear();
        if (!requireSession())
            return QStringLiteral("0");
        const Result r = conn_.execPrepared("count", Params());
        if (!r.ok() || r.rows() != 1) {
            setFailure(QStringLiteral("Counting the stock records failed"), r);
            return QStringLiteral("0");
        }
        return QString::number(r.integer(0, 0));
    }

    bool Connect(const QString& dataPath, const QString& userName,
                 const QString& password) override {
        lastError_.clear();
        closeSession();
        if (userName.trimmed().isEmpty()) {
            lastError_ = QStringLiteral("Enter a user name");
            return false;
        }
        store::CompanyMeta meta;
        if (!pg::OpenCompany(dataPath, &conn_, &meta, &lastError_))
            return false;
        // Made before the lookup, so that the first log-on of a process costs the same for
        // a known and an unknown name.
        const QString& dummyHash = store::DummyHash();
        const QString key = store::UserKey(userName);
        const Result user = conn_.exec("SELECT name, password_hash FROM users WHERE name_key = $1",
                                       Params().add(key));
        if (!user.ok()) {
            setFailure(QStringLiteral("Reading the users of the company failed"), user);
            conn_.close();
            return false;
        }
        // One answer, in the same time, for an unknown name and a wrong password: an unknown
        // name is verified against a hash of no one's password, so neither the message nor
        // its delay tells which user names exist.
        const QString hash = user.rows() == 1 ? user.text(0, 1) : QString();
        const bool known = !hash.isEmpty();
        if (!store::VerifyPassword(password, known ? hash : dummyHash) || !known) {
            lastError_ =
                QStringLiteral("Wrong user name or password for the company %1").arg(meta.name);
            conn_.close();
            return false;
        }
        const QString storedName = user.text(0, 0);
        if (!takeHold(key, storedName) || !prepareStatements()) {
            conn_.close();
            return false;
        }
        uri_ = dataPath;
        userKey_ = key;
        userName_ = storedName;
        meta_ = meta;
        connected_ = true;
        return true;
    }

    bool Disconnect() override {
        lastError_.clear();
        closeSession();
        return true;
    }

    bool StartStockScan(const QString& fromCode, const QString& toCode) override {
        lastError_.clear();
        if (!requireSession())
            return false;
        cursor_.startScan(fromCode, toCode);
        return true;
    }

    bool NextStock() override {
        lastError_.clear();
        if (!requireSession())
            return false;
        return cursor_.next([this] { return fetchBatch(); }, &lastError_);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        lastError_.clear();
        if (!requireSession())
            return false;
        return cursor_.readList(
            reader, max, [this] { return fetchBatch(); }, &lastError_);
    }

    bool FindStock(const QString& code) override {
        lastError_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        return loadRecord(code);
    }

    QString GetStockField(const QString& name) override {
        lastError_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&lastError_))
            return QString();
        const int field = FindStockField(name);
        if (field < 0) {
            lastError_ = QStringLiteral("Unknown stock field %1").arg(ShownInMessage(name));
            return QString();
        }
        QString value;
        if (!cursor_.fieldValue(
                field, [this](const QString& code) { return loadRecord(code); }, &value))
            return QString();
        return value;
    }

    bool AddStock(const QString& code, const QString& description) override {
        lastError_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        if (!CheckNewRecord(code, description, &lastError_))
            return false;
        if (!requireGroupSound())
            return false;
        // The primary key decides: a code another workstation added a moment ago, or is adding
        // in a transaction still open, is refused here once that one commits, with nothing
        // overwritten. No error is raised, so an open group of writes stays usable.
        const Result r = conn_.execPrepared("insert", Params().add(code).add(description));
        if (!r.ok()) {
            setFailure(QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)),
                       r);
            return false;
        }
        if (r.changed() != 1) {
            lastError_ = QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
            return false;
        }
        cursor_.makeAdded(code, description);
        return true;
    }

    bool PutStockField(const QString& name, const QString& value) override {
        lastError_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&lastError_))
            return false;
        const int field = FindStockField(name);
        if (field < 0) {
            lastError_ = QStringLiteral("Unknown stock field %1").arg(ShownInMessage(name));
            return false;
        }
        const StockField& f = StockFields().at(field);
        if (field == kStockCodeField) {
            if (value == cursor_.current().code)
                return true;
            lastError_ = QStringLiteral("STOCK_CODE of an existing record cannot be changed");
            return false;
        }
        double number = 0;
        if (!CheckFieldValue(field, value, &number, &lastError_))
            return false;
        if (!requireGroupSound())
            return false;
        const char* statement = updateStatement(field);
        if (!statement)
            return false;
        Params params;
        if (f.kind == FieldKind::Number)
            params.add(number);
        else
            params.add(value);
        params.add(cursor_.current().code);
        const Result r = conn_.execPrepared(statement, params);
        if (!r.ok()) {
            setFailure(QStringLiteral("Writing %1 failed").arg(f.name), r);
            return false;
        }
        if (r.changed() != 1) {
            lastError_ = QStringLiteral("Stock record %1 no longer exists")
                             .arg(ShownInMessage(cursor_.current().code));
            return false;
        }
        cursor_.storeField(field, value, number);
        return true;
    }

    QString GetSetupField(const QString& name) override {
        lastError_.clear();
        if (!requireSession())
            return QString();
        QString value;
        if (store::SetupField(meta_, name, /*withReadOnly=*/false, &value))
            return value;
        lastError_ = QStringLiteral("Unknown setup field %1").arg(ShownInMessage(name));
        return QString();
    }

    bool BeginWrites() override {
        lastError_.clear();
        if (!requireSession())
            return false;
        if (group_) {
            lastError_ = QStringLiteral("A group of writes is already open");
            return false;
        }
        auto group = std::make_unique<pg::Transaction>(conn_);
        QString why;
        if (!group->begin(&why)) {
            lastError_ = QStringLiteral("Starting a group of writes failed: ") + why;
            return false;
        }
        group_ = std::move(group);
        return true;
    }

    bool CommitWrites() override {
        lastError_.clear();
        if (!connected_) {
            lastError_ = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (!group_) {
            lastError_ = QStringLiteral("No group of writes is open");
            return false;
        }
        QString why;
        const bool committed = group_->commit(&why);
        if (!committed)
            lastError_ = QStringLiteral("Saving the group of writes failed: ") + why;
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        if (group_)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        lastError_.clear();
        if (!requireSession() || !requireGroupSound())
            return false;
        const Result r =
            conn_.exec("INSERT INTO copy_log (made_at, user_name, template_code, new_code, cost, "
                       "sales_price, bom_lines) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                       Params()
                           .add(store::CopyLogTimeText(QDateTime::currentDateTimeUtc()))
                           .add(userName_)
                           .add(entry.templateCode)
                           .add(entry.newCode)
                           .add(entry.cost)
                           .add(entry.salesPrice)
                           .add(static_cast<long long>(entry.bomLines)));
        if (!r.ok()) {
            setFailure(
                QStringLiteral("Recording the copy %1 failed").arg(ShownInMessage(entry.newCode)),
                r);
            return false;
        }
        return true;
    }

    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override {
        lastError_.clear();
        entries->clear();
        if (!requireSession())
            return false;
        const Result r = ReadCopyLogRows(conn_, since);
        if (!r.ok()) {
            setFailure(QStringLiteral("Reading the log of copies failed"), r);
            return false;
        }
        AppendCopyLogEntries(r, entries);
        return true;
    }

private:
    // A session whose connection broke is opened again before the next call that needs it:
    // the user's hold went with the old connection, so it is taken anew (and refused with
    // "(23)" if that user has logged on elsewhere meanwhile). A group open on the lost
    // connection is gone and reports so.
    bool requireSession() {
        if (!connected_) {
            lastError_ = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (conn_.isAlive())
            return true;
        if (group_) {
            lastError_ = QStringLiteral("The connection to %1 was lost; the group of writes "
                                        "was not saved")
                             .arg(conn_.address().server());
            return false;
        }
        return reconnect();
    }

    bool reconnect() {
        cursor_.clearCurrent();
        store::CompanyMeta meta;
        QString why;
        if (!pg::OpenCompany(uri_, &conn_, &meta, &why) || !takeHold(userKey_, userName_) ||
            !prepareStatements()) {
            if (lastError_.isEmpty())
                lastError_ = why;
            lastError_ += QStringLiteral("; log on again when the server can be reached");
            conn_.close();
            const QString kept = lastError_;
            closeSession();
            lastError_ = kept;
            return false;
        }
        meta_ = meta;
        return true;
    }

    // In a group whose earlier statement failed the server ignores every further one.
    bool requireGroupSound() {
        if (group_ && conn_.inFailedTransaction()) {
            lastError_ = QStringLiteral("An earlier write of this group failed; abandon the group");
            return false;
        }
        return true;
    }

    bool takeHold(const QString& key, const QString& storedName) {
        const Result r =
            conn_.exec("SELECT pg_try_advisory_lock($1::bigint)", Params().add(holdKey(key)));
        if (!r.ok() || r.rows() != 1) {
            setFailure(QStringLiteral("Taking the session of user %1 failed").arg(storedName), r);
            return false;
        }
        if (r.text(0, 0) != QLatin1String("t")) {
            lastError_ = QStringLiteral("User %1 is already logged in (23)").arg(storedName);
            return false;
        }
        return true;
    }

    void endGroup(bool committed) {
        group_.reset(); // rolls back unless committed
        if (!committed)
            cursor_.clearCurrent();
    }

    void setFailure(const QString& what, const Result& r) {
        lastError_ = what + QStringLiteral(": ") + conn_.describe(r);
        const QByteArray state = r.sqlState();
        if (!conn_.isAlive() || !r.get() || state.startsWith("08"))
            setKind(StoreErrorKind::ConnectionLost);
        else if (state == "XX001" || state == "XX002")
            setKind(StoreErrorKind::Damaged);
    }

    // The kind goes with the text it was set for; any other failure text is Other.
    void setKind(StoreErrorKind kind) {
        kindText_ = lastError_;
        kind_ = kind;
    }

    bool prepareStatements() {
        updateNames_.clear();
        const QByteArray columns = "stock_code, description, last_purchase_price FROM stock ";
        const QByteArray limit = " ORDER BY stock_code LIMIT " + QByteArray::number(kScanBatch);
        QString why;
        const bool ok =
            conn_.prepare("count", "SELECT count(*) FROM stock", 0, &why) &&
            conn_.prepare("select", pg::SelectRecordSql(), 1, &why) &&
            conn_.prepare("insert",
                          "INSERT INTO stock (stock_code, description) VALUES ($1, $2) "
                          "ON CONFLICT (stock_code) DO NOTHING",
                          2, &why) &&
            conn_.prepare("scan_from", "SELECT " + columns + "WHERE stock_code >= $1" + limit, 1,
                          &why) &&
            conn_.prepare("scan_after", "SELECT " + columns + "WHERE stock_code > $1" + limit, 1,
                          &why) &&
            conn_.prepare("scan_from_to",
                          "SELECT " + columns + "WHERE stock_code >= $1 AND stock_code <= $2" +
                              limit,
                          2, &why) &&
            conn_.prepare("scan_after_to",
                          "SELECT " + columns + "WHERE stock_code > $1 AND stock_code <= $2" +
                              limit,
                          2, &why);
        if (!ok)
            lastError_ = QStringLiteral("The company %1 cannot be opened: %2")
                             .arg(conn_.address().where(), why);
        return ok;
    }

    // Update statements are prepared on first use, one per field.
    const char* updateStatement(int field) {
        if (updateNames_.empty())
            updateNames_.resize(static_cast<size_t>(StockFields().size()));
        QByteArray& name = updateNames_[static_cast<size_t>(field)];
        if (name.isEmpty()) {
            const QByteArray candidate = "update_" + QByteArray::number(field);
            QString why;
            if (!conn_.prepare(candidate.constData(), pg::UpdateFieldSql(field), 2, &why)) {
                lastError_ =
                    QStringLiteral("Writing %1 failed: %2").arg(StockFields().at(field).name, why);
                return nullptr;
            }
            name = candidate;
        }
        return name.constData();
    }

    void closeSession() {
        group_.reset();
        cursor_.reset();
        updateNames_.clear();
        conn_.close(); // ends the user's hold with the server session
        connected_ = false;
    }

    bool fetchBatch() {
        const store::StockCursor::BatchStart start = cursor_.beginBatch();
        const char* statement = start.first ? (start.bounded ? "scan_from_to" : "scan_from")
                                            : (start.bounded ? "scan_after_to" : "scan_after");
        Params params;
        params.add(start.key);
        if (start.bounded)
            params.add(cursor_.scan().to);
        const Result r = conn_.execPrepared(statement, params);
        if (!r.ok()) {
            setFailure(QStringLiteral("Reading the stock records failed"), r);
            return false;
        }
        const int n = r.rows();
        std::vector<store::ScanRow>& rows = cursor_.scan().rows;
        rows.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row)
            rows.push_back({r.text(row, 0), r.text(row, 1), r.number(row, 2)});
        return cursor_.endBatch(static_cast<size_t>(kScanBatch));
    }

    bool loadRecord(const QString& code) {
        const Result r = conn_.execPrepared("select", Params().add(code));
        if (!r.ok()) {
            setFailure(QStringLiteral("Reading stock record %1 failed").arg(ShownInMessage(code)),
                       r);
            cursor_.clearCurrent();
            return false;
        }
        if (r.rows() != 1) {
            lastError_ = QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
            setKind(StoreErrorKind::NotFound);
            cursor_.clearCurrent();
            return false;
        }
        cursor_.current() = store::FullRecord(
            r.text(0, kStockCodeField), [&r](int i) { return r.text(0, i); },
            [&r](int i) { return r.number(0, i); });
        return true;
    }

    QString lastError_;
    QString kindText_; // the failure text kind_ was set for
    StoreErrorKind kind_ = StoreErrorKind::Other;
    bool connected_ = false;
    pg::Connection conn_;
    QString uri_;
    QString userKey_;
    QString userName_;
    store::CompanyMeta meta_;
    std::vector<QByteArray> updateNames_;
    store::StockCursor cursor_;              // the scan and the current record
    std::unique_ptr<pg::Transaction> group_; // the open group of writes, if any
};

} // namespace

bool IsPostgresUri(const QString& dataPath) {
    return dataPath.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           dataPath.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<StockDataComponent> CreatePostgresStore() {
    return std::make_unique<PgCompanyStore>();
}

CompanyInfo ReadPostgresCompanyInfo(const QString& uri) {
    CompanyInfo info;
    pg::Connection conn;
    store::CompanyMeta meta;
    if (!pg::OpenCompany(uri, &conn, &meta, &info.error, /*upgrade=*/false))
        return info;
    info.ok = true;
    info.name = meta.name;
    info.dataVersion = meta.dataVersion;
    return info;
}

} // namespace replikat
