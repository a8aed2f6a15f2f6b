/*
 * Opens, checks, creates and upgrades a company's SQLite file, and reads and writes its meta rows
 * and its append-only copy log. OpenCompany checks the folder and file, opens read-write or
 * read-only, and tells a company file by its application id, meta rows and tables. It checks a log
 * left beside the file against the file alone; when writing it sets WAL and full sync and runs
 * upgradeSchema, whose steps each take format N to N + 1 inside one transaction. CreateSchema
 * makes every table and index of the current format at once. DescribeFailure and KindOfFailure
 * turn SQLite codes into a text and a kind for callers.
 */
#include "companyschema.h"
#include "filelocks.h"
#include "recostlog.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"
#include "stockdata/shared/recordsql.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <unistd.h>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace replikat::store {
namespace {

QByteArray createStockSql() {
    QByteArray sql = "CREATE TABLE stock (\n";
    const auto& fields = StockFields();
    // Columns follow catalogue order, so the numbered placeholders of InsertRecordSql and the
    // columns of SelectRecordSql match the table. bom_lines comes last, outside the catalogue.
    for (int i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        sql += "  " + f.column;
        // Only the stock code is the key, and its length must be 1 to kStockCodeMaxLength. Other
        // texts default to '' and numbers to 0, and STRICT refuses values of another type.
        if (i == kStockCodeField)
            sql += " TEXT NOT NULL PRIMARY KEY CHECK (length(stock_code) BETWEEN 1 AND " +
                   QByteArray::number(kStockCodeMaxLength) + ")";
        else if (f.kind == FieldKind::Text)
            sql += " TEXT NOT NULL DEFAULT ''";
        else
            sql += " REAL NOT NULL DEFAULT 0";
        sql += ",\n";
    }
    sql += "  bom_lines TEXT NOT NULL DEFAULT ''\n) STRICT";
    return sql;
}

// The recost reads every record's prices and compact BOM from this index alone: a few narrow
// entries per page instead of the whole wide rows.
bool createRecostIndex(sql::Database& db, QString* error) {
    // Its columns are those CompactBomRecordsSql selects, so that select without a tail reads
    // nothing outside the index.
    return db.exec("CREATE INDEX stock_recost ON stock (stock_code, description, "
                   "last_purchase_price, average_cost_price, sales_price, bom_lines)",
                   error);
}

// Declared here and defined further down because addBomLines calls it.
int queryInt(sql::Database& db, const char* sql, int* rc);

// Format 4: the compact copy of every record's slots, made from them. In batches by code,
// so the table is not changed under a running read and what is held stays small. A column
// already there (a restore or a tool's half-done change) is made again all the same.
bool addBomLines(sql::Database& db, QString* error) {
    int rc = SQLITE_OK;
    const bool present =
        queryInt(db, "SELECT count(*) FROM pragma_table_info('stock') WHERE name = 'bom_lines'",
                 &rc) > 0;
    if (rc != SQLITE_OK) {
        *error = DescribeFailure(rc, db.message());
        return false;
    }
    // Whether the column exists decides between clearing it and adding it. The recost index is
    // dropped before the rewrite and made again at the end, so the updates do not maintain it row
    // by row.
    if (!db.exec(present ? "UPDATE stock SET bom_lines = '' WHERE bom_lines <> ''"
                         : "ALTER TABLE stock ADD COLUMN bom_lines TEXT NOT NULL DEFAULT ''",
                 error) ||
        !db.exec("DROP INDEX IF EXISTS stock_recost", error))
        return false;
    constexpr int kBatch = 1000;
    sql::Statement select;
    sql::Statement update;
    // Keyset paging: each select asks for up to 1000 records after the last code of the previous
    // batch, in code order.
    if (!select.prepare(db.handle(),
                        ComponentSlotsSql("WHERE stock_code > ?1 ORDER BY stock_code LIMIT " +
                                          QByteArray::number(kBatch))
                            .constData(),
                        error) ||
        !update.prepare(db.handle(), "UPDATE stock SET bom_lines = ?1 WHERE stock_code = ?2",
                        error))
        return false;
    const auto failed = [&] {
        *error = DescribeFailure(db.extendedCode(), db.message());
        return false;
    };
    // Only records with at least one filled slot are updated; the others keep the empty value set
    // above.
    std::vector<std::pair<QByteArray, QByteArray>> batch; // code, lines
    QByteArray after;
    for (;;) {
        select.bindUtf8(1, after);
        int rows = 0;
        while ((rc = select.step()) == SQLITE_ROW) {
            ++rows;
            const QUtf8StringView code = select.utf8(0);
            after = QByteArray(code.data(), code.size());
            QByteArray packed = PackBomLinesOfRow(select);
            if (!packed.isEmpty())
                batch.emplace_back(after, std::move(packed));
        }
        // The select is reset before any update runs, so no read is open while rows change.
        select.reset();
        if (rc != SQLITE_DONE)
            return failed();
        for (const auto& [code, packed] : batch) {
            update.bindUtf8(1, packed);
            update.bindUtf8(2, code);
            const int done = update.step();
            update.reset();
            if (done != SQLITE_DONE)
                return failed();
        }
        batch.clear();
        // A short batch ends the loop. 2500 records take batches of 1000, 1000 and 500; exactly
        // 2000 take a third select that returns nothing.
        if (rows < kBatch)
            break;
    }
    return createRecostIndex(db, error);
}

const QString kCopyLogRefusal = QStringLiteral("the log of copies cannot be changed");

bool execAll(sql::Database& db, const QStringList& statements, QString* error) {
    for (const QString& statement : statements) {
        if (!db.exec(statement.toUtf8().constData(), error))
            return false;
    }
    return true;
}

// The log of copies takes new rows only: the triggers refuse every change, removal and
// replacement, so no statement of the program (or a careless tool) can rewrite what was made.
bool createCopyLog(sql::Database& db, QString* error) {
    return db.exec("CREATE TABLE copy_log (id INTEGER PRIMARY KEY, made_at TEXT NOT NULL, "
                   "user_name TEXT NOT NULL, template_code TEXT NOT NULL, "
                   "new_code TEXT NOT NULL, cost REAL NOT NULL, sales_price REAL NOT NULL, "
                   "bom_lines INTEGER NOT NULL) STRICT",
                   error) &&
           db.exec("CREATE INDEX copy_log_template ON copy_log (template_code)", error) &&
           db.exec("CREATE INDEX copy_log_made_at ON copy_log (made_at)", error) &&
           execAll(db, AppendOnlySql(QStringLiteral("copy_log"), kCopyLogRefusal), error);
}

bool readMeta(sql::Database& db, CompanyMeta* meta, QString* error) {
    sql::Statement st;
    if (!st.prepare(db.handle(), "SELECT key, value FROM meta", error))
        return false;
    bool haveVersion = false;
    int rc;
    // Unknown keys are skipped. The version must parse as an integer of at least 1, or the file is
    // refused even when every other key is present.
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
        } else if (key == QLatin1String("company_id")) {
            meta->companyId = value;
        }
    }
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

