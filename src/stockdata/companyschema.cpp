#include "companyschema.h"

#include "companystore.h"
#include "fieldcatalogue.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace replikat::store {
namespace {

// Column names joined in catalogue order; three fields a, b and c give "a, b, c". The SELECTs and
// the INSERT all use this list, so values bind and read by catalogue index.
QByteArray columnList() {
    QByteArray list;
    for (const auto& f : StockFields()) {
        if (!list.isEmpty())
            list += ", ";
        list += f.column;
    }
    return list;
}

// The code column is the primary key and is limited to 1 to kStockCodeMaxLength characters. Other
// text columns default to '' and number columns to 0. STRICT makes SQLite refuse a value of the
// wrong type.
QByteArray createStockSql() {
    QByteArray sql = "CREATE TABLE stock (\n";
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        sql += "  " + f.column;
        if (i == kStockCodeField)
            sql += " TEXT NOT NULL PRIMARY KEY CHECK (length(stock_code) BETWEEN 1 AND " +
                   QByteArray::number(kStockCodeMaxLength) + ")";
        else if (f.kind == FieldKind::Text)
            sql += " TEXT NOT NULL DEFAULT ''";
        else
            sql += " REAL NOT NULL DEFAULT 0";
        sql += i + 1 < fields.size() ? ",\n" : "\n";
    }
    sql += ") STRICT";
    return sql;
}

// Unknown keys are ignored, and absent ones leave the matching meta field as it was. Only
// schema_version is required, and it must parse as an integer of at least 1.
bool readMeta(sql::Database& db, CompanyMeta* meta, QString* error) {
    sql::Statement st;
    if (!st.prepare(db.handle(), "SELECT key, value FROM meta", error))
        return false;
    bool haveVersion = false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const QString key = st.text(0);
        const QString value = st.text(1);
        if (key == QLatin1String("schema_version")) {
            bool ok = false;
            meta->schemaVersion = value.toInt(&ok);
            haveVersion = ok && meta->schemaVersion >= 1;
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
    // A step that ends in anything but SQLITE_DONE stopped part way through the rows, so the meta
    // read so far is not trusted.
    if (rc != SQLITE_DONE) {
        *error = DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    if (!haveVersion) {
        *error = QStringLiteral("its format version is missing or unreadable");
        return false;
    }
    return true;
}

// INSERT OR REPLACE lets the same call create a key at schema creation and overwrite it during an
// upgrade.
bool setMeta(sql::Database& db, const char* key, const QString& value, QString* error) {
    sql::Statement st;
    if (!st.prepare(db.handle(), "INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)", error))
        return false;
    st.bindText(1, QString::fromLatin1(key));
    st.bindText(2, value);
    if (st.step() != SQLITE_DONE) {
        *error = db.message();
        return false;
    }
    return true;
}

// Takes an older format to the current one. Each step moves the schema from version N to
// N + 1 and they run in order inside one transaction, so a failure leaves the old format.
bool upgradeSchema(sql::Database& db, QString* error) {
    sql::WriteTransaction transaction(db);
    if (!transaction.begin(error))
        return false;
    // Another process may have upgraded it while we waited for the write lock.
    CompanyMeta meta;
    if (!readMeta(db, &meta, error))
        return false;
    const int from = meta.schemaVersion;
    // Even when nothing needs to change, the transaction is committed rather than abandoned.
    if (from >= kSchemaVersion)
        return transaction.commit(error);
    // Format 1 is the first; steps for later formats go here as "if (from <= N) { ... }".
    if (!setMeta(db, "schema_version", QString::number(kSchemaVersion), error))
        return false;
    return transaction.commit(error);
}

// Results go through *rc: SQLITE_OK when a row came back, otherwise the database's extended code,
// and the function returns 0 in that case. The prepare error text is dropped because the caller
// builds its message from the code.
int queryInt(sql::Database& db, const char* sql, int* rc) {
    sql::Statement st;
    QString ignored;
    if (!st.prepare(db.handle(), sql, &ignored)) {
        *rc = db.extendedCode();
        return 0;
    }
    *rc = st.step();
    const int value = *rc == SQLITE_ROW ? static_cast<int>(st.integer(0)) : 0;
    if (*rc == SQLITE_ROW)
        *rc = SQLITE_OK;
    else
        *rc = db.extendedCode();
    return value;
}

} // namespace

QString DatabasePath(const QString& dir) {
    return QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile));
}

