/*
 * Creates, checks, upgrades and removes the company's tables on a PostgreSQL server, and supplies
 * the SQL texts the store runs against them. OpenCompany connects, reads the meta table through
 * readMeta, refuses a newer format and, when asked, runs upgradeSchema; CreateSchema builds every
 * table in one transaction, and only on a database with no tables. Building and upgrading both
 * take the same transaction-level advisory lock first, so two workstations doing either on one
 * database run one after the other. The stock table's bom_lines column is kept by a server
 * trigger, and the two logs accept inserts only.
 */
#include "pgschema.h"

#include "pgrecostlog.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/recordsql.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace replikat::pg {
namespace {

// Key of the transaction-level advisory lock that serialises creating and upgrading the
// company's tables; the two-number form never meets the user holds' one-number keys.
constexpr const char* kSchemaLockSql = "SELECT pg_advisory_xact_lock(1381059412, 1)";

// One column per entry of StockFields, in that order, then bom_lines last. The code field becomes
// the primary key with bytewise "C" ordering and a length check of 1 to kStockCodeMaxLength; other
// text fields default to '' and every other field to 0, so an insert naming only some columns
// still satisfies NOT NULL.
QByteArray createStockSql() {
    QByteArray sql = "CREATE TABLE stock (\n";
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        sql += "  " + f.column;
        if (i == kStockCodeField)
            sql += " text COLLATE \"C\" NOT NULL PRIMARY KEY CHECK (length(stock_code) BETWEEN 1 "
                   "AND " +
                   QByteArray::number(kStockCodeMaxLength) + ")";
        else if (f.kind == FieldKind::Text)
            sql += " text NOT NULL DEFAULT ''";
        else
            sql += " double precision NOT NULL DEFAULT 0";
        sql += ",\n";
    }
    sql += "  bom_lines text NOT NULL DEFAULT ''\n)";
    return sql;
}

// bom_lines, the compact copy of the slots (shared/bomlines.h), is made by the server from
// the slots on every insert and on every update that names a slot or bom_lines itself, so no
// writer (this program's paths, COPY, another tool) can leave it behind. Quantities are
// written with the shortest text that reads back as the same double.
QList<QByteArray> bomLinesSql() {
    QByteArray lines;
    QByteArray columns;
    for (int slot = 1; slot <= kComponentSlots; ++slot) {
        const QByteArray code =
            StockFields().at(FindStockField(ComponentCodeFieldName(slot))).column;
        const QByteArray qty = StockFields().at(FindStockField(ComponentQtyFieldName(slot))).column;
        // For each slot with a code, the line is "SLOT QTY BYTES CODE" and a newline: slot 2 with
        // code "AB" and quantity 1.5 gives "2 1.5 2 AB". An empty code makes the CASE NULL, which
        // concat skips, so empty slots leave no line.
        lines += QByteArray(slot > 1 ? ",\n" : "\n") + "CASE WHEN NEW." + code + " <> '' THEN '" +
                 QByteArray::number(slot) + " ' || NEW." + qty +
                 "::text || ' ' || octet_length(NEW." + code + ") || ' ' || NEW." + code +
                 " || E'\\n' END";
        columns += code + ", " + qty + ", ";
    }
    // The trigger is dropped and made again so these statements can run both on a new table and in
    // an upgrade where it may already exist. It fires on an UPDATE naming any slot column or
    // bom_lines.
    return {
        "CREATE OR REPLACE FUNCTION stock_bom_lines() RETURNS trigger LANGUAGE plpgsql "
        "SET extra_float_digits = 1 AS $$BEGIN NEW.bom_lines := concat(" +
            lines + "); RETURN NEW; END$$",
        "DROP TRIGGER IF EXISTS stock_bom_lines ON stock",
        "CREATE TRIGGER stock_bom_lines BEFORE INSERT OR UPDATE OF " + columns +
            "bom_lines ON stock FOR EACH ROW EXECUTE FUNCTION stock_bom_lines()",
    };
}

