#include "pgcompanystore.h"

#include "pgdb.h"
#include "pgrecostlog.h"
#include "pgschema.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/logon.h"
#include "stockdata/shared/recordsql.h"
#include "stockdata/shared/storecursor.h"

#include "core/numbertext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace replikat {
namespace {

using pg::Params;
using pg::Result;

// Rows fetched per step of a scan: one round trip to the server each, and no cursor or
// snapshot kept open between NextStock calls.
constexpr int kScanBatch = 1000;

class PgCompanyStore final : public StockDataComponent {
public:
    ~PgCompanyStore() override { closeSession(); }

    QString LastError() const override { return error_.text; }
    StoreErrorKind LastErrorKind() const override { return error_.reported(); }

    QString StockCount() override {
        error_.clear();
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
        error_.clear();
        closeSession();
        LogOnSteps steps(*this, dataPath);
        store::Session session;
        if (!store::LogOn(steps, userName, password, &session, &error_))
            return false;
        uri_ = dataPath;
        userKey_ = session.userKey;
        userName_ = session.userName;
        meta_ = session.meta;
        connected_ = true;
        return true;
    }

    bool Disconnect() override {
        error_.clear();
        closeSession();
        return true;
    }

    bool StartStockScan(const QString& fromCode, const QString& toCode) override {
        error_.clear();
        if (!requireSession())
            return false;
        cursor_.startScan(fromCode, toCode);
        return true;
    }

    bool NextStock() override {
        error_.clear();
        if (!requireSession())
            return false;
        return cursor_.next([this] { return fetchBatch(); }, &error_.text);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        error_.clear();
        if (!requireSession())
            return false;
        return cursor_.readList(
            reader, max, [this] { return fetchBatch(); }, &error_.text);
    }

    bool FindStock(const QString& code) override {
        error_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        return loadRecord(code);
    }

