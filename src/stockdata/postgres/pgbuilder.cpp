/*
 * Carries out the company builder's PostgreSQL work, each function opening its own Connection to
 * the company at uri and reporting failure through *error. User changes are single statements,
 * except removal, which locks the users table and takes the user's advisory lock inside one
 * transaction. Bulk loads go through PgRecordWriter: open() reads the existing codes, insert()
 * builds each row in catalogue order and holds it or streams it over COPY, and commit() flushes
 * and commits. Export and single-record reads take result column i as catalogue field i, so their
 * SELECTs must list the fields in StockFields() order.
 */
#include "pgbuilder.h"

#include "pgdb.h"
#include "pgschema.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/credentials.h"

#include "core/numbertext.h"

#include <QHash>
#include <QSet>

#include <utility>
#include <vector>

namespace replikat::pg {
namespace {

// Rows per FETCH from the export cursor.
constexpr int kExportBatch = 1000;

// The first rows are held until this many have come, to learn which columns a load uses: the
// COPY then names only those, so a load of a few fields does not send (and the server does not
// read) the other two hundred. A later row using another column starts a new COPY.
constexpr int kFirstRows = 10000;
// Rows are handed to libpq in pieces of about this size.
constexpr qsizetype kCopyPiece = 256 << 10;

// A value as COPY's text format reads it.
void appendCopyText(const QString& text, QByteArray* out) {
    // Works on UTF-8 bytes; every byte of a multi-byte sequence is 0x80 or above, so only ASCII
    // backslash, line feed, carriage return and tab are rewritten: a backslash is doubled and a
    // tab becomes backslash-t.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            *out += c;
        }
    }
}

// Precision 17 in 'g' format prints any double so that it reads back identical; -0 compares equal
// to 0 and is written as 0.
QByteArray copyNumber(double number) {
    // As Params sends numbers: the same double back, -0 as 0.
    return QByteArray::number(number == 0 ? 0.0 : number, 'g', 17);
}

// Adds whole records in one transaction with COPY, streamed. Each record was checked before
// it came here; a stock code already in the company or earlier in the load is refused at its
// own insert, so the caller names its line.
class PgRecordWriter final : public store::RecordWriter {
public:
    // Must succeed before insert or commit; it begins the transaction that every COPY of the load
    // runs in, then fills codes_ and the column flags.
    bool open(const QString& uri, QString* error) {
        store::CompanyMeta meta;
        if (!OpenCompany(uri, &conn_, &meta, error))
            return false;
        transaction_ = std::make_unique<Transaction>(conn_);
        QString why;
        if (!transaction_->begin(&why) || !readCodes(&why)) {
            *error = QStringLiteral("The company %1 cannot be written: %2")
                         .arg(conn_.address().where(), why);
            return false;
        }
        return true;
    }

    // The code joins codes_ before its row is built, so a repeat later in the same load is refused
    // as a duplicate. Empty texts other than STOCK_CODE and zero numbers are left out, so a row
    // lists only set fields in ascending catalogue index.
    bool insert(const store::RecordValues& record, bool* duplicate, QString* error) override {
        *duplicate = false;
        const QString code = record.code();
        if (codes_.contains(code)) {
            *duplicate = true;
            *error = QStringLiteral("Stock code %1 already exists").arg(code);
            return false;
        }
        codes_.insert(code);
        const auto& fields = StockFields();
        Row row;
        bool fits = true;
        for (int i = 0; i < fields.size(); ++i) {
            QByteArray value;
            if (fields[i].kind == FieldKind::Text) {
                if (record.text(i).isEmpty() && i != kStockCodeField)
                    continue;
                appendCopyText(record.text(i), &value);
            } else {
                if (record.number(i) == 0)
                    continue;
                value = copyNumber(record.number(i));
            }
            // fits turns false once the row sets a column the running COPY does not name; used_
            // grows so the next COPY names it.
            fits = fits && inCopy_[static_cast<size_t>(i)];
            used_[static_cast<size_t>(i)] = true;
            row.push_back({i, std::move(value)});
        }
        // Example: the first 10000 rows set only STOCK_CODE, DESCRIPTION and SALES_PRICE, so the
        // first COPY names those three; a later row setting MEMO does not fit, is held, and
        // because copying_ is true startCopy ends that COPY and opens one naming all four.
        if (copying_ && fits)
            return sendRow(row, error);
        held_.push_back(std::move(row));
        // Before the first COPY rows are held until kFirstRows have gathered; the 10000th starts
        // it.
        if (copying_ || static_cast<int>(held_.size()) >= kFirstRows)
            return startCopy(error);
        return true;
    }