bool runAll(Connection& conn, const QList<QByteArray>& statements, QString* error) {
    // Stops at the first statement that fails, with the server's reason in *error; the caller's
    // transaction undoes the earlier ones.
    for (const QByteArray& statement : statements) {
        const Result r = conn.exec(statement.constData());
        if (!r.ok()) {
            *error = conn.describe(r);
            return false;
        }
    }
    return true;
}

// Format 4: bom_lines made by the trigger for every record that has a slot filled (or a
// bom_lines already, from a restore or a tool's half-done change).
bool addBomLines(Connection& conn, QString* error) {
    // filled selects every record with a slot code or a leftover bom_lines.
    QByteArray filled = "bom_lines <> ''";
    for (int slot = 1; slot <= kComponentSlots; ++slot)
        filled += " OR " + StockFields().at(FindStockField(ComponentCodeFieldName(slot))).column +
                  " <> ''";
    // The UPDATE names bom_lines, so the trigger fires and replaces the '' it writes with the text
    // built from the slots; rows not selected already hold the column default ''.
    return runAll(conn,
                  {"ALTER TABLE stock ADD COLUMN IF NOT EXISTS bom_lines text NOT NULL "
                   "DEFAULT ''"},
                  error) &&
           runAll(conn, bomLinesSql(), error) &&
           runAll(conn, {"UPDATE stock SET bom_lines = '' WHERE " + filled}, error);
}

bool setMeta(Connection& conn, const char* key, const QString& value, QString* error) {
    // An upsert, so writing a key a second time replaces its value instead of failing on the
    // primary key.
    const Result r = conn.exec("INSERT INTO meta (key, value) VALUES ($1, $2) "
                               "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
                               Params().add(QString::fromLatin1(key)).add(value));
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    return true;
}

// NotACompany means the database holds no usable company; Failed means the query or the format
// version could not be read.
enum class MetaRead { Ok, NotACompany, Failed };

MetaRead readMeta(Connection& conn, store::CompanyMeta* meta, QString* error) {
    const Result exists = conn.exec("SELECT to_regclass('meta') IS NOT NULL");
    if (!exists.ok()) {
        *error = conn.describe(exists);
        return MetaRead::Failed;
    }
    // "t" is the text form of a true boolean; without a meta table nothing else is queried.
    if (exists.text(0, 0) != QLatin1String("t")) {
        *error = QStringLiteral("it holds no Replikat company");
        return MetaRead::NotACompany;
    }
    const Result r = conn.exec("SELECT key::text, value::text FROM meta");
    if (!r.ok()) {
        // A role without rights on the tables meets a company it may not read, not none.
        if (r.sqlState() == "42501") {
            *error = conn.describe(r);
            return MetaRead::Failed;
        }
        *error = QStringLiteral("it holds no Replikat company (%1)").arg(conn.describe(r));
        return MetaRead::NotACompany;
    }
    bool haveVersion = false;
    bool haveId = false;
    // Unknown keys are skipped. Fields of *meta are set as their keys come, so they may be partly
    // filled even when a failure is returned.
    for (int row = 0; row < r.rows(); ++row) {
        const QString key = r.text(row, 0);
        const QString value = r.text(row, 1);
        if (key == QLatin1String("schema_version")) {
            bool ok = false;
            meta->schemaVersion = value.toInt(&ok);
            haveVersion = ok && meta->schemaVersion >= 1;
        } else if (key == QLatin1String("application_id")) {
            haveId = value == QLatin1String(kApplicationId);
        } else if (key == QLatin1String("company_name")) {
            meta->name = value;
        } else if (key == QLatin1String("data_version")) {
            meta->dataVersion = value;
        } else if (key == QLatin1String("STOCK_QTYDP")) {
            meta->qtyDp = value;
        } else if (key == QLatin1String("STOCK_UNITDP")) {
            meta->unitDp = value;
        }
    }
    // The id is checked before the version, so a meta table of some other program reads as no
    // company, even when it has no version.
    if (!haveId) {
        *error = QStringLiteral("it is not a Replikat company database");
        return MetaRead::NotACompany;
    }
    if (!haveVersion) {
        *error = QStringLiteral("its format version is missing or unreadable");
        return MetaRead::Failed;
    }
    return MetaRead::Ok;
}

