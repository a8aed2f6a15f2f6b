#include "pgbuilder.h"

#include "pgdb.h"
#include "pgschema.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/credentials.h"

#include "core/numbertext.h"

#include <QHash>

namespace replikat::pg {
namespace {

constexpr int kExportBatch = 1000;

class PgRecordWriter final : public store::RecordWriter {
public:
    bool open(const QString& uri, QString* error) {
        store::CompanyMeta meta;
        if (!OpenCompany(uri, &conn_, &meta, error))
            return false;
        transaction_ = std::make_unique<Transaction>(conn_);
        QString why;
        if (!transaction_->begin(&why) ||
            !conn_.prepare("insert_record", InsertRecordSql(), StockFields().size(), &why)) {
            *error = QStringLiteral("The company %1 cannot be written: %2")
                         .arg(conn_.address().where(), why);
            return false;
        }
        return true;
    }

    bool insert(const store::RecordValues& record, bool* duplicate, QString* error) override {
        *duplicate = false;
        const auto& fields = StockFields();
        Params params;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].kind == FieldKind::Text)
                params.add(record.text(i));
            else
                params.add(record.number(i));
        }
        const Result r = conn_.execPrepared("insert_record", params);
        if (r.ok())
            return true;
        *duplicate = r.sqlState() == "23505";
        *error = conn_.describe(r);
        return false;
    }

    bool commit(QString* error) override { return transaction_->commit(error); }

    ~PgRecordWriter() override { transaction_.reset(); }

private:
    Connection conn_;
    std::unique_ptr<Transaction> transaction_;
};

} // namespace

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
    if (hold.text(0, 0) != QLatin1String("t")) {
        *error = store::UserLoggedInText(storedName);
        return false;
    }
    const Result removed = conn.exec("DELETE FROM users WHERE name_key = $1", Params().add(key));
    if (!removed.ok())
        return failed(removed);
    return transaction.commit(error);
}

bool ListUsers(const QString& uri, QStringList* users, QString* error) {
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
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
            for (int i = 0; i < fields.size(); ++i) {
                if (fields[i].kind == FieldKind::Text)
                    record.setTextAt(i, r.text(row, i));
                else
                    record.setNumberAt(i, r.number(row, i));
            }
            if (!each(record))
                return false;
        }
        if (r.rows() < kExportBatch)
            break;
    }
    run("COMMIT");
    return true;
}

bool ReadCompanyCopyLog(const QString& uri, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error) {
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
    QHash<QString, QString> types;
    for (int row = 0; row < columns.rows(); ++row)
        types.insert(columns.text(row, 0) + QLatin1Char('.') + columns.text(row, 1),
                     columns.text(row, 2));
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
    return true;
}

void RemoveCompany(const QString& uri) {
    Connection conn;
    QString ignored;
    if (conn.open(uri, &ignored))
        DropSchema(conn);
}

} // namespace replikat::pg
