/*
 * Serves a company's stock records, users and copy log from one SQLite database as a
 * StockDataComponent, plus free functions that read a company folder's name, data version and
 * writability without logging in. Connect opens the database, checks the password against the
 * users table, takes the per-user SessionHold and prepares the statements; every other call
 * refuses until it has succeeded. Scans walk the stock table in code order in batches of 256,
 * either through NextStock into the cursor's buffered rows or straight to a reader through
 * ReadStockList, and both share the cursor's scan state. Each write commits on its own unless
 * BeginWrites has opened a group, which CommitWrites or AbandonWrites ends.
 */
#include "companystore.h"

#include "companyschema.h"
#include "credentials.h"
#include "fieldcatalogue.h"
#include "storecursor.h"

#include "core/numbertext.h"

#include <QFileInfo>

#include <sqlite3.h>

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

class SqliteCompanyStore final : public StockDataComponent {
public:
    // Finalizes the statements, closes the database and drops the session lock, so a store
    // destroyed while connected leaves no session behind.
    ~SqliteCompanyStore() override { closeSession(); }

    QString LastError() const override { return lastError_; }
    StoreErrorKind LastErrorKind() const override {
        if (lastError_.isEmpty())
            return StoreErrorKind::None;
        // The kind counts only while lastError_ still holds the exact text setKind saw: a later
        // failure that writes different text without calling setKind reads as Other, and a cleared
        // error reads as None.
        return lastError_ == kindText_ ? kind_ : StoreErrorKind::Other;
    }

    QString StockCount() override {
        lastError_.clear();
        if (!requireSession())
            return QStringLiteral("0");
        // count(*) comes back as a single row; the statement is reset after every call, success or
        // not, so the next StockCount can step it again.
        const int rc = countStmt_.step();
        QString result = QStringLiteral("0");
        if (rc == SQLITE_ROW)
            result = QString::number(countStmt_.integer(0));
        else
            setSqlError(QStringLiteral("Counting the stock records failed"));
        countStmt_.reset();
        return result;
    }

    bool Connect(const QString& dataPath, const QString& userName,
                 const QString& password) override {
        lastError_.clear();
        // Any earlier session, with its group of writes, statements and lock, is dropped first, so
        // a failed Connect leaves the store logged out.
        closeSession();
        if (userName.trimmed().isEmpty()) {
            lastError_ = QStringLiteral("Enter a user name");
            return false;
        }
        // Made before the lookup, so that the first log-on of a process costs the same for
        // a known and an unknown name.
        const QString& dummyHash = store::DummyHash();
        store::CompanyMeta meta;
        // On failure OpenCompany has written its own reason to lastError_, and setKind then ties
        // the chosen kind to that text.
        if (!store::OpenCompany(dataPath, OpenMode::Session, &db_, &meta, &lastError_)) {
            // No user name or password opens a company that is missing or cannot be read.
            setKind(QFileInfo::exists(store::DatabasePath(dataPath)) ? StoreErrorKind::Damaged
                                                                     : StoreErrorKind::NotFound);
            return false;
        }

        // Looked up by the case-folded key, so "Manager" and "MANAGER" find the same row;
        // storedName keeps the spelling of the users table for messages and the copy log.
        const QString key = store::UserKey(userName);
        QString storedName;
        QString hash;
        {
            sql::Statement st;
            if (!st.prepare(db_.handle(),
                            "SELECT name, password_hash FROM users WHERE name_key = ?1",
                            &lastError_)) {
                db_.close();
                return false;
            }
            st.bindText(1, key);
            const int rc = st.step();
            // SQLITE_DONE means no such user: hash stays empty and the name is treated as unknown
            // below.
            if (rc == SQLITE_ROW) {
                storedName = st.text(0);
                hash = st.text(1);
            } else if (rc != SQLITE_DONE) {
                setSqlError(QStringLiteral("Reading the users of the company failed"));
                db_.close();
                return false;
            }
        }
        // One answer, in the same time, for an unknown name and a wrong password: an unknown
        // name is verified against a hash of no one's password, so neither the message nor
        // its delay tells which user names exist.
        const bool known = !hash.isEmpty();
        // VerifyPassword stands first in the condition so that it runs for an unknown name as
        // well; testing !known first would skip the hash work and answer sooner.
        if (!store::VerifyPassword(password, known ? hash : dummyHash) || !known) {
            lastError_ =
                QStringLiteral("Wrong user name or password for the company %1").arg(meta.name);
            db_.close();
            return false;
        }
        QString why;
        // A company opened read-only asks for a shared hold, so read-only sessions of one user can
        // meet, while a writable session needs the byte to itself.
        switch (hold_.acquire(store::DatabasePath(dataPath), key, !meta.readOnly, &why)) {
        case store::SessionHold::Result::Held:
            break;
        // Another session of the same user already holds the byte, in this process or another.
        case store::SessionHold::Result::InUse:
            lastError_ = QStringLiteral("User %1 is already logged in (23)").arg(storedName);
            db_.close();
            return false;
        case store::SessionHold::Result::Failed:
            lastError_ = why;
            db_.close();
            return false;
        }
        // If a statement cannot be prepared, closeSession also lets go of the hold just taken;
        // lastError_ keeps the prepare failure.
        if (!prepareStatements()) {
            closeSession();
            return false;
        }
        // connected_ is set only after the hold and every statement are in place, so
        // requireSession refuses all calls until Connect has fully succeeded.
        meta_ = meta;
        userName_ = storedName;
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
        // The SQL runs later: NextStock and ReadStockList step the scan statements batch by batch.
        cursor_.startScan(fromCode, toCode);
        return true;
    }