bool setMeta(sql::Database& db, const char* key, const QString& value, QString* error) {
    sql::Statement st;
    // INSERT OR REPLACE on the key column overwrites any value the key already has.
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
    // The format is already current, so the empty transaction is committed and nothing changes.
    if (from >= kSchemaVersion)
        return transaction.commit(error);
    // Each step takes format N to N + 1.
    if (from <= 1) {
        if (!createCopyLog(db, error))
            return false;
    }
    if (from <= 2) {
        // The triggers are made again for a copy log that has none. IF NOT EXISTS makes this do
        // nothing where createCopyLog has just made them.
        if (!CreateRecostLog(db, error) ||
            !execAll(db, AppendOnlySql(QStringLiteral("copy_log"), kCopyLogRefusal), error))
            return false;
    }
    if (from <= 3) {
        if (!addBomLines(db, error))
            return false;
    }
    // The version is set only after every step has passed, inside the same transaction.
    if (!setMeta(db, "schema_version", QString::number(kSchemaVersion), error))
        return false;
    return transaction.commit(error);
}

// Gives the first column of the first row as an int, or 0 when there is none. *rc is SQLITE_OK on
// a row and SQLite's extended code otherwise, so a failed count is never taken for zero rows.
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

// A log with frames and no connection open is what a crash, a copy or a restore leaves
// behind; one in use belongs to the sessions that have the company open.
enum class LogState { None, InUse, LeftBehind };

