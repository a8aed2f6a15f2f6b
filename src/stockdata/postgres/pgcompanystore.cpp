#include "pgcompanystore.h"

#include "pgdb.h"
#include "pgschema.h"

#include "pgrecostlog.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"
#include "stockdata/shared/logon.h"
#include "stockdata/shared/recordsql.h"
#include "stockdata/shared/storecursor.h"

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

class PgCompanyStore final : public StockDataComponent {
public:
    ~PgCompanyStore() override { closeSession(); }

    QString LastError() const override { return error_.text; }
    StoreErrorKind LastErrorKind() const override {
        // A failure that names no kind, met on a connection that has gone, is that loss.
        if (!error_.isEmpty() && error_.kind == StoreErrorKind::None && conn_.isOpen() &&
            !conn_.isAlive())
            return StoreErrorKind::ConnectionLost;
        return error_.reported();
    }

    long long roundTrips() const { return conn_.roundTrips(); }

    QString StockCount() override {
        error_.clear();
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
        if (!requireSession() || !sendGroupWrites())
            return false;
        dropViewRecords();
        cursor_.startScan(fromCode, toCode);
        listBatch_.drop();
        scanBatch_ = kFirstScanBatch;
        return true;
    }

    bool NextStock() override {
        error_.clear();
        if (!requireSession() || !sendGroupWrites())
            return false;
        return cursor_.next([this] { return fetchBatch(); }, &error_.text);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        error_.clear();
        if (!requireSession() || !sendGroupWrites())
            return false;
        return cursor_.readList(reader, max, listBatch_, &error_.text);
    }