    bool NextStock() override {
        lastError_.clear();
        if (!requireSession())
            return false;
        // The cursor calls fetchBatch when it needs more rows; a failed fetch leaves its reason in
        // lastError_ through setSqlError.
        return cursor_.next([this] { return fetchBatch(); }, &lastError_);
    }

    bool ReadStockList(StockListReader& reader, int max) override {
        lastError_.clear();
        // The list pass hands rows to the reader instead of making them current, so no earlier
        // record stays current either.
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        store::StockScan& scan = cursor_.scan();
        if (!scan.active) {
            lastError_ = QStringLiteral("No stock scan has been started");
            return false;
        }
        int taken = 0;
        // Rows a NextStock before fetched and did not hand out yet.
        while (taken < max && scan.pos < scan.rows.size()) {
            store::HandOver(reader, scan.rows[scan.pos++]);
            ++taken;
        }
        while (taken < max) {
            if (scan.exhausted) {
                scan.active = false;
                return false;
            }
            // Straight from the statement into reused buffers, so a row's texts become
            // strings only where the reader keeps them; the batches stay as short as
            // NextStock's.
            sql::Statement& st = beginBatch();
            // A reader that throws ends the scan; the statement is let go either way.
            struct Release {
                sql::Statement& st;
                store::StockScan& scan;
                bool finished = false;
                // Runs on every way out of the batch, normal or by an exception from the reader;
                // finished is set only once stepping ended without a throw, and only then does the
                // scan stay active.
                ~Release() {
                    st.reset();
                    if (!finished)
                        scan.active = false;
                }
            } release{st, scan};
            // Stays SQLITE_DONE if stepping never runs; otherwise it keeps the last step's result:
            // SQLITE_DONE for a batch read to its end, SQLITE_ROW when max was reached mid-batch,
            // or an error code.
            int rc = SQLITE_DONE;
            int rows = 0;
            // Views into codeBuffer_, which the next textInto overwrites, so it is turned into a
            // QString after the loop.
            QStringView lastCode;
            while (taken < max && (rc = st.step()) == SQLITE_ROW) {
                ++rows;
                StockListRow row;
                // row.code views codeBuffer_ and row.description views descriptionBuffer_; both
                // hold only until the next row is decoded, so the reader must copy what it keeps.
                row.code = lastCode = st.textInto(0, codeBuffer_);
                // The reader chooses per row how much it needs: Code skips the description and the
                // price, and only DescriptionAndPrice reads column 2.
                row.detail = reader.detail(row.code);
                if (row.detail != ListDetail::Code)
                    row.description = st.textInto(1, descriptionBuffer_);
                if (row.detail == ListDetail::DescriptionAndPrice)
                    row.lastPurchasePrice = store::ListPrice(st.real(2));
                reader.take(row);
                ++taken;
            }
            release.finished = true;
            // The next batch begins after lastCode; when max cut the batch short, the rows after
            // it that were not handed out are read again by the next call.
            if (rows > 0)
                scan.lastCode = lastCode.toString();
            if (taken == max)
                return true; // the next call goes on after the last code handed out
            if (rc != SQLITE_DONE) {
                setSqlError(QStringLiteral("Reading the stock records failed"));
                scan.active = false;
                return false;
            }
            // A batch shorter than the LIMIT means no more rows lie in range. For example, 100
            // rows left and max 300: this batch hands over 100 and sets exhausted, and the next
            // pass of the loop ends the scan and returns false even though rows were handed out.
            if (rows < kScanBatch)
                scan.exhausted = true;
            // A batch of no rows, e.g. after a batch of exactly 256 that reached the end of the
            // range, ends the scan at once.
            if (rows == 0) {
                scan.active = false;
                return false;
            }
        }
        // Reached only when rows left over from NextStock filled max, or when max was zero or
        // less.
        return true;
    }