LogState inspectLog(const QString& path) {
    const QFileInfo wal(path + QStringLiteral("-wal"));
    // An absent or empty -wal file means there is nothing to apply.
    if (!wal.exists() || wal.size() == 0)
        return LogState::None;
    QString ignored;
    const int fd = BorrowDescriptor(path, false, &ignored);
    // When no descriptor can be had, the log counts as left behind, which is the case that gets
    // the stricter checks.
    if (fd < 0)
        return LogState::LeftBehind;
    const bool inUse = ConnectionsOpen(fd);
    ReturnDescriptor(fd);
    return inUse ? LogState::InUse : LogState::LeftBehind;
}

// Both the folder (for the log and shared-memory files) and the file must be writable.
bool canWrite(const QString& dir, const QString& path) {
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// URI file names keep '?', '#' and '%' in a folder name from being read as parameters.
QString fileUri(const QString& path, const char* parameters) {
    // The absolute path is percent-encoded with '/' kept as is, which gives the path part of a
    // file: URI.
    return QStringLiteral("file:") +
           QString::fromLatin1(
               QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), QByteArray("/"))) +
           QString::fromLatin1(parameters);
}

// The meta rows of the database file alone, without any log applied.
bool readFileAlone(const QString& path, CompanyMeta* meta) {
    sql::Database alone;
    QString why;
    // immutable=1 reads the main file as it stands, without locking and without the log.
    return alone.open(fileUri(path, "?immutable=1"),
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, &why) &&
           readMeta(alone, meta, &why);
}

// Runs an integrity pragma; damage that stops the check itself counts as a problem too.
bool collectProblems(sql::Database& db, const char* pragma, QStringList* problems, QString* error) {
    problems->clear();
    sql::Statement check;
    if (!check.prepare(db.handle(), pragma, error)) {
        // The low byte of an extended code is the primary result code.
        const int code = db.extendedCode() & 0xff;
        // Only damage counts as a problem found; any other failure to prepare is an error.
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
            return false;
        problems->append(DescribeFailure(db.extendedCode(), db.message()));
        return true;
    }
    int rc;
    while ((rc = check.step()) == SQLITE_ROW) {
        const QString row = check.text(0);
        // A sound file gives one row reading ok, and every other row is a problem.
        if (row != QLatin1String("ok"))
            problems->append(row);
    }
    if (rc != SQLITE_DONE) {
        const int code = db.extendedCode() & 0xff;
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB) {
            *error = DescribeFailure(db.extendedCode(), db.message());
            return false;
        }
        problems->append(DescribeFailure(db.extendedCode(), db.message()));
    }
    return true;
}

// The tables a company has, with every column this version reads; a few schema rows, so the
// same cost for any number of records.
bool checkTables(sql::Database& db, QString* why) {
    sql::Statement probe;
    const auto prepares = [&](const char* sql) {
        QString ignored;
        return probe.prepare(db.handle(), sql, &ignored);
    };
    // A bare prepare with LIMIT 0 fails on a missing table or column and reads no row.
    if (!prepares("SELECT key, value FROM meta LIMIT 0") ||
        !prepares("SELECT name_key, name, password_hash FROM users LIMIT 0") ||
        !prepares(SelectRecordSql().constData())) {
        const int code = db.extendedCode() & 0xff;
        *why = code == SQLITE_CORRUPT || code == SQLITE_NOTADB
                   ? DescribeFailure(db.extendedCode(), db.message())
                   : QStringLiteral("its tables are not those of a company (%1)").arg(db.message());
        return false;
    }
    return true;
}

} // namespace

QStringList AppendOnlySql(const QString& table, const QString& message) {
    // Names and the message come from the program, never from outside input.
    const QString refuse = QStringLiteral("BEGIN SELECT RAISE(ABORT, '%1'); END").arg(message);
    // The third trigger refuses an insert that names an id already present, the way an INSERT OR
    // REPLACE would overwrite a row.
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_update BEFORE UPDATE ON %1 ")
                .arg(table) +
            refuse,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_delete BEFORE DELETE ON %1 ")
                .arg(table) +
            refuse,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_replace BEFORE INSERT ON %1 "
                       "WHEN EXISTS (SELECT 1 FROM %1 WHERE id = NEW.id) ")
                .arg(table) +
            refuse,
    };
}