    // Held rows remain when the whole load was under kFirstRows; they go out now under a COPY
    // naming just their columns.
    bool commit(QString* error) override {
        if (!held_.empty() && !startCopy(error))
            return false;
        return endCopy(error) && transaction_->commit(error);
    }

    ~PgRecordWriter() override {
        // A load given up halfway: the running COPY is cancelled, then all of it rolled back.
        if (copying_) {
            QString ignored;
            conn_.endCopy(/*sent=*/false, &ignored);
        }
        transaction_.reset();
    }

private:
    using Row = std::vector<std::pair<int, QByteArray>>;

    // The codes already in the company, so that a taken one is refused at its own row.
    bool readCodes(QString* error) {
        // Every existing code is kept in memory, so duplicates are found without a query per row.
        const Result r = conn_.exec("SELECT stock_code FROM stock");
        if (!r.ok()) {
            *error = conn_.describe(r);
            return false;
        }
        codes_.reserve(r.rows());
        for (int row = 0; row < r.rows(); ++row)
            codes_.insert(r.text(row, 0));
        // STOCK_CODE is marked used from the start, so every COPY names it.
        used_.assign(static_cast<size_t>(StockFields().size()), false);
        used_[kStockCodeField] = true;
        inCopy_ = used_;
        return true;
    }

    // Ends the running COPY, if any, and begins one naming every column used so far, with the
    // rows held.
    bool startCopy(QString* error) {
        // Each column set gets its own COPY; rows already sent stay in the transaction.
        if (!endCopy(error))
            return false;
        const auto& fields = StockFields();
        columns_.clear();
        QByteArray sql = "COPY stock (";
        for (int i = 0; i < fields.size(); ++i) {
            if (!used_[static_cast<size_t>(i)])
                continue;
            // Columns go in catalogue order, which sendRow relies on to walk a row alongside
            // columns_.
            sql += (columns_.empty() ? "" : ", ") + fields[i].column;
            columns_.push_back(i);
        }
        sql += ") FROM STDIN";
        inCopy_ = used_;
        QString why;
        if (!conn_.beginCopy(sql, &why)) {
            *error = QStringLiteral("The records could not be stored: ") + why;
            return false;
        }
        copying_ = true;
        // The held rows include the row that did not fit, so it goes out under the wider column
        // list.
        for (const Row& row : held_) {
            if (!sendRow(row, error))
                return false;
        }
        held_.clear();
        return true;
    }

    // Merges two ascending lists, columns_ and the row's field indexes. A column the row leaves
    // out becomes 0 for a number and an empty field for text, which COPY's text format reads as an
    // empty string, not NULL.
    bool sendRow(const Row& row, QString* error) {
        const auto& fields = StockFields();
        size_t next = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (c > 0)
                data_ += '\t';
            if (next < row.size() && row[next].first == columns_[c])
                data_ += row[next++].second;
            else if (fields[columns_[c]].kind == FieldKind::Number)
                data_ += '0';
        }
        data_ += '\n';
        // Rows collect in data_ until it reaches kCopyPiece (262144 bytes), then go to libpq in
        // one putCopy.
        if (data_.size() < kCopyPiece)
            return true;
        // sent_ stays false once any putCopy fails, and the COPY is then ended with that flag, the
        // value the destructor passes to cancel one.
        sent_ = conn_.putCopy(data_) && sent_;
        data_.clear();
        if (!sent_)
            return endCopy(error);
        return true;
    }

    // Flushes data_, ends the COPY and resets sent_ for the next one; true with nothing done when
    // no COPY runs.
    bool endCopy(QString* error) {
        if (!copying_)
            return true;
        copying_ = false;
        sent_ = conn_.putCopy(data_) && sent_;
        data_.clear();
        QString why;
        const bool stored = conn_.endCopy(sent_, &why);
        sent_ = true;
        if (!stored)
            *error = QStringLiteral("The records could not be stored: ") + why;
        return stored;
    }

    Connection conn_;
    std::unique_ptr<Transaction> transaction_;
    // The company's codes plus each code inserted in this load.
    QSet<QString> codes_;
    std::vector<Row> held_;    // rows not sent yet
    std::vector<bool> used_;   // the columns the rows so far use
    std::vector<bool> inCopy_; // the columns the running COPY names
    std::vector<int> columns_; // ...in order
    // True from a successful beginCopy until endCopy.
    bool copying_ = false;
    bool sent_ = true;
    QByteArray data_; // rows made, not yet handed to libpq
};

} // namespace

// Uses conn.open rather than OpenCompany, since no company exists yet at uri.
bool CreateCompany(const QString& uri, const store::CompanyMeta& meta, QString* error) {
    Connection conn;
    if (!conn.open(uri, error))
        return false;
    QString why;
    if (!CreateSchema(conn, meta, &why)) {
        *error = QStringLiteral("The company cannot be created in %1: %2")
                     .arg(conn.address().where(), why);
        return false;
    }
    return true;
}