    QString GetStockField(const QString& name) override {
        error_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&error_.text))
            return QString();
        const int field = FieldToAccess(name, &error_.text);
        if (field < 0)
            return QString();
        QString value;
        if (!cursor_.fieldValue(
                field, [this](const QString& code) { return loadRecord(code); }, &value))
            return QString();
        return value;
    }

    bool AddStock(const QString& code, const QString& description) override {
        error_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        if (!CheckNewRecord(code, description, &error_.text))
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
            error_.text = QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
            return false;
        }
        cursor_.makeAdded(code, description);
        return true;
    }

    bool PutStockField(const QString& name, const QString& value) override {
        error_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&error_.text))
            return false;
        int field = -1;
        double number = 0;
        if (!CheckFieldWrite(name, value, cursor_.current().code, &field, &number, &error_.text))
            return false;
        if (field < 0)
            return true;
        const StockField& f = StockFields().at(field);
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
            error_.text = QStringLiteral("Stock record %1 no longer exists")
                              .arg(ShownInMessage(cursor_.current().code));
            return false;
        }
        cursor_.storeField(field, value, number);
        return true;
    }

    QString GetSetupField(const QString& name) override {
        error_.clear();
        if (!requireSession())
            return QString();
        QString value;
        if (store::SetupField(meta_, name, /*withReadOnly=*/false, &value))
            return value;
        error_.text = QStringLiteral("Unknown setup field %1").arg(ShownInMessage(name));
        return QString();
    }

    bool BeginWrites() override {
        error_.clear();
        if (!requireSession())
            return false;
        if (group_) {
            error_.text = QStringLiteral("A group of writes is already open");
            return false;
        }
        auto group = std::make_unique<pg::Transaction>(conn_);
        QString why;
        if (!group->begin(&why)) {
            error_.text = QStringLiteral("Starting a group of writes failed: ") + why;
            return false;
        }
        group_ = std::move(group);
        return true;
    }

    bool CommitWrites() override {
        error_.clear();
        if (!connected_) {
            error_.text = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (!group_) {
            error_.text = QStringLiteral("No group of writes is open");
            return false;
        }
        QString why;
        const bool committed = group_->commit(&why);
        if (!committed)
            error_.text = QStringLiteral("Saving the group of writes failed: ") + why;
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        if (group_)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        error_.clear();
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
        error_.clear();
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

    // ---- The recost's read and log ----

    // A cursor over the whole table, fetched in batches: one snapshot (the group's own, or a
    // read-only transaction of its own outside a group) without holding every row at once.
    bool ReadBomRecords(BomRecordReader& reader, int slots) override {
        error_.clear();
        cursor_.reset();
        if (!requireSession() || !requireGroupSound())
            return false;
        slots = std::clamp(slots, 0, kComponentSlots);
        const bool own = !group_;
        const auto fail = [&](const QString& what, const Result& r) {
            setFailure(what, r);
            if (own)
                conn_.exec("ROLLBACK");
            return false;
        };
        if (own) {
            const Result begin = conn_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            if (!begin.ok())
                return fail(QStringLiteral("Reading the stock records failed"), begin);
        }
        const QByteArray declare =
            "DECLARE replikat_bom NO SCROLL CURSOR FOR " + store::BomRecordsSql(slots);
        const Result declared = conn_.exec(declare.constData());
        if (!declared.ok())
            return fail(QStringLiteral("Reading the stock records failed"), declared);
        // A reader that throws leaves neither the cursor nor a transaction of ours open.
        struct Unwind {
            const pg::Connection& conn;
            bool own;
            bool done = false;
            ~Unwind() {
                if (!done)
                    conn.exec(own ? "ROLLBACK" : "CLOSE replikat_bom");
            }
        } unwind{conn_, own};
        std::vector<QString> texts(static_cast<size_t>(slots));
        std::vector<QStringView> codes(static_cast<size_t>(slots));
        std::vector<double> quantities(static_cast<size_t>(slots));
        constexpr int first = store::kBomRecordFixedColumns;
        for (;;) {
            const Result batch = conn_.exec("FETCH FORWARD 2000 FROM replikat_bom");
            if (!batch.ok()) {
                unwind.done = true; // a failed statement ends the cursor with the transaction
                return fail(QStringLiteral("Reading the stock records failed"), batch);
            }
            const int rows = batch.rows();
            for (int i = 0; i < rows; ++i) {
                const QString code = batch.text(i, 0);
                const QString description = batch.text(i, 1);
                BomRecordRow row;
                row.code = code;
                row.description = description;
                row.lastPurchasePrice = store::ListPrice(batch.number(i, 2));
                row.averageCostPrice = store::ListPrice(batch.number(i, 3));
                row.salesPrice = store::ListPrice(batch.number(i, 4));
                for (int k = 0; k < slots; ++k) {
                    const auto at = static_cast<size_t>(k);
                    texts[at] = batch.text(i, first + 2 * k);
                    codes[at] = texts[at];
                    quantities[at] = texts[at].isEmpty()
                                         ? 0
                                         : store::ListPrice(batch.number(i, first + 2 * k + 1));
                }
                row.slots = slots;
                row.componentCodes = codes.data();
                row.componentQuantities = quantities.data();
                reader.take(row);
            }
            if (rows == 0)
                break;
        }
        unwind.done = true;
        const Result closed = conn_.exec(own ? "COMMIT" : "CLOSE replikat_bom");
        if (!closed.ok())
            return fail(QStringLiteral("Reading the stock records failed"), closed);
        return true;
    }

    bool AddRecostLog(const RecostLogEntry& entry) override {
        error_.clear();
        if (!requireSession() || !requireGroupSound())
            return false;
        const Result r =
            pg::InsertRecostLog(conn_, entry, QDateTime::currentDateTimeUtc(), userName_);
        if (!r.ok()) {
            setFailure(
                QStringLiteral("Recording the recost of %1 failed").arg(ShownInMessage(entry.code)),
                r);
            return false;
        }
        return true;
    }

private:
    // A session whose connection broke is opened again before the next call that needs it:
    // the user's hold went with the old connection, so it is taken anew (and refused with
    // "(23)" if that user has logged on elsewhere meanwhile). A group open on the lost
    // connection is gone and reports so.
    bool requireSession() {
        if (!connected_) {
            error_.text = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (conn_.isAlive())
            return true;
        if (group_) {
            error_.set(StoreErrorKind::ConnectionLost,
                       QStringLiteral("The connection to %1 was lost; the group of writes "
                                      "was not saved")
                           .arg(conn_.address().server()));
            return false;
        }
        return reconnect();
    }

    bool reconnect() {
        cursor_.clearCurrent();
        store::CompanyMeta meta;
        QString why;
        StoreErrorKind kind = StoreErrorKind::None;
        if (!pg::OpenCompany(uri_, &conn_, &meta, &why, /*upgrade=*/true, &kind) || !holdAgain() ||
            !prepareStatements()) {
            if (error_.text.isEmpty())
                error_.set(kind, why);
            error_.text += QStringLiteral("; log on again when the server can be reached");
            conn_.close();
            const QString kept = error_.text;
            closeSession();
            error_.text = kept;
            return false;
        }
        meta_ = meta;
        return true;
    }

    // In a group whose earlier statement failed the server ignores every further one.
    bool requireGroupSound() {
        if (group_ && conn_.inFailedTransaction()) {
            error_.text =
                QStringLiteral("An earlier write of this group failed; abandon the group");
            return false;
        }
        return true;
    }

    // The user's hold is an advisory lock of the server session, so it ends with it.
    store::LogOnSteps::Hold takeHold(const QString& key, const QString& userName) {
        const Result r =
            conn_.exec("SELECT pg_try_advisory_lock($1::bigint)", Params().add(pg::UserHoldKey(key)));
        if (!r.ok() || r.rows() != 1) {
            setFailure(QStringLiteral("Taking the session of user %1 failed").arg(userName), r);
            return store::LogOnSteps::Hold::Failed;
        }
        return r.text(0, 0) == QLatin1String("t") ? store::LogOnSteps::Hold::Held
                                                  : store::LogOnSteps::Hold::InUse;
    }

    bool holdAgain() {
        switch (takeHold(userKey_, userName_)) {
        case store::LogOnSteps::Hold::Held:
            return true;
        case store::LogOnSteps::Hold::InUse:
            error_.set(StoreErrorKind::UserInUse, store::UserInUseMessage(userName_));
            return false;
        case store::LogOnSteps::Hold::Failed:
            break;
        }
        return false;
    }

    void endGroup(bool committed) {
        group_.reset(); // rolls back unless committed
        if (!committed)
            cursor_.clearCurrent();
    }

    void setFailure(const QString& what, const Result& r) {
        error_.set(conn_.kindOf(r), what + QStringLiteral(": ") + conn_.describe(r));
    }

    // The server store's steps of the shared log-on.
    class LogOnSteps final : public store::LogOnSteps {
    public:
        LogOnSteps(PgCompanyStore& store, const QString& uri) : s_(store), uri_(uri) {}

        bool openCompany(store::CompanyMeta* meta, store::StoreError* error) override {
            return pg::OpenCompany(uri_, &s_.conn_, meta, &error->text, /*upgrade=*/true,
                                   &error->kind);
        }

        bool findUser(const QString& key, QString* name, QString* hash,
                      store::StoreError*) override {
            const Result user = s_.conn_.exec(
                "SELECT name, password_hash FROM users WHERE name_key = $1", Params().add(key));
            if (!user.ok()) {
                s_.setFailure(QStringLiteral("Reading the users of the company failed"), user);
                return false;
            }
            if (user.rows() == 1) {
                *name = user.text(0, 0);
                *hash = user.text(0, 1);
            }
            return true;
        }

        Hold holdSession(const QString& key, const QString& userName, const store::CompanyMeta&,
                         store::StoreError*) override {
            return s_.takeHold(key, userName);
        }

        bool startSession(store::StoreError*) override { return s_.prepareStatements(); }

        void closeCompany() override { s_.conn_.close(); }

    private:
        PgCompanyStore& s_;
        const QString uri_;
    };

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
            error_.text = QStringLiteral("The company %1 cannot be opened: %2")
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
                error_.text =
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
            error_.set(StoreErrorKind::NotFound,
                       QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code)));
            cursor_.clearCurrent();
            return false;
        }
        cursor_.current() = store::FullRecord(
            r.text(0, kStockCodeField), [&r](int i) { return r.text(0, i); },
            [&r](int i) { return r.number(0, i); });
        return true;
    }

    store::StoreError error_;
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