    bool FindStock(const QString& code) override {
        lastError_.clear();
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        // reportMissing marks an unknown code with the NotFound kind.
        return loadRecord(code, /*reportMissing=*/true);
    }

    QString GetStockField(const QString& name) override {
        lastError_.clear();
        if (!requireSession() || !cursor_.requireCurrent(&lastError_))
            return QString();
        // FindStockField gives the field's index in StockFields, or a negative number for an
        // unknown name.
        const int field = FindStockField(name);
        if (field < 0) {
            lastError_ = QStringLiteral("Unknown stock field %1").arg(ShownInMessage(name));
            return QString();
        }
        QString value;
        // The cursor answers from the current record and is given loadRecord to reread it by code
        // when it needs to; a failed reread leaves its reason in lastError_.
        if (!cursor_.fieldValue(
                field,
                [this](const QString& code) { return loadRecord(code, /*reportMissing=*/true); },
                &value))
            return QString();
        return value;
    }

    bool AddStock(const QString& code, const QString& description) override {
        lastError_.clear();
        // Cleared first, so a refused or failed add leaves no record current.
        cursor_.clearCurrent();
        if (!requireSession())
            return false;
        if (!requireWritable())
            return false;
        // CheckNewRecord refuses an unusable code or description before any transaction begins.
        if (!CheckNewRecord(code, description, &lastError_))
            return false;
        // Stays empty inside a group; when engaged, leaving the method before commit lets its
        // destructor roll the insert back.
        std::optional<sql::WriteTransaction> transaction;
        QString why;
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
            // The extended code tells a duplicate key apart from other constraint or I/O failures,
            // so only a duplicate gets the "already exists" text.
            if (db_.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY)
                lastError_ =
                    QStringLiteral("Stock code %1 already exists").arg(ShownInMessage(code));
            else
                setSqlError(
                    QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)));
            return false;
        }
        if (transaction && !transaction->commit(&why)) {
            setSqlError(QStringLiteral("Adding stock record %1 failed").arg(ShownInMessage(code)));
            return false;
        }
        // The cursor takes the added code and description as given; nothing is reread from the
        // table.
        cursor_.makeAdded(code, description);
        return true;
    }

    bool PutStockField(const QString& name, const QString& value) override {
        lastError_.clear();
        // Reads are allowed on a read-only company, writes are not; these checks run before the
        // field name is looked up.
        if (!requireSession() || !cursor_.requireCurrent(&lastError_) || !requireWritable())
            return false;
        const int field = FindStockField(name);
        if (field < 0) {
            lastError_ = QStringLiteral("Unknown stock field %1").arg(ShownInMessage(name));
            return false;
        }
        const StockField& f = StockFields().at(field);
        // The code is the row's key: writing back the same code is accepted as a no-op, any other
        // value is refused.
        if (field == kStockCodeField) {
            if (value == cursor_.current().code)
                return true;
            lastError_ = QStringLiteral("STOCK_CODE of an existing record cannot be changed");
            return false;
        }
        double number = 0;
        // CheckFieldValue rejects a value the field cannot hold and, for a number field, leaves
        // the parsed value in number.
        if (!CheckFieldValue(field, value, &number, &lastError_))
            return false;

        // Prepared on first use for each field; if preparing fails, lastError_ already has the
        // reason.
        sql::Statement& update = updateStatement(field);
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
        // The row is picked by the current record's code, bound as parameter 2.
        update.bindText(2, cursor_.current().code);
        const int rc = update.step();
        update.reset();
        if (rc != SQLITE_DONE) {
            setSqlError(QStringLiteral("Writing %1 failed").arg(f.name));
            return false;
        }
        // Zero changed rows means the row was deleted since it was loaded; an own transaction, if
        // any, rolls back on return.
        if (sqlite3_changes(db_.handle()) != 1) {
            lastError_ = QStringLiteral("Stock record %1 no longer exists")
                             .arg(ShownInMessage(cursor_.current().code));
            return false;
        }
        if (transaction && !transaction->commit(&why)) {
            setSqlError(QStringLiteral("Writing %1 failed").arg(f.name));
            return false;
        }
        // The current record takes both the text and the parsed number, so it matches what was
        // written.
        cursor_.storeField(field, value, number);
        return true;
    }

    QString GetSetupField(const QString& name) override {
        lastError_.clear();
        if (!requireSession())
            return QString();
        QString value;
        // Answered from the metadata read at Connect; no query runs.
        if (store::SetupField(meta_, name, /*withReadOnly=*/true, &value))
            return value;
        lastError_ = QStringLiteral("Unknown setup field %1").arg(ShownInMessage(name));
        return QString();
    }

    bool BeginWrites() override {
        lastError_.clear();
        if (!requireSession() || !requireWritable())
            return false;
        // Groups do not nest: a second BeginWrites while one is open is refused and the open group
        // is left as it is.
        if (group_) {
            lastError_ = QStringLiteral("A group of writes is already open");
            return false;
        }
        // Kept in a local until begin succeeds, so group_ never holds a transaction that did not
        // start.
        auto group = std::make_unique<sql::WriteTransaction>(db_);
        QString why;
        if (!group->begin(&why)) {
            setSqlError(QStringLiteral("Starting a group of writes failed"));
            return false;
        }
        group_ = std::move(group);
        return true;
    }

    bool CommitWrites() override {
        lastError_.clear();
        if (!requireSession())
            return false;
        if (!group_) {
            lastError_ = QStringLiteral("No group of writes is open");
            return false;
        }
        QString why;
        const bool committed = group_->commit(&why);
        if (!committed)
            setSqlError(QStringLiteral("Saving the group of writes failed"));
        // The group ends either way: a failed commit rolls back through the transaction's
        // destructor and clears the current record.
        endGroup(committed);
        return committed;
    }

    void AbandonWrites() override {
        // Without an open group nothing happens, and lastError_ is not touched.
        if (group_)
            endGroup(false);
    }

    bool AddCopyLog(const CopyLogEntry& entry) override {
        lastError_.clear();
        if (!requireSession())
            return false;
        // The time and user come from this session, not from the caller's entry; the time is UTC
        // at the moment of recording.
        CopyLogEntry row = entry;
        row.when = QDateTime::currentDateTimeUtc();
        row.user = userName_;
        std::optional<sql::WriteTransaction> transaction;
        QString why;
        // Short-circuits in order: begin, insert, then commit of the own transaction; why holds
        // the message of whichever step failed.
        if (!beginOwnTransaction(transaction, &why) || !store::InsertCopyLog(db_, row, &why) ||
            (transaction && !transaction->commit(&why))) {
            lastError_ = QStringLiteral("Recording the copy %1 failed: %2")
                             .arg(ShownInMessage(entry.newCode), why);
            return false;
        }
        return true;
    }

    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) override {
        lastError_.clear();
        // Emptied before any check, so a failed call never leaves stale entries in the caller's
        // vector.
        entries->clear();
        if (!requireSession())
            return false;
        QString why;
        if (!store::ReadCopyLogRows(db_, since, entries, &why)) {
            lastError_ = QStringLiteral("Reading the log of copies failed: ") + why;
            return false;
        }
        return true;
    }

