/*
 * Implements StockDataComponent over one company's SQLite database as the session-bound store that
 * CreateStore returns, plus folder queries that need no session. Connect runs the shared log-on
 * through LogOnSteps, which opens the connection into db_, looks up the user, takes the
 * SessionHold and prepares the session's statements. Reads go through a StockCursor holding the
 * scan and the current record, with scans fetched in keyed batches that each end their read before
 * the call returns. Each write is its own transaction unless BeginWrites has opened a group, in
 * which case writes join it until CommitWrites or AbandonWrites. Slot changes inside a group are
 * remembered, and their packed BOM lines are rebuilt before the group commits or the BOMs are
 * read.
 */
#include "sqlitestore.h"

#include "companyschema.h"
#include "recostlog.h"
#include "sessionhold.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"
#include "stockdata/shared/logon.h"
#include "stockdata/shared/storecursor.h"

#include "core/numbertext.h"

#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace replikat {
namespace {

using store::OpenMode;

// Rows fetched per step of a scan. Short batches keep no read snapshot open between
// NextStock calls, so other processes' writes and our own FindStock/PutStockField in the
// middle of a scan never meet a long-lived read transaction.
constexpr int kScanBatch = 256;
// The list pass keeps no rows and lets its statement go when a call ends, so its batches can
// be longer: fewer seeks and statement restarts.
constexpr int kListBatch = 4096;

class SqliteCompanyStore final : public StockDataComponent {
public:
    ~SqliteCompanyStore() override { closeSession(); }

    QString LastError() const override { return error_.text; }
    StoreErrorKind LastErrorKind() const override { return error_.reported(); }

    QString StockCount() override {
        error_.clear();
        // Without a session the count reads as "0" with the error set, so a caller tells this
        // apart from an empty company by LastError.
        if (!requireSession())
            return QStringLiteral("0");
        const int rc = countStmt_.step();
        QString result = QStringLiteral("0");
        if (rc == SQLITE_ROW)
            result = QString::number(countStmt_.integer(0));
        else
            setSqlError(QStringLiteral("Counting the stock records failed"));
        // The prepared count is reset after each use, so the read it started ends within this
        // call.
        countStmt_.reset();
        return result;
    }

    bool Connect(const QString& dataPath, const QString& userName,
                 const QString& password) override {
        error_.clear();
        // Any previous session is closed first, together with its hold and any open group. A
        // failed log-on leaves the store disconnected.
        closeSession();
        LogOnSteps steps(*this, dataPath);
        store::Session session;
        if (!store::LogOn(steps, userName, password, &session, &error_))
            return false;
        // Session fields are taken only once the log-on has succeeded.
        meta_ = session.meta;
        userName_ = session.userName;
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
        // startScan only records the range; rows are fetched by the first NextStock.
        cursor_.startScan(fromCode, toCode);
        return true;
    }

    bool NextStock() override {
        error_.clear();
        if (!requireSession())
            return false;
        // The cursor calls fetchBatch whenever its buffered rows run out.
        return cursor_.next([this] { return fetchBatch(); }, &error_.text);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        error_.clear();
        // The current record is dropped before the session check, so even a refused call leaves no
        // record current.
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        ListBatch batches(*this);
        return cursor_.readList(reader, max, batches, &error_.text);
    }

    bool FindStock(const QString& code) override {
        error_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        return loadRecord(code, /*reportMissing=*/true);
    }