bool AddUser(const QString& uri, const QString& user, const QString& password, QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error))
        return false;
    QString hash;
    if (!store::HashPassword(password, &hash, error))
        return false;
    // ON CONFLICT leaves an existing name_key row untouched, so a changed count other than 1 means
    // a user with that key exists.
    const Result r = conn.exec("INSERT INTO users (name_key, name, password_hash) "
                               "VALUES ($1, $2, $3) ON CONFLICT (name_key) DO NOTHING",
                               Params().add(store::UserKey(user)).add(user).add(hash));
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    if (r.changed() != 1) {
        *error = QStringLiteral("User %1 already exists").arg(user);
        return false;
    }
    return true;
}

bool SetUserPassword(const QString& uri, const QString& user, const QString& password,
                     QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error))
        return false;
    QString hash;
    if (!store::HashPassword(password, &hash, error))
        return false;
    const Result r = conn.exec("UPDATE users SET password_hash = $1 WHERE name_key = $2",
                               Params().add(hash).add(store::UserKey(user)));
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    if (r.changed() != 1) {
        *error = store::NoSuchUserText(user);
        return false;
    }
    return true;
}

bool RemoveUser(const QString& uri, const QString& user, QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error))
        return false;
    const QString key = store::UserKey(user);
    Transaction transaction(conn);
    if (!transaction.begin(error))
        return false;
    const auto failed = [&](const Result& r) {
        *error = conn.describe(r);
        return false;
    };
    // Removals of two users at once must not both see the other left.
    const Result lock = conn.exec("LOCK TABLE users IN SHARE ROW EXCLUSIVE MODE");
    if (!lock.ok())
        return failed(lock);
    // One row: the stored name for the key and the number of users, both read under the table
    // lock.
    const Result found = conn.exec("SELECT (SELECT name FROM users WHERE name_key = $1), "
                                   "(SELECT count(*) FROM users)",
                                   Params().add(key));
    if (!found.ok() || found.rows() != 1)
        return failed(found);
    const QString storedName = found.text(0, 0);
    if (storedName.isEmpty()) {
        *error = store::NoSuchUserText(user);
        return false;
    }
    // Because the lock serialises removals, two users removed at once cannot leave none: the
    // second removal sees a count of 1.
    if (found.integer(0, 1) <= 1) {
        *error = store::LastUserText(storedName);
        return false;
    }
    // The user's session lock, held to the end of the transaction: a session open now
    // refuses the removal, and a log-in meanwhile finds the user in use.
    const Result hold =
        conn.exec("SELECT pg_try_advisory_xact_lock($1::bigint)", Params().add(UserHoldKey(key)));
    if (!hold.ok() || hold.rows() != 1)
        return failed(hold);
    // The try variant answers at once instead of waiting; t means the lock was taken, anything
    // else that a session holds it.
    if (hold.text(0, 0) != QLatin1String("t")) {
        *error = store::UserLoggedInText(storedName);
        return false;
    }
    const Result removed = conn.exec("DELETE FROM users WHERE name_key = $1", Params().add(key));
    if (!removed.ok())
        return failed(removed);
    // Commit releases both the table lock and the transaction-scoped advisory lock.
    return transaction.commit(error);
}

bool ListUsers(const QString& uri, QStringList* users, QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    // COLLATE "C" sorts by byte value, so the order does not depend on the database's locale.
    const Result r = conn.exec("SELECT name FROM users ORDER BY name_key COLLATE \"C\"");
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    for (int i = 0; i < r.rows(); ++i)
        users->append(r.text(i, 0));
    return true;
}

std::unique_ptr<store::RecordWriter> OpenRecordWriter(const QString& uri, QString* error) {
    auto writer = std::make_unique<PgRecordWriter>();
    if (!writer->open(uri, error))
        return nullptr;
    return writer;
}