QString DatabasePath(const QString& dir) {
    return QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile));
}

bool CanWriteCompany(const QString& dir) {
    return canWrite(dir, DatabasePath(dir));
}

QString DescribeFailure(int extendedCode, const QString& sqliteMessage) {
    // Masking to the primary code gives every extended variant of a code, such as those of
    // SQLITE_IOERR, the same text.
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

StoreErrorKind KindOfFailure(int extendedCode) {
    // BUSY and LOCKED fall under Other, as does any code not listed.
    switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreErrorKind::Damaged;
    case SQLITE_READONLY:
    case SQLITE_CONSTRAINT:
        return StoreErrorKind::Refused;
    default:
        return StoreErrorKind::Other;
    }
}

bool OpenCompany(const QString& dir, OpenMode mode, sql::Database* db, CompanyMeta* meta,
                 QString* error, StoreErrorKind* kind) {
    StoreErrorKind ignoredKind = StoreErrorKind::None;
    // kind may be null; it then points at a local so the writes below need no checks.
    if (!kind)
        kind = &ignoredKind;
    *kind = StoreErrorKind::NotFound;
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
    *kind = StoreErrorKind::Refused;
    const bool writable = canWrite(dir, path);
    if (mode == OpenMode::ReadWrite && !writable) {
        *error = QStringLiteral("The company in %1 cannot be changed: it is read-only here (no "
                                "write permission, or a read-only disk)")
                     .arg(shown);
        return false;
    }
    // What is found wrong from here on is in the file itself, unless said otherwise.
    *kind = StoreErrorKind::Damaged;
    // Any mode but ReadOnly writes where the folder and file can be written; ReadOnly never
    // writes.
    const bool write = writable && mode != OpenMode::ReadOnly;
    const LogState log = inspectLog(path);

    QString why;
    // Every failure after this point goes through fail, which adds the advice about a left-behind
    // log and closes the handle.
    const auto fail = [&](const QString& reason) {
        *error = QStringLiteral("The company in %1 cannot be opened: %2").arg(shown, reason);
        if (log == LogState::LeftBehind)
            *error += QStringLiteral(
                          ". A write-ahead log (%1-wal) that no program is using lies beside the "
                          "company file: if %1 was restored or copied on its own, move %1-wal "
                          "out of the folder; otherwise restore %1 and %1-wal together from "
                          "the same copy")
                          .arg(QString::fromLatin1(kCompanyDatabaseFile));
        db->close(); // the checkpoint on close is off: the file stays as it was
        return false;
    };
    const auto openAs = [&](const char* parameters) {
        const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI |
                          SQLITE_OPEN_NOMUTEX;
        if (!db->open(fileUri(path, parameters), flags, &why))
            return false;
        // Checkpoint on close stays off until the open has fully succeeded, so a failed open never
        // folds a log into the file.
        db->setCheckpointOnClose(false);
        sqlite3_busy_timeout(db->handle(), kBusyTimeoutMs);
        return true;
    };
    // A read-only open passes mode=ro; a write open passes no parameter and relies on the flags.
    if (!openAs(write ? "" : "?mode=ro")) {
        *kind = StoreErrorKind::Other;
        return fail(why);
    }

    // The first read of the file tells a database from anything else.
    int rc = SQLITE_OK;
    int applicationId = queryInt(*db, "PRAGMA application_id", &rc);
    const int primary = rc & 0xff;
    // A read-only open can fail on its first read when the folder cannot take a shared-memory
    // file. Only then is the immutable open tried.
    if (!write && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
        // The folder cannot take the shared-memory file a reader needs (a read-only disk, no
        // write permission). With no log to apply the file alone is the company and can be
        // read as it stands; a log needs a folder that can be written.
        if (log != LogState::None)
            return fail(QStringLiteral("its log %1-wal holds changes that can only be read where "
                                       "the folder can be written")
                            .arg(QString::fromLatin1(kCompanyDatabaseFile)));
        if (!openAs("?immutable=1"))
            return fail(why);
        applicationId = queryInt(*db, "PRAGMA application_id", &rc);
    }
    if (rc != SQLITE_OK) {
        *kind = KindOfFailure(rc) == StoreErrorKind::Refused ? StoreErrorKind::Other
                                                             : KindOfFailure(rc);
        return fail(DescribeFailure(rc, db->message()));
    }
    // The application id that CreateSchema sets tells a company file from any other SQLite
    // database.
    if (applicationId != kApplicationId)
        return fail(QStringLiteral("the file is not a Replikat company database"));

    if (!readMeta(*db, meta, &why))
        return fail(why);
    if (meta->schemaVersion > kSchemaVersion) {
        *kind = StoreErrorKind::Refused;
        // fail is called only to close the handle; its message is replaced by the version text.
        fail(QString());
        *error = QStringLiteral("The company in %1 was written by a newer version of Replikat "
                                "(format %2; this version reads up to format %3)")
                     .arg(shown)
                     .arg(meta->schemaVersion)
                     .arg(kSchemaVersion);
        return false;
    }
    if (!checkTables(*db, &why))
        return fail(why);

    if (log == LogState::LeftBehind) {
        // Checked with the log applied, before anything is written: the log must come from
        // this company and the two together must be sound.
        CompanyMeta alone;
        // If the file alone cannot be read, this comparison is skipped and only the quick check
        // below decides.
        if (readFileAlone(path, &alone) &&
            (alone.companyId != meta->companyId || alone.name != meta->name ||
             alone.dataVersion != meta->dataVersion))
            return fail(
                QStringLiteral("its log belongs to another company (\"%1\")").arg(meta->name));
        QStringList problems;
        // quick_check(10) stops after ten problems, and only the first one is shown.
        if (!collectProblems(*db, "PRAGMA quick_check(10)", &problems, &why))
            return fail(why);
        if (!problems.isEmpty())
            return fail(QStringLiteral("the company file and its log together are damaged (%1)")
                            .arg(problems.first()));
    }

    if (write) {
        // WAL lets readers go on while one process writes; FULL syncs the log on every
        // commit, so a write that returned survives a crash or a power cut.
        if (!db->exec("PRAGMA journal_mode=WAL", &why) ||
            !db->exec("PRAGMA synchronous=FULL", &why)) {
            *kind = KindOfFailure(db->extendedCode());
            return fail(DescribeFailure(db->extendedCode(), why));
        }
        // Upgrades run only on write opens. A read-only open of an older format succeeds with its
        // old version in meta.
        if (meta->schemaVersion < kSchemaVersion) {
            if (!upgradeSchema(*db, &why))
                return fail(QStringLiteral("upgrading its older format failed (%1)").arg(why));
            meta->schemaVersion = kSchemaVersion;
        }
        if (log == LogState::LeftBehind)
            db->exec("PRAGMA wal_checkpoint(TRUNCATE)", nullptr); // checked: fold it in now
        db->setCheckpointOnClose(true);
    }
    // readOnly is true for every successful open that does not write, whether because of the mode
    // or the permissions.
    meta->readOnly = !write;
    *kind = StoreErrorKind::None;
    return true;
}