    QString GetStockField(const QString& name) override {
        error_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&error_.text))
            return QString();
        // A negative index means the name cannot be read, with the reason already set in error_.
        const int field = FieldToAccess(name, &error_.text);
        if (field < 0)
            return QString();
        QString value;
        // When the cursor holds only scan columns, it loads the full record by code through
        // loadRecord, which reports a vanished record as NotFound.
        if (!cursor_.fieldValue(
                field,
                [this](const QString& code) { return loadRecord(code, /*reportMissing=*/true); },
                &value))
            return QString();
        return value;
    }

    bool AddStock(const QString& code, const QString& description) override {
        error_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        if (!requireWritable())
            return false;
        if (!CheckNewRecord(code, description, &error_.text))
            return false;
        std::optional<sql::WriteTransaction> transaction;
        QString why;
        // Inside a group no transaction of its own is made, and the insert joins the group's
        // transaction.
        if (!beginOwnTransaction(transaction, &why)) {
            setSqlError(QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)));
            return false;
        }
        // The primary key decides: a code another process added a moment ago is refused here
        // too, with nothing overwritten.
        insertStmt_.bindText(1, code);
        insertStmt_.bindText(2, description);
        const int rc = insertStmt_.step();
        insertStmt_.reset();
        if (rc != SQLITE_DONE) {
            if (db_.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY)
                error_.text =
                    QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
            else
                setSqlError(
                    QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)));
            return false;
        }
        // Inside a group, transaction is empty, so nothing commits here and the group's commit
        // decides.
        if (transaction && !transaction->commit(&why)) {
            setSqlError(QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)));
            return false;
        }
        // The new record becomes current only after its write is committed or has joined the
        // group.
        cursor_.makeAdded(code, description);
        return true;
    }

    bool PutStockField(const QString& name, const QString& value) override {
        error_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&error_.text) || !requireWritable())
            return false;
        int field = -1;
        double number = 0;
        // CheckFieldWrite yields the field index and, for a number field, the parsed value. An
        // index below 0 with true returned means the write is accepted without storing anything.
        if (!CheckFieldWrite(name, value, cursor_.current().code, &field, &number, &error_.text))
            return false;
        if (field < 0)
            return true;
        const StockField& f = StockFields().at(field);

        sql::Statement& update = updateStatement(field);
        // An update statement is prepared on first use for each field. If it is still unprepared,
        // preparing failed and left its message in error_.
        if (!update.isPrepared())
            return false;
        std::optional<sql::WriteTransaction> transaction;
        QString why;
        if (!beginOwnTransaction(transaction, &why)) {
            setSqlError(QStringLiteral("Writing %1 failed").arg(f.name));
            return false;
        }
        if (f.kind == FieldKind::Number)
            update.bindDouble(1, number);
        else
            update.bindText(1, value);
        update.bindText(2, cursor_.current().code);
        const int rc = update.step();
        update.reset();
        if (rc != SQLITE_DONE) {
            setSqlError(QStringLiteral("Writing %1 failed").arg(f.name));
            return false;
        }
        // Zero changes means no row has this code any more. Returning here rolls back the write's
        // own transaction through its destructor.
        if (sqlite3_changes(db_.handle()) != 1) {
            error_.text = QStringLiteral("Stock record %1 no longer exists")
                              .arg(ShownInMessage(cursor_.current().code));
            return false;
        }
        // The compact copy of the slots follows them in the same transaction: at once for a
        // write of its own, once per record before a group commits or reads the BOMs.
        if (hasBomLines() && store::IsComponentField(field)) {
            if (group_) {
                bomLinesDue_.insert(cursor_.current().code);
            } else if (!refreshBomLines(cursor_.current().code)) {
                return false;
            }
        }
        if (transaction && !transaction->commit(&why)) {
            setSqlError(QStringLiteral("Writing %1 failed").arg(f.name));
            return false;
        }
        // The cursor keeps the written value, so later reads of the current record agree with the
        // database without a reload.
        cursor_.storeField(field, value, number);
        return true;
    }

    QString GetSetupField(const QString& name) override {
        error_.clear();
        if (!requireSession())
            return QString();
        return store::SetupField(meta_, name, /*withReadOnly=*/true, &error_.text);
    }

    bool BeginWrites() override {
        error_.clear();
        if (!requireSession() || !requireWritable())
            return false;
        // Groups do not nest.
        if (group_) {
            error_.text = QStringLiteral("A group of writes is already open");
            return false;
        }
        auto group = std::make_unique<sql::WriteTransaction>(db_);
        QString why;
        if (!group->begin(&why)) {
            setSqlError(QStringLiteral("Starting a group of writes failed"));
            return false;
        }
        // The group is stored only once BEGIN IMMEDIATE has succeeded, so a failed start leaves no
        // group open.
        group_ = std::move(group);
        return true;
    }

    bool CommitWrites() override {
        error_.clear();
        if (!requireSession())
            return false;
        if (!group_) {
            error_.text = QStringLiteral("No group of writes is open");
            return false;
        }
        // The BOM lines still due are rebuilt inside the group's transaction, so they commit
        // together with the slots. If the rebuild fails, the whole group rolls back.
        if (!refreshDueBomLines()) {
            error_.text = QStringLiteral("Saving the group of writes failed: ") + error_.text;
            endGroup(false);
            return false;
        }
        QString why;
        const bool committed = group_->commit(&why);
        if (!committed)
            setSqlError(QStringLiteral("Saving the group of writes failed"));
        // The group ends whether or not it committed; a failed commit also drops the current
        // record.
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        // Without a group nothing happens, and unlike the other calls the last error is left
        // untouched.
        if (group_)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        error_.clear();
        if (!requireSession())
            return false;
        CopyLogEntry row = entry;
        // The time (in UTC) and the user are always set here, whatever the caller put in them.
        row.when = QDateTime::currentDateTimeUtc();
        row.user = userName_;
        std::optional<sql::WriteTransaction> transaction;
        QString why;
        if (!beginOwnTransaction(transaction, &why) || !store::InsertCopyLog(db_, row, &why) ||
            (transaction && !transaction->commit(&why))) {
            error_.text = QStringLiteral("Recording the copy %1 failed: %2")
                              .arg(ShownInMessage(entry.newCode), why);
            return false;
        }
        return true;
    }

    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override {
        error_.clear();
        // entries is emptied even when the call then fails.
        entries->clear();
        if (!requireSession())
            return false;
        QString why;
        if (!store::ReadCopyLogRows(db_, since, entries, &why)) {
            error_.text = QStringLiteral("Reading the log of copies failed: ") + why;
            return false;
        }
        return true;
    }

    // ---- The recost's read and log ----

    // One statement over the whole table: inside a group it sees the group's writes, outside
    // one it reads a single snapshot. The compact copy of the slots is read from the index
    // that holds it with the prices; a company of an older format opened read-only has only
    // the slots.
    bool ReadBomRecords(BomRecordReader& reader, int slots) override {
        error_.clear();
        cursor_.reset();
        // The scan state is reset, and BOM lines a group still owes are rebuilt first, so the read
        // sees them in step with the slots.
        if (!requireSession() || !refreshDueBomLines())
            return false;
        // The slot count is kept within 0 and kComponentSlots, so for example -3 becomes 0.
        slots = std::clamp(slots, 0, kComponentSlots);
        const bool compact = hasBomLines();
        sql::Statement st;
        const QByteArray sql =
            compact ? store::CompactBomRecordsSql() : store::BomRecordsSql(slots);
        if (!st.prepare(db_.handle(), sql.constData(), &error_.text))
            return false;
        std::vector<BomLineView> lines;
        constexpr int first = store::kBomRecordFixedColumns;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            BomRecordRow row;
            // These text views point into sqlite's current row and stay valid only until the next
            // step.
            row.code = st.utf8(0);
            row.description = st.utf8(1);
            row.lastPurchasePrice = store::ListPrice(st.real(2));
            row.averageCostPrice = store::ListPrice(st.real(3));
            row.salesPrice = store::ListPrice(st.real(4));
            if (compact) {
                const QUtf8StringView packed = st.utf8(first);
                QString why;
                // HandOverPacked unpacks the compact copy into lines and gives the row to the
                // reader itself. A copy it cannot read marks the failure as Damaged.
                if (!store::HandOverPacked(reader, row,
                                           QByteArrayView(packed.data(), packed.size()), slots,
                                           &lines, &why)) {
                    error_.set(StoreErrorKind::Damaged, why);
                    return false;
                }
                continue;
            }
            lines.clear();
            for (int i = 0; i < slots; ++i) {
                const QUtf8StringView code = st.utf8(first + 2 * i);
                if (!code.isEmpty())
                    lines.push_back({i + 1, code, store::ListPrice(st.real(first + 2 * i + 1))});
            }
            row.lineCount = static_cast<int>(lines.size());
            // lines is reused from row to row, so its data pointer holds only while take runs.
            row.lines = lines.data();
            reader.take(row);
        }
        if (rc != SQLITE_DONE) {
            setSqlError(QStringLiteral("Reading the stock records failed"));
            return false;
        }
        return true;
    }

    bool AddRecostLog(const RecostLogEntry& entry) override {
        error_.clear();
        if (!requireSession() || !requireWritable())
            return false;
        RecostLogEntry row = entry;
        // As for copies, the time and user are always set here.
        row.when = QDateTime::currentDateTimeUtc();
        row.user = userName_;
        std::optional<sql::WriteTransaction> transaction;
        QString why;
        if (!beginOwnTransaction(transaction, &why) || !store::InsertRecostLog(db_, row, &why) ||
            (transaction && !transaction->commit(&why))) {
            error_.text = QStringLiteral("Recording the recost of %1 failed: %2")
                              .arg(ShownInMessage(entry.code), why);
            return false;
        }
        return true;
    }