QString DescribeFailure(int extendedCode, const QString& sqliteMessage) {
    // The low byte of an extended code is its primary result code, so SQLITE_IOERR_WRITE masks to
    // SQLITE_IOERR and every variant shares one message. Codes not listed fall back to SQLite's
    // own text.
    switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("the company file is not a database");
    case SQLITE_CORRUPT:
        return QStringLiteral("the company database is damaged (%1)").arg(sqliteMessage);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the company database is busy in another program; try again");
    case SQLITE_READONLY:
        return QStringLiteral("the company database cannot be written (%1)").arg(sqliteMessage);
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("the company database refused the value (%1)").arg(sqliteMessage);
    case SQLITE_IOERR:
        return QStringLiteral("the company database could not be read or written (%1)")
            .arg(sqliteMessage);
    default:
        return sqliteMessage;
    }
}

// The folder and file checks come first, so a wrong path gets a message that names it instead of
// an SQLite error. After the open, every failure closes db before returning false.
bool OpenCompany(const QString& dir, OpenMode mode, sql::Database* db, CompanyMeta* meta,
                 QString* error) {
    const QString shown = QDir::toNativeSeparators(dir);
    if (dir.isEmpty()) {
        *error = QStringLiteral("No company folder is set");
        return false;
    }
    const QFileInfo folder(dir);
    if (!folder.exists()) {
        *error = QStringLiteral("The company folder %1 does not exist").arg(shown);
        return false;
    }
    if (!folder.isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(shown);
        return false;
    }
    const QString path = DatabasePath(dir);
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile()) {
        *error = QStringLiteral("%1 is not a Replikat company folder (it holds no %2)")
                     .arg(shown, QString::fromLatin1(kCompanyDatabaseFile));
        return false;
    }

    // With NOMUTEX the connection has no lock of its own, so it must not be used from two threads
    // at once.
    const int flags = (mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX;
    QString why;
    const auto fail = [&](const QString& reason) {
        *error = QStringLiteral("The company in %1 cannot be opened: %2").arg(shown, reason);
        db->close();
        return false;
    };
    if (!db->open(path, flags, &why))
        return fail(why);
    // A statement waits up to kBusyTimeoutMs for another process's lock before it reports busy.
    sqlite3_busy_timeout(db->handle(), kBusyTimeoutMs);

    // The first read of the file tells a database from anything else.
    int rc = SQLITE_OK;
    const int applicationId = queryInt(*db, "PRAGMA application_id", &rc);
    if (rc != SQLITE_OK)
        return fail(DescribeFailure(rc, db->message()));
    // The application id tells a company database from any other SQLite file.
    if (applicationId != kApplicationId)
        return fail(QStringLiteral("the file is not a Replikat company database"));

    if (!readMeta(*db, meta, &why))
        return fail(why);
    if (meta->schemaVersion > kSchemaVersion) {
        *error = QStringLiteral("The company in %1 was written by a newer version of Replikat "
                                "(format %2; this version reads up to format %3)")
                     .arg(shown)
                     .arg(meta->schemaVersion)
                     .arg(kSchemaVersion);
        db->close();
        return false;
    }

    if (mode == OpenMode::ReadWrite) {
        // WAL lets readers go on while one process writes; FULL syncs the log on every
        // commit, so a write that returned survives a crash or a power cut.
        if (!db->exec("PRAGMA journal_mode=WAL", &why) ||
            !db->exec("PRAGMA synchronous=FULL", &why))
            return fail(DescribeFailure(db->extendedCode(), why));
        if (meta->schemaVersion < kSchemaVersion) {
            if (!upgradeSchema(*db, &why))
                return fail(QStringLiteral("upgrading its older format failed (%1)").arg(why));
            // Keeps the caller's meta in step with the file after a successful upgrade.
            meta->schemaVersion = kSchemaVersion;
        }
    }

    if (mode == OpenMode::ReadOnly)
        return true; // readers meet any damage in the pages they read and report it there

    // A file damaged past its first pages shows only when those pages are read; check the
    // structure before a session or a change starts, so that damage is reported now rather
    // than in the middle of work (about 0.8 s for 100,000 records, 40 ms for 5,000).
    sql::Statement check;
    // quick_check(1) stops at the first problem and returns a single row, which reads "ok" when
    // nothing was found.
    if (!check.prepare(db->handle(), "PRAGMA quick_check(1)", &why))
        return fail(DescribeFailure(db->extendedCode(), why));
    rc = check.step();
    if (rc != SQLITE_ROW)
        return fail(DescribeFailure(db->extendedCode(), db->message()));
    const QString verdict = check.text(0);
    if (verdict != QLatin1String("ok"))
        return fail(QStringLiteral("the company database is damaged (%1)").arg(verdict));
    return true;
}