// What CreateSchema makes besides the tables' own indexes and triggers, so that DropSchema
// removes exactly that: a failed build must leave the database as empty as it found it.
// A new table or function of the schema is added here too.
constexpr const char* kDropSchemaSql[] = {
    "DROP TABLE IF EXISTS recost_log, copy_log, stock, users, meta",
    "DROP FUNCTION IF EXISTS recost_log_refuse()",
    "DROP FUNCTION IF EXISTS copy_log_refuse()",
    "DROP FUNCTION IF EXISTS stock_bom_lines()",
};

// Placed between single quotes in the function body by AppendOnlySql, so this text must not
// contain a quote.
const QString kCopyLogRefusal = QStringLiteral("the log of copies cannot be changed");

// The same as runAll, for statements held as QString and sent as UTF-8.
bool execAll(Connection& conn, const QStringList& statements, QString* error) {
    for (const QString& statement : statements) {
        const Result r = conn.exec(statement.toUtf8().constData());
        if (!r.ok()) {
            *error = conn.describe(r);
            return false;
        }
    }
    return true;
}

// The log of copies takes new rows only: the triggers refuse every change, removal and
// emptying. An upsert's update meets the row trigger.
bool createCopyLog(Connection& conn, QString* error) {
    // The table and its indexes come first; the triggers of AppendOnlySql need the table to exist.
    return execAll(conn,
                   {QStringLiteral("CREATE TABLE copy_log (id bigserial PRIMARY KEY, made_at text "
                                   "NOT NULL, user_name text NOT NULL, template_code text NOT "
                                   "NULL, new_code text NOT NULL, cost double precision NOT "
                                   "NULL, sales_price double precision NOT NULL, bom_lines "
                                   "integer NOT NULL)"),
                    QStringLiteral("CREATE INDEX copy_log_template ON copy_log (template_code)"),
                    QStringLiteral("CREATE INDEX copy_log_made_at ON copy_log (made_at)")},
                   error) &&
           execAll(conn, AppendOnlySql(QStringLiteral("copy_log"), kCopyLogRefusal), error);
}

// Takes an older format to the current one. Each step moves the schema from version N to
// N + 1 and they run in order inside one transaction, so a failure leaves the old format.
bool upgradeSchema(Connection& conn, QString* error) {
    // Every early return leaves the Transaction to roll back in its destructor, so nothing of a
    // half-done upgrade stays.
    Transaction transaction(conn);
    if (!transaction.begin(error))
        return false;
    const Result lock = conn.exec(kSchemaLockSql);
    if (!lock.ok()) {
        *error = conn.describe(lock);
        return false;
    }
    // Another workstation may have upgraded it while we waited for the lock.
    store::CompanyMeta meta;
    if (readMeta(conn, &meta, error) != MetaRead::Ok)
        return false;
    const int from = meta.schemaVersion;
    // Already current (or upgraded by another workstation meanwhile): commit only to end the
    // transaction and free the lock.
    if (from >= store::kSchemaVersion)
        return transaction.commit(error);
    // Each step takes format N to N + 1.
    if (from <= 1) {
        if (!createCopyLog(conn, error))
            return false;
    }
    if (from <= 2) {
        if (!CreateRecostLog(conn, error) ||
            !execAll(conn, AppendOnlySql(QStringLiteral("copy_log"), kCopyLogRefusal), error))
            return false;
    }
    if (from <= 3) {
        if (!addBomLines(conn, error))
            return false;
    }
    if (!setMeta(conn, "schema_version", QString::number(store::kSchemaVersion), error))
        return false;
    return transaction.commit(error);
}

} // namespace