bool ExportRecords(const QString& uri, const std::function<bool()>& begin,
                   const std::function<bool(const store::RecordValues&)>& each, QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    // One snapshot, so the file shows the company at one moment; a cursor, so a large
    // company is never held in memory whole.
    const auto run = [&conn, error](const QByteArray& sql) {
        const Result r = conn.exec(sql.constData());
        if (!r.ok())
            *error = conn.describe(r);
        return r.ok();
    };
    // The cursor lives only inside the transaction, so BEGIN comes first; begin() is called only
    // after both succeed.
    if (!run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") ||
        !run("DECLARE export_records NO SCROLL CURSOR FOR " + SelectAllRecordsSql()) || !begin())
        return false;
    const auto& fields = StockFields();
    const QByteArray fetch = "FETCH " + QByteArray::number(kExportBatch) + " FROM export_records";
    store::RecordValues record;
    while (true) {
        const Result r = conn.exec(fetch.constData());
        if (!r.ok()) {
            *error = conn.describe(r);
            return false;
        }
        for (int row = 0; row < r.rows(); ++row) {
            // The same RecordValues is reused, every field overwritten for each row.
            for (int i = 0; i < fields.size(); ++i) {
                if (fields[i].kind == FieldKind::Text)
                    record.setTextAt(i, r.text(row, i));
                else
                    record.setNumberAt(i, r.number(row, i));
            }
            if (!each(record))
                return false;
        }
        // A short batch ends the loop: 2500 records take fetches of 1000, 1000 and 500, while 2000
        // records need a third, empty fetch.
        if (r.rows() < kExportBatch)
            break;
    }
    run("COMMIT");
    return true;
}

bool ReadCompanyCopyLog(const QString& uri, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error) {
    // Cleared first, so a company without a log yields an empty list and true.
    entries->clear();
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    // A company of the first format has no log yet.
    const Result table = conn.exec("SELECT to_regclass('copy_log') IS NOT NULL");
    if (!table.ok()) {
        *error = conn.describe(table);
        return false;
    }
    // to_regclass gives null rather than an error for a missing table, so the test reads back t or
    // f.
    if (table.rows() != 1 || table.text(0, 0) != QLatin1String("t"))
        return true;
    const Result r = ReadCopyLogRows(conn, since);
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    AppendCopyLogEntries(r, entries);
    return true;
}

bool ReadRecord(const QString& uri, const QString& code, store::RecordValues* record, bool* found,
                QString* error) {
    *found = false;
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    const Result r = conn.exec(SelectRecordSql().constData(), Params().add(code));
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    // No such code returns true with *found false and *record untouched.
    if (r.rows() != 1)
        return true;
    const auto& catalogue = StockFields();
    for (int i = 0; i < catalogue.size(); ++i) {
        if (catalogue[i].kind == FieldKind::Text)
            record->setTextAt(i, r.text(0, i));
        else
            record->setNumberAt(i, r.number(0, i));
    }
    *found = true;
    return true;
}

bool CheckCompany(const QString& uri, QStringList* problems, QString* error) {
    problems->clear();
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    const Result columns =
        conn.exec("SELECT table_name::text, column_name::text, data_type::text "
                  "FROM information_schema.columns WHERE table_schema = current_schema() "
                  "AND table_name IN ('stock', 'users')");
    if (!columns.ok()) {
        *error = conn.describe(columns);
        return false;
    }
    // Keys are table.column, e.g. stock.sales_price, mapped to information_schema's data_type
    // name.
    QHash<QString, QString> types;
    for (int row = 0; row < columns.rows(); ++row)
        types.insert(columns.text(row, 0) + QLatin1Char('.') + columns.text(row, 1),
                     columns.text(row, 2));
    // Text fields must be text and number fields double precision; a missing column and a wrong
    // type give different messages.
    for (const StockField& f : StockFields()) {
        const QString want =
            f.kind == FieldKind::Text ? QStringLiteral("text") : QStringLiteral("double precision");
        const QString have = types.value(QStringLiteral("stock.") + QString::fromLatin1(f.column));
        if (have.isEmpty())
            *problems << QStringLiteral("stock: column %1 is missing").arg(f.name);
        else if (have != want)
            *problems << QStringLiteral("stock: column %1 is %2, not %3").arg(f.name, have, want);
    }
    for (const char* column : {"name_key", "name", "password_hash"}) {
        if (types.value(QStringLiteral("users.") + QLatin1String(column)) != QLatin1String("text"))
            *problems << QStringLiteral("users: column %1 is missing or not text").arg(column);
    }
    // Lists indexes on the two tables that the server marks not valid or not ready.
    const Result invalid = conn.exec("SELECT c.relname::text FROM pg_index i "
                                     "JOIN pg_class c ON c.oid = i.indexrelid "
                                     "WHERE i.indrelid IN ('stock'::regclass, 'users'::regclass) "
                                     "AND NOT (i.indisvalid AND i.indisready)");
    if (!invalid.ok()) {
        *error = conn.describe(invalid);
        return false;
    }
    for (int row = 0; row < invalid.rows(); ++row)
        *problems << QStringLiteral("index %1 is not valid").arg(invalid.text(row, 0));
    // True means the check ran; its findings are in *problems, empty when nothing is wrong.
    return true;
}

// Errors are discarded; if the connection fails the schema is left as it is.
void RemoveCompany(const QString& uri) {
    Connection conn;
    QString ignored;
    if (conn.open(uri, &ignored))
        DropSchema(conn);
}

} // namespace replikat::pg