bool CheckCompanyFile(const QString& dir, QStringList* problems, QString* error) {
    problems->clear();
    sql::Database db;
    CompanyMeta meta;
    if (!OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    // integrity_check(100) stops after 100 problems.
    return collectProblems(db, "PRAGMA integrity_check(100)", problems, error);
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
                 error) ||
        !createRecostIndex(db, error) || !createCopyLog(db, error) || !CreateRecostLog(db, error))
        return false;
    if (!setMeta(db, "schema_version", QString::number(kSchemaVersion), error) ||
        !setMeta(db, "company_name", meta.name, error) ||
        !setMeta(db, "data_version", meta.dataVersion, error) ||
        !setMeta(db, "STOCK_QTYDP", meta.qtyDp, error) ||
        !setMeta(db, "STOCK_UNITDP", meta.unitDp, error) ||
        !setMeta(db, "company_id",
                 meta.companyId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                          : meta.companyId,
                 error))
        return false;
    return transaction.commit(error);
}

bool InsertCopyLog(sql::Database& db, const CopyLogEntry& entry, QString* error) {
    sql::Statement st;
    // id is left out, so SQLite assigns a new one and the no-replace trigger finds no row with it.
    if (!st.prepare(db.handle(),
                    "INSERT INTO copy_log (made_at, user_name, template_code, new_code, cost, "
                    "sales_price, bom_lines) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    error))
        return false;
    st.bindText(1, CopyLogTimeText(entry.when));
    st.bindText(2, entry.user);
    st.bindText(3, entry.templateCode);
    st.bindText(4, entry.newCode);
    st.bindDouble(5, entry.cost);
    st.bindDouble(6, entry.salesPrice);
    st.bindInt(7, entry.bomLines);
    if (st.step() != SQLITE_DONE) {
        *error = DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    return true;
}

bool ReadCopyLogRows(sql::Database& db, const QDateTime& since, QVector<CopyLogEntry>* entries,
                     QString* error) {
    entries->clear();
    int rc = SQLITE_OK;
    // A format-1 file opened read-only has no copy_log because upgrades run only when writing.
    // That reads as an empty log, not as an error.
    const int tables = queryInt(
        db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'copy_log'", &rc);
    if (rc != SQLITE_OK) {
        *error = DescribeFailure(rc, db.message());
        return false;
    }
    if (tables == 0)
        return true;
    sql::Statement st;
    // made_at is fixed-width UTC text with the largest unit first, so comparing it as text orders
    // it by time.
    const char* sql = since.isNull()
                          ? "SELECT made_at, user_name, template_code, new_code, cost, "
                            "sales_price, bom_lines FROM copy_log ORDER BY id"
                          : "SELECT made_at, user_name, template_code, new_code, cost, "
                            "sales_price, bom_lines FROM copy_log WHERE made_at >= ?1 ORDER BY id";
    if (!st.prepare(db.handle(), sql, error))
        return false;
    if (!since.isNull())
        st.bindText(1, CopyLogTimeText(since));
    while ((rc = st.step()) == SQLITE_ROW) {
        CopyLogEntry e;
        // An unreadable time becomes a null QDateTime rather than failing the read.
        e.when = CopyLogTimeFromText(st.text(0));
        e.user = st.text(1);
        e.templateCode = st.text(2);
        e.newCode = st.text(3);
        e.cost = st.real(4);
        e.salesPrice = st.real(5);
        e.bomLines = static_cast<int>(st.integer(6));
        entries->append(e);
    }
    if (rc != SQLITE_DONE) {
        *error = DescribeFailure(db.extendedCode(), db.message());
        // Rows read before the failure are dropped.
        entries->clear();
        return false;
    }
    return true;
}

const QByteArray& SelectRecordSql() {
    // The '?' forms are built once and shared by every caller.
    static const QByteArray sql = SelectRecordSql('?');
    return sql;
}

const QByteArray& InsertRecordSql() {
    static const QByteArray sql = InsertRecordSql('?');
    return sql;
}

QByteArray UpdateFieldSql(int field) {
    return UpdateFieldSql(field, '?');
}

const QByteArray& InsertRecordWithBomLinesSql() {
    // With N catalogue fields, "(cols) VALUES (?1, ..., ?N)" becomes "(cols, bom_lines) VALUES
    // (?1, ..., ?N, ?N+1)". chop removes the closing parenthesis before the new placeholder is
    // added.
    static const QByteArray sql = []() -> QByteArray {
        QByteArray text = InsertRecordSql('?');
        const int n = static_cast<int>(StockFields().size());
        text.insert(text.indexOf(") VALUES ("), ", bom_lines");
        text.chop(1);
        return text + ", ?" + QByteArray::number(n + 1) + ")";
    }();
    return sql;
}

QByteArray PackBomLinesOfRow(const sql::Statement& row) {
    QByteArray packed;
    for (int slot = 1; slot <= kComponentSlots; ++slot) {
        // Column 0 is stock_code, so slot s has its code at 2s - 1 and its quantity at 2s, as
        // ComponentSlotsSql lays them out. Slot 3 reads columns 5 and 6, and slots with empty
        // codes are skipped.
        const QUtf8StringView code = row.utf8(2 * slot - 1);
        if (!code.isEmpty())
            AppendBomLine(&packed, slot, code, row.real(2 * slot));
    }
    return packed;
}

} // namespace replikat::store