// For table copy_log this makes copy_log_refuse(), copy_log_no_change and copy_log_no_truncate; %1
// is replaced everywhere by the table and %2 by the message.
QStringList AppendOnlySql(const QString& table, const QString& message) {
    // Names and the message come from the program, never from outside input. Row triggers
    // do not see TRUNCATE, so a statement trigger refuses it. Dropped and made again rather
    // than CREATE OR REPLACE TRIGGER, which servers before 14 lack.
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql "
                       "AS $$BEGIN RAISE EXCEPTION '%2'; END$$")
            .arg(table, message),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_no_change ON %1").arg(table),
        QStringLiteral("CREATE TRIGGER %1_no_change BEFORE UPDATE OR DELETE ON %1 "
                       "FOR EACH ROW EXECUTE FUNCTION %1_refuse()")
            .arg(table),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_no_truncate ON %1").arg(table),
        QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 "
                       "FOR EACH STATEMENT EXECUTE FUNCTION %1_refuse()")
            .arg(table),
    };
}

bool OpenCompany(const QString& uri, Connection* conn, store::CompanyMeta* meta, QString* error,
                 bool upgrade, StoreErrorKind* kind) {
    // A null kind is pointed at a local, so the writes below need no null checks.
    StoreErrorKind ignoredKind = StoreErrorKind::None;
    if (!kind)
        kind = &ignoredKind;
    *kind = StoreErrorKind::ConnectionLost;
    if (!conn->open(uri, error))
        return false;
    *kind = StoreErrorKind::NotFound;
    const QString where = conn->address().where();
    QString why;
    // Every failure after the connection opened closes it again, so a false return never leaves
    // conn open.
    const auto fail = [&](const QString& reason) {
        *error = QStringLiteral("The company %1 cannot be opened: %2").arg(where, reason);
        conn->close();
        return false;
    };
    if (readMeta(*conn, meta, &why) != MetaRead::Ok)
        return fail(why);
    if (meta->schemaVersion > store::kSchemaVersion) {
        *kind = StoreErrorKind::Refused;
        *error = QStringLiteral("The company %1 was written by a newer version of Replikat "
                                "(format %2; this version reads up to format %3)")
                     .arg(where)
                     .arg(meta->schemaVersion)
                     .arg(store::kSchemaVersion);
        conn->close();
        return false;
    }
    // Without upgrade an older format is opened unchanged; the caller then meets the old tables,
    // as ReadCompanyRecostLog does.
    if (upgrade && meta->schemaVersion < store::kSchemaVersion) {
        *kind = StoreErrorKind::Other;
        if (!upgradeSchema(*conn, &why))
            return fail(QStringLiteral("upgrading its older format failed (%1)").arg(why));
        meta->schemaVersion = store::kSchemaVersion;
    }
    *kind = StoreErrorKind::None;
    return true;
}

bool CreateSchema(Connection& conn, const store::CompanyMeta& meta, QString* error) {
    Transaction transaction(conn);
    if (!transaction.begin(error))
        return false;
    // Records the server's reason on failure; a false return ends the build and the Transaction
    // rolls it all back.
    const auto run = [&conn, error](const char* sql) {
        const Result r = conn.exec(sql);
        if (!r.ok())
            *error = conn.describe(r);
        return r.ok();
    };
    if (!run(kSchemaLockSql))
        return false;
    // Only an empty database takes a company: tables of any other program stay untouched.
    const Result tables =
        conn.exec("SELECT c.relname::text FROM pg_catalog.pg_class c "
                  "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                  "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                  "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%' "
                  "ORDER BY 1");
    if (!tables.ok()) {
        *error = conn.describe(tables);
        return false;
    }
    if (tables.rows() > 0) {
        QStringList names;
        // At most five names are listed: seven tables give the first five in name order and "…".
        for (int row = 0; row < tables.rows() && row < 5; ++row)
            names << tables.text(row, 0);
        if (tables.rows() > 5)
            names << QStringLiteral("…");
        store::CompanyMeta existing;
        QString ignored;
        *error = names.contains(QStringLiteral("meta")) &&
                         readMeta(conn, &existing, &ignored) == MetaRead::Ok
                     ? QStringLiteral("it already holds a company")
                     : QStringLiteral("it already holds other tables (%1); a company is made "
                                      "only in an empty database")
                           .arg(names.join(QStringLiteral(", ")));
        return false;
    }
    // The stock table must exist before its bom_lines trigger and its covering index; the INCLUDE
    // columns let a scan by code read the description and last purchase price from the index
    // alone.
    if (!run("CREATE TABLE meta (key text NOT NULL PRIMARY KEY, value text NOT NULL)") ||
        !run("CREATE TABLE users (name_key text NOT NULL PRIMARY KEY, name text NOT NULL, "
             "password_hash text NOT NULL)") ||
        !run(createStockSql().constData()) ||
        !run("CREATE INDEX stock_scan ON stock (stock_code) INCLUDE (description, "
             "last_purchase_price)") ||
        !runAll(conn, bomLinesSql(), error) || !createCopyLog(conn, error) ||
        !CreateRecostLog(conn, error))
        return false;
    if (!setMeta(conn, "schema_version", QString::number(store::kSchemaVersion), error) ||
        !setMeta(conn, "application_id", QString::fromLatin1(kApplicationId), error) ||
        !setMeta(conn, "company_name", meta.name, error) ||
        !setMeta(conn, "data_version", meta.dataVersion, error) ||
        !setMeta(conn, "STOCK_QTYDP", meta.qtyDp, error) ||
        !setMeta(conn, "STOCK_UNITDP", meta.unitDp, error))
        return false;
    return transaction.commit(error);
}