    bool FindStock(const QString& code) override {
        error_.clear();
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
        if (!CheckNewRecord(code, description, &error_.text)) {
            error_.kind = StoreErrorKind::Refused;
            return false;
        }
        if (!requireGroupSound())
            return false;
        dropViewRecords();
        if (group_.open) {
            // The new record waits to go with its fields as one INSERT when the group is next
            // sent (for a save: with the COMMIT), so a copy costs no round trip of its own. A
            // code taken meanwhile is refused then, and nothing of the group is kept.
            if ((group_.addWaiting || !group_.addedFields.empty()) && !sendGroupWrites())
                return false;
            cursor_.makeAdded(code, description);
            group_.added = cursor_.current();
            group_.addWaiting = true;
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
            error_.text = QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
            error_.kind = StoreErrorKind::Refused;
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
        return store::SetupField(meta_, name, /*withReadOnly=*/false, &error_.text);
    }

    bool BeginWrites() override {
        error_.clear();
        if (!requireSession())
            return false;
        if (group_.open) {
            error_.text = QStringLiteral("A group of writes is already open");
            return false;
        }
        // BEGIN goes to the server with the group's first writes.
        dropViewRecords();
        group_ = Group();
        group_.open = true;
        return true;
    }

    bool CommitWrites() override {
        error_.clear();
        if (!connected_) {
            error_.text = QStringLiteral("Not logged in to a company");
            return false;
        }
        if (!group_.open) {
            error_.text = QStringLiteral("No group of writes is open");
            return false;
        }
        bool committed = false;
        if (group_.failed)
            error_.text = QStringLiteral("Saving the group of writes failed: an earlier write of "
                                         "this group failed, so none was kept");
        else if (!conn_.isAlive())
            error_.text = QStringLiteral("Saving the group of writes failed: the connection to %1 "
                                         "was lost")
                              .arg(conn_.address().server());
        else if (!(committed = sendGroupWrites(Send::Commit)))
            error_.text = QStringLiteral("Saving the group of writes failed: ") + error_.text;
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        if (group_.open)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        error_.clear();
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
        error_.clear();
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

    // ---- The recost's read and log ----

    // A cursor over the whole table, fetched in batches: one snapshot (the group's own, or a
    // read-only transaction of its own outside a group) without holding every row at once.
    bool ReadBomRecords(BomRecordReader& reader, int slots) override {
        error_.clear();
        cursor_.reset();
        if (!requireSession() || !requireGroupSound())
            return false;
        slots = std::clamp(slots, 0, kComponentSlots);
        // Inside a group the read sees the group's own writes: what waits is sent first, and
        // the group's transaction is begun if nothing has begun it yet.
        if (!sendGroupWrites())
            return false;
        if (group_.open && !group_.started) {
            const Result begin = conn_.exec("BEGIN");
            if (!begin.ok()) {
                setFailure(QStringLiteral("Reading the stock records failed"), begin);
                return false;
            }
            group_.started = true;
        }
        const bool own = !group_.open;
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
        // The compact copy of the slots, one text a record; only a company of an older
        // format that was not upgraded has the slots alone.
        const bool compact = meta_.schemaVersion >= store::kBomLinesSchemaVersion;
        const QByteArray declare =
            "DECLARE replikat_bom NO SCROLL CURSOR FOR " +
            (compact ? store::CompactBomRecordsSql() : store::BomRecordsSql(slots));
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
        std::vector<BomLineView> lines;
        constexpr int first = store::kBomRecordFixedColumns;
        for (;;) {
            const Result batch = conn_.exec("FETCH FORWARD 2000 FROM replikat_bom");
            if (!batch.ok()) {
                unwind.done = true; // a failed statement ends the cursor with the transaction
                return fail(QStringLiteral("Reading the stock records failed"), batch);
            }
            const int rows = batch.rows();
            const auto utf8 = [&batch](int i, int column) {
                return QUtf8StringView(PQgetvalue(batch.get(), i, column),
                                       PQgetlength(batch.get(), i, column));
            };
            for (int i = 0; i < rows; ++i) {
                BomRecordRow row;
                row.code = utf8(i, 0);
                row.description = utf8(i, 1);
                row.lastPurchasePrice = store::ListPrice(batch.number(i, 2));
                row.averageCostPrice = store::ListPrice(batch.number(i, 3));
                row.salesPrice = store::ListPrice(batch.number(i, 4));
                if (compact) {
                    const QUtf8StringView packed = utf8(i, first);
                    QString why;
                    if (!store::HandOverPacked(reader, row,
                                               QByteArrayView(packed.data(), packed.size()), slots,
                                               &lines, &why)) {
                        error_.set(StoreErrorKind::Damaged, why);
                        return false; // the unwind ends the cursor
                    }
                    continue;
                }
                lines.clear();
                for (int k = 0; k < slots; ++k) {
                    const QUtf8StringView code = utf8(i, first + 2 * k);
                    if (!code.isEmpty())
                        lines.push_back(
                            {k + 1, code, store::ListPrice(batch.number(i, first + 2 * k + 1))});
                }
                row.lineCount = static_cast<int>(lines.size());
                row.lines = lines.data();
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
        Params params = pg::RecostLogParams(entry, QDateTime::currentDateTimeUtc(), userName_);
        if (group_.open) {
            group_.pending.push_back({pg::InsertRecostLogSql(), std::move(params),
                                      QStringLiteral("Recording the recost of %1 failed")
                                          .arg(ShownInMessage(entry.code)),
                                      QString()});
            return true;
        }
        const Result r = conn_.exec(pg::InsertRecostLogSql().constData(), params);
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
        if (group_.open) {
            error_.kind = StoreErrorKind::ConnectionLost;
            error_.text = QStringLiteral("The connection to %1 was lost; the group of writes "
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
            error_.kind = conn_.openFailureKind();
        if (!opened || !holdAgain() || !prepareStatements()) {
            if (error_.text.isEmpty())
                error_.text = why;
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

    // After a refused write the group can only be abandoned.
    bool requireGroupSound() {
        if (group_.open && group_.failed) {
            error_.text =
                QStringLiteral("An earlier write of this group failed; abandon the group");
            return false;
        }
        return true;
    }

    // The user's hold is an advisory lock of the server session, so it ends with it.
    store::LogOnSteps::Hold takeHold(const QString& key, const QString& userName) {
        const Result r = conn_.exec("SELECT pg_try_advisory_lock($1::bigint)",
                                    Params().add(pg::UserHoldKey(key)));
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

    // The record added in the group with every field written to it, as one INSERT.
    static void addedInsertStatement(const store::StockRecord& record,
                                     const std::vector<int>& fields, QByteArray* sql,
                                     Params* params) {
        QByteArray columns = "stock_code, description";
        QByteArray values = "$1, $2";
        params->add(record.code).add(record.texts[kDescriptionField]);
        for (const int field : fields) {
            if (field == kDescriptionField)
                continue; // its value is already the second
            const StockField& f = StockFields().at(field);
            columns += ", " + f.column;
            values += ", $" + QByteArray::number(params->size() + 1);
            if (f.kind == FieldKind::Text)
                params->add(record.texts[static_cast<size_t>(field)]);
            else
                params->add(record.numbers[static_cast<size_t>(field)]);
        }
        *sql = "INSERT INTO stock (" + columns + ") VALUES (" + values + ")";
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

    enum class Send { Waiting, Commit };

    // Sends the open group's BEGIN (first time) and waiting writes in one round trip (the
    // record the group added goes as one INSERT with its fields), with Send::Commit the COMMIT
    // too, and checks every answer in order. The COMMIT runs on the server only when every
    // write before it succeeded; it goes with them only when no answer needs a look first (an
    // update of an existing record must have found it). A refused write fails the group,
    // rolled back at once, with error_.text naming the field, or saying that the added code
    // was taken meanwhile (kind Refused). Without a group, or with nothing to send, true
    // without a round trip.
    bool sendGroupWrites(Send send = Send::Waiting) {
        if (!group_.open)
            return true;
        if (group_.failed) {
            error_.text =
                QStringLiteral("An earlier write of this group failed; abandon the group");
            return false;
        }
        const bool waiting =
            group_.addWaiting || !group_.addedFields.empty() || !group_.pending.empty();
        if (send == Send::Waiting && !waiting)
            return true;
        if (send == Send::Commit && !waiting && !group_.started)
            return true; // nothing to keep
        const bool answersToLookAt =
            std::any_of(group_.pending.begin(), group_.pending.end(),
                        [](const PendingWrite& w) { return !w.code.isEmpty(); });
        if (send == Send::Commit && answersToLookAt)
            return sendGroupWrites(Send::Waiting) && sendGroupWrites(Send::Commit);

        enum class Step { Begin, Prepare, AddedWrites, Write, Commit };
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
            if (group_.addWaiting || !group_.addedFields.empty()) {
                QByteArray sql;
                Params params;
                if (group_.addWaiting)
                    addedInsertStatement(group_.added, group_.addedFields, &sql, &params);
                else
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
                if (r.ok())
                    break;
                if (group_.addWaiting && r.sqlState() == "23505") {
                    // The primary key is the only unique key: the code was taken meanwhile.
                    failure = QStringLiteral("Stock code %1 already exists")
                                  .arg(ShownInMessage(group_.added.code));
                    taken = true;
                    break;
                }
                failure = QStringLiteral("Writing stock record %1 failed: %2")
                              .arg(ShownInMessage(group_.added.code), conn_.describe(r));
                diagnose = r.sqlState().startsWith("22") || r.sqlState().startsWith("23") ||
                           r.sqlState() == "P0001";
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
        // The COMMIT went out but the connection ended before its answer: the server may well
        // have kept the writes, and saying "not saved" would invite a second copy.
        if (!failure.isEmpty() && send == Send::Commit && !conn_.isAlive())
            failure += QStringLiteral(". The server may have kept the writes before the "
                                      "connection ended: look before writing them again");
        if (failure.isEmpty()) {
            group_.started = send != Send::Commit;
            group_.addWaiting = false;
            group_.added = store::StockRecord();
            group_.addedFields.clear();
            group_.pending.clear();
            return true;
        }
        if (conn_.isAlive() && conn_.inTransaction())
            conn_.exec("ROLLBACK");
        if (diagnose)
            failure = nameRefusedField(group_.added, group_.addedFields, failure);
        group_.started = false;
        group_.failed = true;
        error_.set(taken ? StoreErrorKind::Refused
                         : (conn_.isAlive() ? error_.kind : StoreErrorKind::ConnectionLost),
                   failure);
        return false;
    }

    void setFailure(const QString& what, const Result& r) {
        error_.set(conn_.kindOf(r), what + QStringLiteral(": ") + conn_.describe(r));
    }

    // The server store's steps of the shared log-on.
    class LogOnSteps final : public store::LogOnSteps {
    public:
        LogOnSteps(PgCompanyStore& store, const QString& uri) : s_(store), uri_(uri) {}

        bool openCompany(store::CompanyMeta* meta, store::StoreError* error) override {
            if (pg::OpenCompany(uri_, &s_.conn_, meta, &error->text, /*upgrade=*/true,
                                &error->kind))
                return true;
            if (error->kind == StoreErrorKind::ConnectionLost)
                error->kind = s_.conn_.openFailureKind();
            return false;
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
                error_.text = QStringLiteral("The company %1 cannot be opened: %2")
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
                error_.text =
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
        listBatch_.drop();
        updateNames_.clear();
        conn_.close(); // ends the user's hold with the server session
        connected_ = false;
    }

    // One batch of the scan, in rows that grow from batch to batch so that a long pass makes
    // few round trips; *asked is how many were asked for.
    bool queryBatch(const store::StockCursor::BatchStart& start, Result* result, int* asked) {
        const char* statement = start.first ? (start.bounded ? "scan_from_to" : "scan_from")
                                            : (start.bounded ? "scan_after_to" : "scan_after");
        if (start.first)
            scanBatch_ = kFirstScanBatch;
        *asked = scanBatch_;
        scanBatch_ = qMin(scanBatch_ * 4, kLargestScanBatch);
        Params params;
        params.add(start.key);
        if (start.bounded)
            params.add(cursor_.scan().to);
        params.add(static_cast<long long>(*asked));
        *result = conn_.execPrepared(statement, params);
        if (!result->ok()) {
            setFailure(QStringLiteral("Reading the stock records failed"), *result);
            return false;
        }
        return true;
    }

    bool fetchBatch() {
        listBatch_.drop(); // NextStock goes on after the last code handed out
        Result r;
        int asked = 0;
        if (!queryBatch(cursor_.beginBatch(), &r, &asked))
            return false;
        const int n = r.rows();
        std::vector<store::ScanRow>& rows = cursor_.scan().rows;
        rows.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row)
            rows.push_back({r.text(row, 0), r.text(row, 1), r.number(row, 2)});
        return cursor_.endBatch(static_cast<size_t>(asked));
    }

    // The list pass's batches: the server's answer read row by row, and kept between calls
    // so that a pass in short calls still makes one round trip a batch.
    class ListBatch final : public store::StockCursor::ListBatch {
    public:
        explicit ListBatch(PgCompanyStore& store) : s_(store) {}

        bool fetch(const store::StockCursor::BatchStart& start) override {
            drop();
            int asked = 0;
            if (!s_.queryBatch(start, &result_, &asked)) {
                failed_ = true;
                return false;
            }
            rows_ = result_.rows();
            last_ = rows_ < asked;
            return true;
        }
        bool next() override {
            if (row_ + 1 >= rows_) {
                rows_ = 0; // used up: the next call fetches after the last code
                return false;
            }
            ++row_;
            code_ = result_.textInto(row_, 0, codeBuffer_);
            return true;
        }
        bool failed() const override { return failed_; }
        QStringView code() override { return code_; }
        QStringView description() override { return result_.textInto(row_, 1, descriptionBuffer_); }
        double lastPurchasePrice() override { return result_.number(row_, 2); }
        bool last() const override { return last_; }
        void pause() override {}
        bool holding() const override { return row_ + 1 < rows_; }
        void drop() {
            result_ = Result();
            row_ = -1;
            rows_ = 0;
            failed_ = false;
        }

    private:
        PgCompanyStore& s_;
        Result result_;
        int row_ = -1;
        int rows_ = 0;
        bool last_ = false;
        bool failed_ = false;
        QStringView code_;
        store::TextBuffer codeBuffer_;
        store::TextBuffer descriptionBuffer_;
    };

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
            error_.text = QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
            error_.kind = StoreErrorKind::NotFound;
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
            error_.text = QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
            error_.kind = StoreErrorKind::NotFound;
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
        bool addWaiting = false;      // `added` itself is not on the server yet
        std::vector<int> addedFields; // the fields written to it, each once
        std::vector<PendingWrite> pending;
    };
    struct ViewRecords {
        QElapsedTimer age; // valid while there are records
        QString product;
        QHash<QString, store::StockRecord> records;
        QSet<QString> missing;
    };

    store::StoreError error_;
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
    ListBatch listBatch_{*this};                  // the list pass's batch, kept between calls
    int scanBatch_ = kFirstScanBatch;
    ViewRecords view_;
    QString lastLoadedCode_;     // the record looked up last, when it has components
    QStringList lastComponents_; // its component codes
};

} // namespace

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