bool CreateSchema(sql::Database& db, const CompanyMeta& meta, QString* error) {
    const QByteArray setId = "PRAGMA application_id=" + QByteArray::number(kApplicationId);
    if (!db.exec(setId.constData(), error) || !db.exec("PRAGMA journal_mode=WAL", error) ||
        !db.exec("PRAGMA synchronous=FULL", error))
        return false;
    sql::WriteTransaction transaction(db);
    if (!transaction.begin(error))
        return false;
    if (!db.exec("CREATE TABLE meta (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) "
                 "WITHOUT ROWID, STRICT",
                 error) ||
        !db.exec("CREATE TABLE users (name_key TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, "
                 "password_hash TEXT NOT NULL) WITHOUT ROWID, STRICT",
                 error) ||
        !db.exec(createStockSql().constData(), error) ||
        !db.exec("CREATE INDEX stock_scan ON stock (stock_code, description, "
                 "last_purchase_price)",
                 error))
        return false;
    if (!setMeta(db, "schema_version", QString::number(kSchemaVersion), error) ||
        !setMeta(db, "company_name", meta.name, error) ||
        !setMeta(db, "data_version", meta.dataVersion, error) ||
        !setMeta(db, "STOCK_QTYDP", meta.qtyDp, error) ||
        !setMeta(db, "STOCK_UNITDP", meta.unitDp, error))
        return false;
    return transaction.commit(error);
}

// Built once on first use; later calls return the same text.
const QByteArray& SelectRecordSql() {
    static const QByteArray sql = "SELECT " + columnList() + " FROM stock WHERE stock_code = ?1";
    return sql;
}

const QByteArray& SelectAllRecordsSql() {
    static const QByteArray sql = "SELECT " + columnList() + " FROM stock ORDER BY stock_code";
    return sql;
}

// Placeholders follow catalogue order; three fields give "VALUES (?1, ?2, ?3)", so parameter i + 1
// binds field i.
const QByteArray& InsertRecordSql() {
    static const QByteArray sql = []() -> QByteArray {
        QByteArray values;
        for (int i = 1; i <= StockFields().size(); ++i) {
            if (i > 1)
                values += ", ";
            values += '?' + QByteArray::number(i);
        }
        return "INSERT INTO stock (" + columnList() + ") VALUES (" + values + ")";
    }();
    return sql;
}

// `field` must index the catalogue. The new value binds to ?1 and the stock code to ?2.
QByteArray UpdateFieldSql(int field) {
    return "UPDATE stock SET " + StockFields().at(field).column + " = ?1 WHERE stock_code = ?2";
}

} // namespace replikat::store