void DropSchema(Connection& conn) {
    Transaction transaction(conn);
    QString ignored;
    if (!transaction.begin(&ignored))
        return;
    // Any failed drop returns with the transaction still open, so the Transaction rolls back and
    // either every drop takes effect or none. Errors are not reported.
    for (const char* sql : kDropSchemaSql) {
        if (!conn.exec(sql).ok())
            return;
    }
    transaction.commit(&ignored);
}

const QByteArray& SelectRecordSql() {
    static const QByteArray sql = store::SelectRecordSql('$');
    return sql;
}

const QByteArray& SelectRecordsSql() {
    // Turns the match on one code into a match on any element of a text[] parameter, as
    // Params::addTextArray makes, so one statement reads many records.
    static const QByteArray sql =
        QByteArray(store::SelectRecordSql('$')).replace("= $1", "= ANY ($1::text[])");
    return sql;
}

const QByteArray& SelectAllRecordsSql() {
    return store::SelectAllRecordsSql();
}

const QByteArray& InsertRecordSql() {
    static const QByteArray sql = store::InsertRecordSql('$');
    return sql;
}

// Built on each call rather than kept, since it differs per field.
QByteArray UpdateFieldSql(int field) {
    return store::UpdateFieldSql(field, '$');
}

// The caller checks the Result; rows come in id order, and AppendCopyLogEntries turns them into
// entries.
Result ReadCopyLogRows(Connection& conn, const QDateTime& since) {
    return conn.exec(
        "SELECT made_at, user_name, template_code, new_code, cost, sales_price, bom_lines "
        "FROM copy_log WHERE made_at >= $1 ORDER BY id",
        Params().add(since.isNull() ? QString() : store::CopyLogTimeText(since)));
}

// Appends to *entries without clearing them first; the integer bom_lines count is narrowed to int.
void AppendCopyLogEntries(const Result& rows, QVector<CopyLogEntry>* entries) {
    for (int i = 0; i < rows.rows(); ++i) {
        CopyLogEntry e;
        e.when = store::CopyLogTimeFromText(rows.text(i, 0));
        e.user = rows.text(i, 1);
        e.templateCode = rows.text(i, 2);
        e.newCode = rows.text(i, 3);
        e.cost = rows.number(i, 4);
        e.salesPrice = rows.number(i, 5);
        e.bomLines = static_cast<int>(rows.integer(i, 6));
        entries->append(e);
    }
}

// The same user key always gives the same number: the first eight bytes of the SHA-256 of the
// prefix and the key's UTF-8, read big-endian. This gives the one-number form of advisory lock
// key.
long long UserHoldKey(const QString& userKey) {
    const QByteArray input = QByteArray("replikat-user:") + userKey.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
    return static_cast<long long>(qFromBigEndian<quint64>(digest.constData()));
}

} // namespace replikat::pg