private:
    bool requireSession() {
        if (connected_)
            return true;
        lastError_ = QStringLiteral("Not logged in to a company");
        return false;
    }

    bool requireWritable() {
        if (!meta_.readOnly)
            return true;
        lastError_ = QStringLiteral("The company %1 is read-only here and cannot be changed")
                         .arg(meta_.name);
        return false;
    }

    // Outside a group every write is its own durable transaction; inside one the group's
    // transaction holds it, and a failed statement undoes only itself.
    bool beginOwnTransaction(std::optional<sql::WriteTransaction>& transaction, QString* why) {
        // The group's transaction is already open; transaction stays empty and the caller's commit
        // step is skipped.
        if (group_)
            return true;
        transaction.emplace(db_);
        return transaction->begin(why);
    }

    // A group that did not commit rolls back (the destructor of the transaction), and the
    // record it added or changed may be gone or stale, so none stays current.
    void endGroup(bool committed) {
        group_.reset();
        if (!committed)
            cursor_.clearCurrent();
    }

    void setSqlError(const QString& what) {
        // The extended code keeps the primary result in its low byte, e.g. SQLITE_CORRUPT_VTAB
        // (267) & 0xff is 11, SQLITE_CORRUPT, so every corruption variant is marked Damaged.
        const int code = db_.extendedCode();
        lastError_ = what + QStringLiteral(": ") + store::DescribeFailure(code, db_.message());
        const int primary = code & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            setKind(StoreErrorKind::Damaged);
    }

    // The kind goes with the text it was set for; any other failure text is Other.
    void setKind(StoreErrorKind kind) {
        // Must follow the write to lastError_: the text is captured here, and LastErrorKind
        // compares against it.
        kindText_ = lastError_;
        kind_ = kind;
    }

    bool prepareStatements() {
        const auto prep = [this](sql::Statement& st, const char* text) {
            return st.prepare(db_.handle(), text, &lastError_);
        };
        // The chain stops at the first statement that fails to prepare, leaving its reason in
        // lastError_. The four scan forms pair >= for the first batch or > after the last code
        // read with an optional <= upper bound.
        return prep(countStmt_, "SELECT count(*) FROM stock") &&
               prep(selectStmt_, store::SelectRecordSql().constData()) &&
               prep(insertStmt_, "INSERT INTO stock (stock_code, description) VALUES (?1, ?2)") &&
               prep(scanFromStmt_, "SELECT stock_code, description, last_purchase_price "
                                   "FROM stock WHERE stock_code >= ?1 "
                                   "ORDER BY stock_code LIMIT 256") &&
               prep(scanAfterStmt_, "SELECT stock_code, description, last_purchase_price "
                                    "FROM stock WHERE stock_code > ?1 "
                                    "ORDER BY stock_code LIMIT 256") &&
               prep(scanFromToStmt_, "SELECT stock_code, description, last_purchase_price "
                                     "FROM stock WHERE stock_code >= ?1 AND stock_code <= ?2 "
                                     "ORDER BY stock_code LIMIT 256") &&
               prep(scanAfterToStmt_, "SELECT stock_code, description, last_purchase_price "
                                      "FROM stock WHERE stock_code > ?1 AND stock_code <= ?2 "
                                      "ORDER BY stock_code LIMIT 256");
    }

    sql::Statement& updateStatement(int field) {
        // Sized to one slot per stock field on first use; each slot is prepared only when its
        // field is first written, and field must be a valid index from FindStockField.
        if (updateStmts_.empty())
            updateStmts_.resize(static_cast<size_t>(StockFields().size()));
        sql::Statement& st = updateStmts_[static_cast<size_t>(field)];
        if (!st.isPrepared())
            st.prepare(db_.handle(), store::UpdateFieldSql(field).constData(), &lastError_);
        return st;
    }

    void closeSession() {
        // The order matters: the group rolls back while the database is still open, statements are
        // finalized before the connection closes as SQLite requires for a clean close, and the
        // session lock is released last.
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
        db_.close();
        hold_.release();
        connected_ = false;
    }

    // The statement of the scan's next batch of rows, bound and ready to step.
    sql::Statement& beginBatch() {
        static_assert(kScanBatch == 256, "the scan statements say LIMIT 256");
        // start.first picks the >= form for the scan's first batch and the > form, after the last
        // code read, for later ones; start.bounded adds the upper code as ?2.
        const store::StockCursor::BatchStart start = cursor_.beginBatch();
        sql::Statement& st = start.first ? (start.bounded ? scanFromToStmt_ : scanFromStmt_)
                                         : (start.bounded ? scanAfterToStmt_ : scanAfterStmt_);
        st.bindText(1, start.key);
        if (start.bounded)
            st.bindText(2, cursor_.scan().to);
        return st;
    }

    bool fetchBatch() {
        sql::Statement& st = beginBatch();
        // Rows are appended to the cursor's buffer; on a failed step the partly read batch is
        // dropped.
        std::vector<store::ScanRow>& rows = cursor_.scan().rows;
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            rows.push_back({st.text(0), st.text(1), st.real(2)});
        if (rc != SQLITE_DONE) {
            setSqlError(QStringLiteral("Reading the stock records failed"));
            st.reset();
            rows.clear();
            return false;
        }
        st.reset();
        // endBatch is told the batch size, and its result is what the cursor gets back from this
        // fetch.
        return cursor_.endBatch(static_cast<size_t>(kScanBatch));
    }

    bool loadRecord(const QString& code, bool reportMissing) {
        // selectStmt_'s columns are read by field index through FullRecord, the code at
        // kStockCodeField.
        selectStmt_.bindText(1, code);
        const int rc = selectStmt_.step();
        if (rc == SQLITE_ROW) {
            cursor_.current() = store::FullRecord(
                selectStmt_.text(kStockCodeField), [this](int i) { return selectStmt_.text(i); },
                [this](int i) { return selectStmt_.real(i); });
            // Reset at once so the statement keeps no read transaction open between calls.
            selectStmt_.reset();
            return true;
        }
        if (rc == SQLITE_DONE) {
            if (reportMissing) {
                lastError_ =
                    QStringLiteral("Stock code %1 was not found").arg(ShownInMessage(code));
                setKind(StoreErrorKind::NotFound);
            }
        } else {
            setSqlError(QStringLiteral("Reading stock record %1 failed").arg(ShownInMessage(code)));
        }
        selectStmt_.reset();
        // Any miss or failure leaves no record current, so later field calls cannot act on an old
        // one.
        cursor_.clearCurrent();
        return false;
    }

    QString lastError_;
    QString kindText_; // the failure text kind_ was set for
    // Other until setKind changes it.
    StoreErrorKind kind_ = StoreErrorKind::Other;
    // True only between a fully successful Connect and closeSession.
    bool connected_ = false;
    sql::Database db_;
    // Holds the per-user lock for as long as the session lasts.
    store::SessionHold hold_;
    // Read at Connect; supplies the read-only flag, the company name in messages and the setup
    // fields.
    store::CompanyMeta meta_;
    QString userName_; // as the users table spells it
    sql::Statement countStmt_;
    sql::Statement selectStmt_;
    sql::Statement insertStmt_;
    sql::Statement scanFromStmt_;
    sql::Statement scanAfterStmt_;
    sql::Statement scanFromToStmt_;
    sql::Statement scanAfterToStmt_;
    // Indexed by stock field number and filled lazily by updateStatement.
    std::vector<sql::Statement> updateStmts_;
    store::StockCursor cursor_;  // the scan and the current record
    sql::TextBuffer codeBuffer_; // the list pass decodes into these, reusing their room
    sql::TextBuffer descriptionBuffer_;
    std::unique_ptr<sql::WriteTransaction> group_; // the open group of writes, if any
};

} // namespace

// Opens read-only and logs no one in; on failure ok stays false, error holds OpenCompany's reason
// and kind is left None.
CompanyInfo ReadSqliteCompanyInfo(const QString& dataPath) {
    CompanyInfo info;
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dataPath, OpenMode::ReadOnly, &db, &meta, &info.error))
        return info;
    info.ok = true;
    info.name = meta.name;
    info.dataVersion = meta.dataVersion;
    return info;
}

// An empty path is refused before a file name is built from it; isFile also rejects a directory
// bearing the database's name.
bool IsCompanyFolder(const QString& dataPath) {
    if (dataPath.isEmpty())
        return false;
    return QFileInfo(store::DatabasePath(dataPath)).isFile();
}

bool IsCompanyReadOnly(const QString& dataPath) {
    // False for anything that is not a company folder, so a missing folder never reads as
    // read-only.
    return IsCompanyFolder(dataPath) && !store::CanWriteCompany(dataPath);
}

std::unique_ptr<StockDataComponent> CreateSqliteCompanyStore() {
    // The store starts logged out; Connect must succeed before any other call does anything.
    return std::make_unique<SqliteCompanyStore>();
}

} // namespace replikat
