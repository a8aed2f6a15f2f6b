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
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace replikat {
namespace {

using pg::Params;
using pg::Result;

// Rows fetched per step of a scan: one round trip to the server each, and no cursor or
// snapshot kept open between NextStock calls. The first batch is small so that the first
// records come at once; each next one is larger, up to a size whose rows still take only a
// few megabytes, so that a long pass makes few round trips.
constexpr int kFirstScanBatch = 1000;
constexpr int kLargestScanBatch = 64000;

// How long records read for a product view answer its look-ups: the view makes them one
// after another, and nothing read a moment ago is served later than this.
constexpr qint64 kViewRecordsMs = 2000;

const QByteArray kInsertCopyLogSql =
    "INSERT INTO copy_log (made_at, user_name, template_code, new_code, cost, sales_price, "
    "bom_lines) VALUES ($1, $2, $3, $4, $5, $6, $7)";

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
        if (lastKind_ != StoreErrorKind::None)
            return lastKind_;
        return conn_.isOpen() && !conn_.isAlive() ? StoreErrorKind::ConnectionLost
                                                  : StoreErrorKind::Other;
    }

    long long roundTrips() const { return conn_.roundTrips(); }

    QString StockCount() override {
        clearError();
        if (!requireSession() || !sendGroupWrites())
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
        clearError();
        closeSession();
        if (userName.trimmed().isEmpty()) {
            lastError_ = QStringLiteral("Enter a user name");
            return false;
        }
        store::CompanyMeta meta;
        if (!pg::OpenCompany(dataPath, &conn_, &meta, &lastError_)) {
            lastKind_ = conn_.openFailureKind();
            return false;
        }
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
            lastKind_ = StoreErrorKind::WrongCredentials;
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
        clearError();
        closeSession();
        return true;
    }

    bool StartStockScan(const QString& fromCode, const QString& toCode) override {
        clearError();
        if (!requireSession() || !sendGroupWrites())
            return false;
        dropViewRecords();
        cursor_.startScan(fromCode, toCode);
        scanBatch_ = kFirstScanBatch;
        return true;
    }

    bool NextStock() override {
        clearError();
        if (!requireSession() || !sendGroupWrites())
            return false;
        return cursor_.next([this] { return fetchBatch(); }, &lastError_);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        clearError();
        if (!requireSession() || !sendGroupWrites())
            return false;
        return cursor_.readList(
            reader, max, [this] { return fetchBatch(); }, &lastError_);
    }

    bool FindStock(const QString& code) override {
        clearError();
        if (!requireSession())
            return false;
        // Records the group has not sent yet are sent first: the session sees its own writes.
        if (!sendGroupWrites()) {
            cursor_.clearCurrent();
            return false;
        }
        cursor_.clearCurrent();
        bool found = false;
        if (findInView(code, &found))
            return found;
        return loadRecord(code);
    }

    QString GetStockField(const QString& name) override {
        clearError();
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
        clearError();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        if (!CheckNewRecord(code, description, &lastError_)) {
            lastKind_ = StoreErrorKind::Refused;
            return false;
        }
        if (!requireGroupSound())
            return false;
        dropViewRecords();
        if (group_.open) {
            // Sent with the group's BEGIN and waiting writes, and answered at once; the fields
            // written to the new record then wait to go in one statement at commit.
            if (!sendGroupWrites(Send::Add, code, description))
                return false;
            cursor_.makeAdded(code, description);
            group_.added = cursor_.current();
            return true;
        }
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
            lastKind_ = StoreErrorKind::Refused;
            return false;
        }
        cursor_.makeAdded(code, description);
        return true;
    }

    bool PutStockField(const QString& name, const QString& value) override {
        clearError();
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
        if (!CheckFieldValue(field, value, &number, &lastError_)) {
            lastKind_ = StoreErrorKind::Refused;
            return false;
        }
        if (!requireGroupSound())
            return false;
        dropViewRecords();
        Params params; // the value, then the record's code
        if (f.kind == FieldKind::Number)
            params.add(number);
        else
            params.add(value);
        params.add(cursor_.current().code);
        if (group_.open) {
            // Inside a group the write waits to be sent with the others; its answer is checked
            // before the group commits, and a refusal there still names the field.
            if (group_.added.valid && group_.added.code == cursor_.current().code) {
                setRecordField(group_.added, field, value, number);
                if (std::find(group_.addedFields.begin(), group_.addedFields.end(), field) ==
                    group_.addedFields.end())
                    group_.addedFields.push_back(field);
            } else {
                group_.pending.push_back({pg::UpdateFieldSql(field), std::move(params),
                                          QStringLiteral("Writing %1 failed").arg(f.name),
                                          cursor_.current().code});
            }
            cursor_.storeField(field, value, number);
            return true;
        }
        const char* statement = updateStatement(field);
        if (!statement)
            return false;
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
        clearError();
        if (!requireSession())
            return QString();
        QString value;
        if (store::SetupField(meta_, name, /*withReadOnly=*/false, &value))
            return value;
        lastError_ = QStringLiteral("Unknown setup field %1").arg(ShownInMessage(name));
        return QString();
    }

    bool BeginWrites() override {
        clearError();
        if (!requireSession())
            return false;
        if (group_.open) {
            lastError_ = QStringLiteral("A group of writes is already open");
            return false;
        }
        // BEGIN goes to the server with the group's first writes.
        dropViewRecords();
        group_ = Group();
        group_.open = true;
        return true;
    }

    bool CommitWrites() override {
        clearError();
        if (!connected_) {
            lastError_ = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (!group_.open) {
            lastError_ = QStringLiteral("No group of writes is open");
            return false;
        }
        bool committed = false;
        if (group_.failed)
            lastError_ = QStringLiteral("Saving the group of writes failed: an earlier write of "
                                        "this group failed, so none was kept");
        else if (!conn_.isAlive())
            lastError_ = QStringLiteral("Saving the group of writes failed: the connection to %1 "
                                        "was lost")
                             .arg(conn_.address().server());
        else if (!(committed = sendGroupWrites(Send::Commit)))
            lastError_ = QStringLiteral("Saving the group of writes failed: ") + lastError_;
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        if (group_.open)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        clearError();
        if (!requireSession() || !requireGroupSound())
            return false;
        Params params;
        params.add(store::CopyLogTimeText(QDateTime::currentDateTimeUtc()))
            .add(userName_)
            .add(entry.templateCode)
            .add(entry.newCode)
            .add(entry.cost)
            .add(entry.salesPrice)
            .add(static_cast<long long>(entry.bomLines));
        if (group_.open) {
            group_.pending.push_back(
                {kInsertCopyLogSql, std::move(params),
                 QStringLiteral("Recording the copy %1 failed").arg(ShownInMessage(entry.newCode)),
                 QString()});
            return true;
        }
        const Result r = conn_.exec(kInsertCopyLogSql.constData(), params);
        if (!r.ok()) {
            setFailure(
                QStringLiteral("Recording the copy %1 failed").arg(ShownInMessage(entry.newCode)),
                r);
            return false;
        }
        return true;
    }

    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override {
        clearError();
        entries->clear();
        if (!requireSession() || !sendGroupWrites())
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
        if (group_.open) {
            lastKind_ = StoreErrorKind::ConnectionLost;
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
        const bool opened = pg::OpenCompany(uri_, &conn_, &meta, &why);
        if (!opened)
            lastKind_ = conn_.openFailureKind();
        if (!opened || !takeHold(userKey_, userName_) || !prepareStatements()) {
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

    // After a refused write the group can only be abandoned.
    bool requireGroupSound() {
        if (group_.open && group_.failed) {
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
            lastKind_ = StoreErrorKind::UserInUse;
            return false;
        }
        return true;
    }

    void endGroup(bool committed) {
        if (group_.started && !committed && conn_.isAlive())
            conn_.exec("ROLLBACK");
        group_ = Group();
        if (!committed)
            cursor_.clearCurrent();
    }

    static void setRecordField(store::StockRecord& record, int field, const QString& value,
                               double number) {
        if (StockFields().at(field).kind == FieldKind::Text)
            record.texts[static_cast<size_t>(field)] = value;
        else
            record.numbers[static_cast<size_t>(field)] = number;
    }

    // The fields written to the record added in the group, as one statement.
    static void addedWritesStatement(const store::StockRecord& record,
                                     const std::vector<int>& fields, QByteArray* sql,
                                     Params* params) {
        *sql = "UPDATE stock SET ";
        for (size_t i = 0; i < fields.size(); ++i) {
            const StockField& f = StockFields().at(fields[i]);
            if (i > 0)
                *sql += ", ";
            *sql += f.column + " = $" + QByteArray::number(static_cast<int>(i) + 1);
            if (f.kind == FieldKind::Text)
                params->add(record.texts[static_cast<size_t>(fields[i])]);
            else
                params->add(record.numbers[static_cast<size_t>(fields[i])]);
        }
        *sql += " WHERE stock_code = $" + QByteArray::number(static_cast<int>(fields.size()) + 1);
        params->add(record.code);
    }

    enum class Send { Waiting, Add, Commit };

    // Sends the open group's BEGIN (first time) and waiting writes in one round trip, with
    // Send::Add the insert of a new record (`code`, `description`) and with Send::Commit the
    // COMMIT, and checks every answer in order. The COMMIT runs on the server only when every
    // write before it succeeded; it goes with them only when no answer needs a look first (an
    // update of an existing record must have found it). A refused write fails the group,
    // rolled back at once, with lastError_ naming the field; a code already taken refuses only
    // the add. Without a group, or with nothing to send, true without a round trip.
    bool sendGroupWrites(Send send = Send::Waiting, const QString& code = QString(),
                         const QString& description = QString()) {
        if (!group_.open)
            return true;
        if (group_.failed) {
            lastError_ = QStringLiteral("An earlier write of this group failed; abandon the group");
            return false;
        }
        const bool waiting = !group_.addedFields.empty() || !group_.pending.empty();
        if (send == Send::Waiting && !waiting)
            return true;
        if (send == Send::Commit && !waiting && !group_.started)
            return true; // nothing to keep
        const bool answersToLookAt =
            std::any_of(group_.pending.begin(), group_.pending.end(),
                        [](const PendingWrite& w) { return !w.code.isEmpty(); });
        if (send == Send::Commit && answersToLookAt)
            return sendGroupWrites(Send::Waiting) && sendGroupWrites(Send::Commit);

        enum class Step { Begin, Prepare, AddedWrites, Write, Add, Commit };
        std::vector<Step> steps;
        QByteArray gatheredName;
        QByteArray gatheredSql;
        std::vector<Result> results;
        {
            pg::Pipeline pipe(conn_);
            if (!group_.started) {
                pipe.add("BEGIN");
                steps.push_back(Step::Begin);
            }
            if (!group_.addedFields.empty()) {
                QByteArray sql;
                Params params;
                addedWritesStatement(group_.added, group_.addedFields, &sql, &params);
                // Saves write the same fields each time: the statement is prepared once.
                gatheredName = gatheredNames_.value(sql);
                if (gatheredName.isEmpty()) {
                    gatheredName = "gathered_" + QByteArray::number(gatheredNames_.size());
                    gatheredSql = sql;
                    pipe.addPrepare(gatheredName.constData(), sql, params.size());
                    steps.push_back(Step::Prepare);
                }
                pipe.addPrepared(gatheredName.constData(), params);
                steps.push_back(Step::AddedWrites);
            }
            for (const PendingWrite& w : group_.pending) {
                pipe.add(w.sql.constData(), w.params);
                steps.push_back(Step::Write);
            }
            if (send == Send::Add) {
                pipe.addPrepared("insert", Params().add(code).add(description));
                steps.push_back(Step::Add);
            }
            if (send == Send::Commit) {
                pipe.add("COMMIT");
                steps.push_back(Step::Commit);
            }
            pipe.run(&results);
        } // pipeline mode ends here
        QString failure;
        bool taken = false;
        bool diagnose = false;
        size_t write = 0;
        for (size_t i = 0; i < steps.size() && failure.isEmpty(); ++i) {
            const Result& r = results[i];
            switch (steps[i]) {
            case Step::Begin:
                if (!r.ok())
                    failure =
                        QStringLiteral("Starting a group of writes failed: ") + conn_.describe(r);
                break;
            case Step::Prepare:
                if (r.ok())
                    gatheredNames_.insert(gatheredSql, gatheredName);
                else
                    failure = QStringLiteral("Writing stock record %1 failed: %2")
                                  .arg(ShownInMessage(group_.added.code), conn_.describe(r));
                break;
            case Step::AddedWrites:
                if (!r.ok()) {
                    failure = QStringLiteral("Writing stock record %1 failed: %2")
                                  .arg(ShownInMessage(group_.added.code), conn_.describe(r));
                    diagnose = r.sqlState().startsWith("22") || r.sqlState().startsWith("23") ||
                               r.sqlState() == "P0001";
                }
                break;
            case Step::Write: {
                const PendingWrite& w = group_.pending[write++];
                if (!r.ok())
                    failure = w.failure + QStringLiteral(": ") + conn_.describe(r);
                else if (!w.code.isEmpty() && r.changed() != 1)
                    failure = QStringLiteral("Stock record %1 no longer exists")
                                  .arg(ShownInMessage(w.code));
                break;
            }
            case Step::Add:
                if (!r.ok())
                    failure = QStringLiteral("Adding stock record %1 failed: %2")
                                  .arg(ShownInMessage(code), conn_.describe(r));
                else
                    taken = r.changed() != 1;
                break;
            case Step::Commit:
                if (!r.ok())
                    failure = conn_.describe(r);
                else if (QByteArray(PQcmdStatus(r.get())) != "COMMIT")
                    failure = QStringLiteral("the server rolled the writes back");
                break;
            }
        }
        if (failure.isEmpty() && results.size() < steps.size())
            failure = conn_.describe(Result());
        if (failure.isEmpty()) {
            group_.started = send != Send::Commit;
            group_.added = store::StockRecord();
            group_.addedFields.clear();
            group_.pending.clear();
            if (taken) {
                lastError_ =
                    QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
                lastKind_ = StoreErrorKind::Refused;
                return false;
            }
            return true;
        }
        if (conn_.isAlive() && conn_.inTransaction())
            conn_.exec("ROLLBACK");
        if (diagnose)
            failure = nameRefusedField(group_.added, group_.addedFields, failure);
        group_.started = false;
        group_.failed = true;
        lastError_ = failure;
        return false;
    }

    void setFailure(const QString& what, const Result& r) {
        lastError_ = what + QStringLiteral(": ") + conn_.describe(r);
    }

    // Prepared together in one round trip.
    bool prepareStatements() {
        updateNames_.clear();
        gatheredNames_.clear();
        const QByteArray columns = "stock_code, description, last_purchase_price FROM stock ";
        const QByteArray order = " ORDER BY stock_code LIMIT ";
        const struct {
            const char* name;
            QByteArray sql;
            int params;
        } statements[] = {
            {"count", "SELECT count(*) FROM stock", 0},
            {"select", pg::SelectRecordSql(), 1},
            {"select_many", pg::SelectRecordsSql(), 1},
            {"insert",
             "INSERT INTO stock (stock_code, description) VALUES ($1, $2) "
             "ON CONFLICT (stock_code) DO NOTHING",
             2},
            {"scan_from", "SELECT " + columns + "WHERE stock_code >= $1" + order + "$2", 2},
            {"scan_after", "SELECT " + columns + "WHERE stock_code > $1" + order + "$2", 2},
            {"scan_from_to",
             "SELECT " + columns + "WHERE stock_code >= $1 AND stock_code <= $2" + order + "$3", 3},
            {"scan_after_to",
             "SELECT " + columns + "WHERE stock_code > $1 AND stock_code <= $2" + order + "$3", 3},
        };
        std::vector<Result> results;
        {
            pg::Pipeline pipe(conn_);
            for (const auto& st : statements)
                pipe.addPrepare(st.name, st.sql, st.params);
            pipe.run(&results);
        }
        for (const Result& r : results) {
            if (!r.ok()) {
                lastError_ = QStringLiteral("The company %1 cannot be opened: %2")
                                 .arg(conn_.address().where(), conn_.describe(r));
                return false;
            }
        }
        return true;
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
        group_ = Group();
        dropViewRecords();
        lastLoadedCode_.clear();
        lastComponents_.clear();
        cursor_.reset();
        updateNames_.clear();
        conn_.close(); // ends the user's hold with the server session
        connected_ = false;
    }

    bool fetchBatch() {
        const store::StockCursor::BatchStart start = cursor_.beginBatch();
        const char* statement = start.first ? (start.bounded ? "scan_from_to" : "scan_from")
                                            : (start.bounded ? "scan_after_to" : "scan_after");
        if (start.first)
            scanBatch_ = kFirstScanBatch;
        const int batch = scanBatch_;
        scanBatch_ = qMin(scanBatch_ * 4, kLargestScanBatch);
        Params params;
        params.add(start.key);
        if (start.bounded)
            params.add(cursor_.scan().to);
        params.add(static_cast<long long>(batch));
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
        return cursor_.endBatch(static_cast<size_t>(batch));
    }

    bool loadRecord(const QString& code) {
        dropViewRecords();
        lastLoadedCode_.clear();
        lastComponents_.clear();
        const Result r = conn_.execPrepared("select", Params().add(code));
        if (!r.ok()) {
            setFailure(QStringLiteral("Reading stock record %1 failed").arg(ShownInMessage(code)),
                       r);
            cursor_.clearCurrent();
            return false;
        }
        if (r.rows() != 1) {
            lastError_ = QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
            lastKind_ = StoreErrorKind::NotFound;
            cursor_.clearCurrent();
            return false;
        }
        cursor_.current() = recordOfRow(r, 0);
        // A product view looks up the product's components next.
        for (int slot = 1; slot <= kComponentSlots; ++slot) {
            const QString& component =
                cursor_.current().texts[static_cast<size_t>(componentField(slot))];
            if (!component.isEmpty() && !lastComponents_.contains(component))
                lastComponents_.append(component);
        }
        if (!lastComponents_.isEmpty())
            lastLoadedCode_ = code;
        return true;
    }

    static store::StockRecord recordOfRow(const Result& r, int row) {
        return store::FullRecord(
            r.text(row, kStockCodeField), [&r, row](int i) { return r.text(row, i); },
            [&r, row](int i) { return r.number(row, i); });
    }

    static int componentField(int slot) {
        static const std::vector<int> fields = [] {
            std::vector<int> f;
            for (int s = 1; s <= kComponentSlots; ++s)
                f.push_back(FindStockField(ComponentCodeFieldName(s)));
            return f;
        }();
        return fields[static_cast<size_t>(slot - 1)];
    }

    // A look-up answered from the product view's records: a component of the product looked
    // up last reads all its components (and the product again, for the view's last look-up)
    // in one round trip. False when the view's records do not answer it.
    bool findInView(const QString& code, bool* found) {
        if (view_.records.isEmpty() && !view_.missing.isEmpty())
            dropViewRecords();
        if (view_.age.isValid() && view_.age.elapsed() > kViewRecordsMs)
            dropViewRecords();
        if (!view_.age.isValid()) {
            if (lastLoadedCode_.isEmpty() || !lastComponents_.contains(code))
                return false;
            const QString product = lastLoadedCode_;
            QStringList codes = lastComponents_;
            codes.append(product);
            lastLoadedCode_.clear();
            lastComponents_.clear();
            const Result r = conn_.execPrepared("select_many", Params().addTextArray(codes));
            if (!r.ok()) {
                setFailure(
                    QStringLiteral("Reading stock record %1 failed").arg(ShownInMessage(code)), r);
                *found = false;
                return true;
            }
            view_.age.start();
            view_.product = product;
            for (int row = 0; row < r.rows(); ++row) {
                store::StockRecord record = recordOfRow(r, row);
                view_.records.insert(record.code, std::move(record));
            }
            for (const QString& c : codes) {
                if (!view_.records.contains(c))
                    view_.missing.insert(c);
            }
        }
        const auto it = view_.records.constFind(code);
        if (it != view_.records.cend()) {
            cursor_.current() = it.value();
            *found = true;
        } else if (view_.missing.contains(code)) {
            lastError_ = QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
            lastKind_ = StoreErrorKind::NotFound;
            *found = false;
        } else {
            dropViewRecords();
            return false;
        }
        // The view ends on the product itself.
        if (code == view_.product)
            dropViewRecords();
        return true;
    }

    void dropViewRecords() { view_ = ViewRecords(); }

    // The writes to an added record, sent as one statement, were refused by a rule of the
    // server's: the same writes one field at a time, rolled back, tell which field it was.
    QString nameRefusedField(const store::StockRecord& record, const std::vector<int>& fields,
                             const QString& otherwise) {
        if (!record.valid || !conn_.isAlive())
            return otherwise;
        std::vector<Result> results;
        {
            pg::Pipeline pipe(conn_);
            pipe.add("BEGIN");
            pipe.addPrepared("insert",
                             Params().add(record.code).add(record.texts[kDescriptionField]));
            for (const int field : fields) {
                QByteArray sql;
                Params params;
                addedWritesStatement(record, {field}, &sql, &params);
                pipe.add(sql.constData(), params);
            }
            pipe.run(&results);
        }
        if (conn_.isAlive() && conn_.inTransaction())
            conn_.exec("ROLLBACK");
        for (size_t i = 0; i < fields.size() && i + 2 < results.size(); ++i) {
            const Result& r = results[i + 2];
            if (!r.ok() && r.get() && PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED)
                return QStringLiteral("Writing %1 failed: %2")
                    .arg(StockFields().at(fields[i]).name, conn_.describe(r));
        }
        return otherwise;
    }

    // A write of the open group waiting to be sent.
    struct PendingWrite {
        QByteArray sql;
        Params params;
        QString failure; // what a refusal reads as
        QString code;    // an update's record, which must be found
    };
    struct Group {
        bool open = false;
        bool started = false;         // BEGIN has run on the server
        bool failed = false;          // a write was refused; the group can only be abandoned
        store::StockRecord added;     // the record the group added last, while its writes wait
        std::vector<int> addedFields; // the fields written to it, each once
        std::vector<PendingWrite> pending;
    };
    struct ViewRecords {
        QElapsedTimer age; // valid while there are records
        QString product;
        QHash<QString, store::StockRecord> records;
        QSet<QString> missing;
    };

    void clearError() {
        lastError_.clear();
        lastKind_ = StoreErrorKind::None;
    }

    QString lastError_;
    StoreErrorKind lastKind_ = StoreErrorKind::None;
    bool connected_ = false;
    pg::Connection conn_;
    QString uri_;
    QString userKey_;
    QString userName_;
    store::CompanyMeta meta_;
    std::vector<QByteArray> updateNames_;
    QHash<QByteArray, QByteArray> gatheredNames_; // a group's writes to its new record, prepared
    store::StockCursor cursor_;                   // the scan and the current record
    Group group_;                                 // the open group of writes, if any
    int scanBatch_ = kFirstScanBatch;
    ViewRecords view_;
    QString lastLoadedCode_;     // the record looked up last, when it has components
    QStringList lastComponents_; // its component codes
};

} // namespace

bool IsPostgresUri(const QString& dataPath) {
    return dataPath.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           dataPath.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<StockDataComponent> CreatePostgresStore() {
    return std::make_unique<PgCompanyStore>();
}

long long ServerRoundTrips(const StockDataComponent& store) {
    const auto* pg = dynamic_cast<const PgCompanyStore*>(&store);
    return pg ? pg->roundTrips() : -1;
}

CompanyInfo ReadPostgresCompanyInfo(const QString& uri) {
    CompanyInfo info;
    pg::Connection conn;
    store::CompanyMeta meta;
    if (!pg::OpenCompany(uri, &conn, &meta, &info.error, /*upgrade=*/false)) {
        info.kind = conn.openFailureKind();
        return info;
    }
    info.ok = true;
    info.name = meta.name;
    info.dataVersion = meta.dataVersion;
    return info;
}

} // namespace replikat