private:
    bool requireSession() {
        if (connected_)
            return true;
        error_.text = QStringLiteral("Not logged in to a company");
        return false;
    }

    bool requireWritable() {
        if (!meta_.readOnly)
            return true;
        error_.text = QStringLiteral("The company %1 is read-only here and cannot be changed")
                          .arg(meta_.name);
        return false;
    }

    // Outside a group every write is its own durable transaction; inside one the group's
    // transaction holds it, and a failed statement undoes only itself.
    bool beginOwnTransaction(std::optional<sql::WriteTransaction>& transaction, QString* why) {
        if (group_)
            return true;
        transaction.emplace(db_);
        return transaction->begin(why);
    }

    // Companies of a format from kBomLinesSchemaVersion on carry the compact bom_lines column;
    // older ones have only the slots.
    bool hasBomLines() const { return meta_.schemaVersion >= store::kBomLinesSchemaVersion; }

    // Makes bom_lines of record `code` again from its slots as they stand in this transaction.
    bool refreshBomLines(const QString& code) {
        const QString failure =
            QStringLiteral("Writing the BOM of stock record %1 failed").arg(ShownInMessage(code));
        // Both statements are prepared together on first use. If either fails, the slots statement
        // is finalized, so the next call tries both again.
        if (!slotsStmt_.isPrepared() &&
            (!slotsStmt_.prepare(db_.handle(),
                                 store::ComponentSlotsSql("WHERE stock_code = ?1").constData(),
                                 &error_.text) ||
             !bomLinesStmt_.prepare(db_.handle(),
                                    "UPDATE stock SET bom_lines = ?1 WHERE stock_code = ?2",
                                    &error_.text))) {
            slotsStmt_.finalize();
            return false;
        }
        slotsStmt_.bindText(1, code);
        const int rc = slotsStmt_.step();
        const QByteArray packed =
            rc == SQLITE_ROW ? store::PackBomLinesOfRow(slotsStmt_) : QByteArray();
        slotsStmt_.reset();
        if (rc == SQLITE_DONE)
            return true; // no such record: nothing to follow
        if (rc != SQLITE_ROW) {
            setSqlError(failure);
            return false;
        }
        bomLinesStmt_.bindUtf8(1, packed);
        bomLinesStmt_.bindText(2, code);
        const int done = bomLinesStmt_.step();
        bomLinesStmt_.reset();
        if (done != SQLITE_DONE) {
            setSqlError(failure);
            return false;
        }
        return true;
    }

    // The records whose slots the open group changed, brought up to date.
    bool refreshDueBomLines() {
        if (!group_)
            return true;
        // A record leaves the set only once it has been rebuilt, so after a failure the remaining
        // records stay due.
        for (auto it = bomLinesDue_.begin(); it != bomLinesDue_.end();) {
            if (!refreshBomLines(*it))
                return false;
            it = bomLinesDue_.erase(it);
        }
        return true;
    }

    // A group that did not commit rolls back (the destructor of the transaction), and the
    // record it added or changed may be gone or stale, so none stays current.
    void endGroup(bool committed) {
        bomLinesDue_.clear();
        group_.reset();
        if (!committed)
            cursor_.clearCurrent();
    }

    void setSqlError(const QString& what) {
        // The kind is classified from the extended code, so callers can act on LastErrorKind as
        // well as on the text.
        error_.set(store::KindOfFailure(db_.extendedCode()),
                   what + QStringLiteral(": ") +
                       store::DescribeFailure(db_.extendedCode(), db_.message()));
    }

    // The embedded store's steps of the shared log-on.
    class LogOnSteps final : public store::LogOnSteps {
    public:
        LogOnSteps(SqliteCompanyStore& store, const QString& dir) : s_(store), dir_(dir) {}

        bool openCompany(store::CompanyMeta* meta, store::StoreError* error) override {
            StoreErrorKind kind = StoreErrorKind::None;
            // Session mode opens the connection into the store's own db_, so the connection
            // outlives this helper.
            if (store::OpenCompany(dir_, OpenMode::Session, &s_.db_, meta, &error->text, &kind))
                return true;
            error->kind = kind;
            return false;
        }

        bool findUser(const QString& key, QString* name, QString* hash,
                      store::StoreError* error) override {
            sql::Statement st;
            if (!st.prepare(s_.db_.handle(),
                            "SELECT name, password_hash FROM users WHERE name_key = ?1",
                            &error->text))
                return false;
            st.bindText(1, key);
            // An unknown user is not an error here: name and hash are left untouched, true is
            // returned, and the shared log-on decides.
            const int rc = st.step();
            if (rc == SQLITE_ROW) {
                *name = st.text(0);
                *hash = st.text(1);
            } else if (rc != SQLITE_DONE) {
                s_.setSqlError(QStringLiteral("Reading the users of the company failed"));
                return false;
            }
            return true;
        }

        Hold holdSession(const QString& key, const QString&, const store::CompanyMeta& meta,
                         store::StoreError* error) override {
            // A company that cannot be written takes the shared hold, so read-only sessions of one
            // user may meet.
            switch (
                s_.hold_.acquire(store::DatabasePath(dir_), key, !meta.readOnly, &error->text)) {
            case store::SessionHold::Result::Held:
                return Hold::Held;
            case store::SessionHold::Result::InUse:
                return Hold::InUse;
            case store::SessionHold::Result::Failed:
                break;
            }
            error->kind = StoreErrorKind::Other;
            return Hold::Failed;
        }

        // A failure leaves its message in the store's error_, not in the given error.
        bool startSession(store::StoreError*) override { return s_.prepareStatements(); }

        void closeCompany() override { s_.closeSession(); }

    private:
        SqliteCompanyStore& s_;
        const QString dir_;
    };

    bool prepareStatements() {
        const auto prep = [this](sql::Statement& st, const char* text) {
            return st.prepare(db_.handle(), text, &error_.text);
        };
        // && stops at the first statement that fails, leaving its message in error_. Every scan
        // uses ?3 as its row limit, and the unbounded scans leave ?2 unused.
        return prep(countStmt_, "SELECT count(*) FROM stock") &&
               prep(selectStmt_, store::SelectRecordSql().constData()) &&
               prep(insertStmt_, "INSERT INTO stock (stock_code, description) VALUES (?1, ?2)") &&
               prep(scanFromStmt_, "SELECT stock_code, description, last_purchase_price "
                                   "FROM stock WHERE stock_code >= ?1 "
                                   "ORDER BY stock_code LIMIT ?3") &&
               prep(scanAfterStmt_, "SELECT stock_code, description, last_purchase_price "
                                    "FROM stock WHERE stock_code > ?1 "
                                    "ORDER BY stock_code LIMIT ?3") &&
               prep(scanFromToStmt_, "SELECT stock_code, description, last_purchase_price "
                                     "FROM stock WHERE stock_code >= ?1 AND stock_code <= ?2 "
                                     "ORDER BY stock_code LIMIT ?3") &&
               prep(scanAfterToStmt_, "SELECT stock_code, description, last_purchase_price "
                                      "FROM stock WHERE stock_code > ?1 AND stock_code <= ?2 "
                                      "ORDER BY stock_code LIMIT ?3");
    }

    sql::Statement& updateStatement(int field) {
        // The vector is sized once to the field count and filled lazily, with one statement per
        // field index.
        if (updateStmts_.empty())
            updateStmts_.resize(static_cast<size_t>(StockFields().size()));
        sql::Statement& st = updateStmts_[static_cast<size_t>(field)];
        if (!st.isPrepared())
            st.prepare(db_.handle(), store::UpdateFieldSql(field).constData(), &error_.text);
        return st;
    }

    void closeSession() {
        // The group rolls back and every statement is finalized before the connection closes. The
        // session lock is released last, so it lasts as long as the connection.
        group_.reset();
        cursor_.reset();
        countStmt_.finalize();
        selectStmt_.finalize();
        insertStmt_.finalize();
        scanFromStmt_.finalize();
        scanAfterStmt_.finalize();
        scanFromToStmt_.finalize();
        scanAfterToStmt_.finalize();
        updateStmts_.clear();
        slotsStmt_.finalize();
        bomLinesStmt_.finalize();
        bomLinesDue_.clear();
        db_.close();
        hold_.release();
        connected_ = false;
    }

    // The statement of the scan's next batch of rows, bound and ready to step.
    // The list pass's batches: the scan statement stepped straight into reused buffers, and let
    // go whenever the pass stops, so that no read stays open between calls; the batches are as
    // short as NextStock's.
    class ListBatch final : public store::StockCursor::ListBatch {
    public:
        explicit ListBatch(SqliteCompanyStore& store) : s_(store) {}
        ~ListBatch() override { release(); }
        ListBatch(const ListBatch&) = delete;
        ListBatch& operator=(const ListBatch&) = delete;

        bool fetch(const store::StockCursor::BatchStart& start) override {
            // The previous batch's statement, which may be the same one, is reset before the next
            // batch is bound.
            release();
            st_ = &s_.bindBatch(start, kListBatch);
            rows_ = 0;
            return true;
        }
        bool next() override {
            if (!st_)
                return false;
            const int rc = st_->step();
            if (rc == SQLITE_ROW) {
                ++rows_;
                // code_ views codeBuffer_, which the next row overwrites.
                code_ = st_->textInto(0, s_.codeBuffer_);
                return true;
            }
            if (rc != SQLITE_DONE) {
                failed_ = true;
                s_.setSqlError(QStringLiteral("Reading the stock records failed"));
            }
            // At the end of a batch, or on a failure, the statement is reset at once, so no read
            // stays open.
            release();
            return false;
        }
        bool failed() const override { return failed_; }
        QStringView code() override { return code_; }
        QStringView description() override { return st_->textInto(1, s_.descriptionBuffer_); }
        double lastPurchasePrice() override { return st_->real(2); }
        // A batch of fewer than kListBatch rows was the last one, so 4095 rows ends the pass.
        // Exactly 4096 asks for another batch, which may come back empty.
        bool last() const override { return rows_ < kListBatch; }
        void pause() override { release(); }
        bool holding() const override { return false; }

    private:
        void release() {
            if (st_)
                st_->reset();
            st_ = nullptr;
        }
        SqliteCompanyStore& s_;
        sql::Statement* st_ = nullptr;
        QStringView code_;
        int rows_ = 0;
        bool failed_ = false;
    };

    sql::Statement& bindBatch(const store::StockCursor::BatchStart& start, int rows) {
        // first picks >= for the scan's starting key, and otherwise > to go on after the last code
        // seen. bounded adds the scan's upper limit as ?2.
        sql::Statement& st = start.first ? (start.bounded ? scanFromToStmt_ : scanFromStmt_)
                                         : (start.bounded ? scanAfterToStmt_ : scanAfterStmt_);
        st.bindText(1, start.key);
        if (start.bounded)
            st.bindText(2, cursor_.scan().to);
        st.bindInt(3, rows);
        return st;
    }

    bool fetchBatch() {
        sql::Statement& st = bindBatch(cursor_.beginBatch(), kScanBatch);
        std::vector<store::ScanRow>& rows = cursor_.scan().rows;
        int rc;
        // Rows are copied out as QStrings, so nothing refers into the statement after the reset.
        while ((rc = st.step()) == SQLITE_ROW)
            rows.push_back({st.text(0), st.text(1), st.real(2)});
        if (rc != SQLITE_DONE) {
            setSqlError(QStringLiteral("Reading the stock records failed"));
            st.reset();
            // On failure the partial batch is dropped.
            rows.clear();
            return false;
        }
        st.reset();
        // endBatch is given the batch size, so it can tell from the number of rows fetched whether
        // more may follow.
        return cursor_.endBatch(static_cast<size_t>(kScanBatch));
    }

    bool loadRecord(const QString& code, bool reportMissing) {
        selectStmt_.bindText(1, code);
        const int rc = selectStmt_.step();
        if (rc == SQLITE_ROW) {
            // FullRecord reads every field by index through these callbacks before the reset ends
            // the row.
            cursor_.current() = store::FullRecord(
                selectStmt_.text(kStockCodeField), [this](int i) { return selectStmt_.text(i); },
                [this](int i) { return selectStmt_.real(i); });
            selectStmt_.reset();
            return true;
        }
        if (rc == SQLITE_DONE) {
            if (reportMissing)
                error_.set(StoreErrorKind::NotFound,
                           QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code)));
        } else {
            setSqlError(QStringLiteral("Reading stock record %1 failed").arg(ShownInMessage(code)));
        }
        selectStmt_.reset();
        // A missing or unreadable record leaves no record current.
        cursor_.clearCurrent();
        return false;
    }

    store::StoreError error_;
    bool connected_ = false;
    sql::Database db_;
    store::SessionHold hold_;
    store::CompanyMeta meta_;
    QString userName_; // as the users table spells it
    sql::Statement countStmt_;
    sql::Statement selectStmt_;
    sql::Statement insertStmt_;
    sql::Statement scanFromStmt_;
    sql::Statement scanAfterStmt_;
    sql::Statement scanFromToStmt_;
    sql::Statement scanAfterToStmt_;
    std::vector<sql::Statement> updateStmts_;
    sql::Statement slotsStmt_;    // a record's slots, to make its bom_lines
    sql::Statement bomLinesStmt_; // and to write them
    QSet<QString> bomLinesDue_;   // records whose bom_lines the open group has to make again
    store::StockCursor cursor_;   // the scan and the current record
    sql::TextBuffer codeBuffer_;  // the list pass decodes into these, reusing their room
    sql::TextBuffer descriptionBuffer_;
    std::unique_ptr<sql::WriteTransaction> group_; // the open group of writes, if any
};

} // namespace

} // namespace replikat

namespace replikat::sqlite {

CompanyInfo ReadCompanyInfo(const QString& dir) {
    CompanyInfo info;
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, store::OpenMode::ReadOnly, &db, &meta, &info.error))
        return info;
    // ok is set only after a successful read-only open, which needs no log-in.
    info.ok = true;
    info.name = meta.name;
    info.dataVersion = meta.dataVersion;
    return info;
}

bool IsCompanyFolder(const QString& dir) {
    // An empty folder name is never a company.
    if (dir.isEmpty())
        return false;
    return QFileInfo(store::DatabasePath(dir)).isFile();
}

bool IsCompanyReadOnly(const QString& dir) {
    return IsCompanyFolder(dir) && !store::CanWriteCompany(dir);
}

std::unique_ptr<StockDataComponent> CreateStore() {
    // The store starts disconnected; Connect opens its session.
    return std::make_unique<SqliteCompanyStore>();
}

} // namespace replikat::sqlite
