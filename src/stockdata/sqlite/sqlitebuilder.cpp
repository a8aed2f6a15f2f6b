/*
 * Carries out the builder's operations on one company folder's SQLite database: creating it,
 * managing its users, bulk-loading records, and reading records, the copy log and a check. Each
 * function opens its own connection through store::OpenCompany, and the connection closes when its
 * sql::Database leaves scope, so no state is shared between calls. Writes that must be atomic take
 * the write lock first with BEGIN IMMEDIATE, either directly or through WriteTransaction. The
 * record writer keeps one transaction open across all its inserts, and only its commit() makes
 * them durable.
 */
#include "sqlitebuilder.h"

#include "companyschema.h"
#include "sessionhold.h"
#include "sqlitestore.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"
#include "stockdata/shared/credentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replikat::sqlite {
namespace {

using store::OpenMode;

// A stock code or user the database refused: a duplicate key is "already exists", any other
// rule is named as what it is.
bool isDuplicateKey(int extendedCode) {
    // A NOT NULL or CHECK failure is also a constraint failure but not a duplicate, so only these
    // two extended codes count as "already exists".
    return extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY || extendedCode == SQLITE_CONSTRAINT_UNIQUE;
}

bool openForWriting(const QString& dir, sql::Database* db, QString* error) {
    // The callers only need the open read-write connection, so the metadata OpenCompany fills is
    // dropped.
    store::CompanyMeta meta;
    return store::OpenCompany(dir, OpenMode::ReadWrite, db, &meta, error);
}

// Binds every column of the record and the compact copy of its slots to
// InsertRecordWithBomLinesSql() and runs it; the sqlite result code.
int insertRecord(sql::Statement& statement, const store::RecordValues& record) {
    // Parameters are numbered from 1 in StockFields() order, so the SQL must list its columns in
    // that same order. For example, with 40 fields the fields take ?1 to ?40 and the packed BOM
    // lines take ?41.
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == FieldKind::Text)
            statement.bindText(i + 1, record.text(i));
        else
            statement.bindDouble(i + 1, record.number(i));
    }
    statement.bindUtf8(static_cast<int>(fields.size()) + 1, store::PackBomLines(record));
    const int rc = statement.step();
    // The result code is kept from step before the reset. Statement::reset also clears the
    // bindings, so the next record starts from unbound parameters.
    statement.reset();
    return rc;
}

// A record from one row of a full-record select.
void readRow(sql::Statement& select, store::RecordValues* record) {
    // Columns are read by field index from 0, so the select must list them in StockFields() order.
    // A number column holding NULL reads as 0.
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == FieldKind::Text)
            record->setTextAt(i, select.text(i));
        else
            record->setNumberAt(i, select.real(i));
    }
}

// Writer for a bulk load: open() makes one connection, begins one write transaction and prepares
// the insert once, and all three are kept until the writer is destroyed.
class SqliteRecordWriter final : public store::RecordWriter {
public:
    bool open(const QString& dir, QString* error) {
        store::CompanyMeta meta;
        if (!store::OpenCompany(dir, OpenMode::ReadWrite, &db_, &meta, error))
            return false;
        transaction_ = std::make_unique<sql::WriteTransaction>(db_);
        // The transaction is begun before the insert is prepared. If either step fails, open
        // returns false and the destructor rolls back and closes.
        return transaction_->begin(error) &&
               insert_.prepare(db_.handle(), store::InsertRecordWithBomLinesSql().constData(),
                               error);
    }

    bool insert(const store::RecordValues& record, bool* duplicate, QString* error) override {
        *duplicate = false;
        if (insertRecord(insert_, record) == SQLITE_DONE)
            return true;
        *duplicate = db_.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY;
        *error = store::DescribeFailure(db_.extendedCode(), db_.message());
        return false;
    }

    // Until commit succeeds, every insert is undone when the writer is destroyed.
    bool commit(QString* error) override { return transaction_->commit(error); }

    ~SqliteRecordWriter() override {
        // The statement is finalized before the rollback and the close, so the connection has no
        // live statement left when it closes.
        insert_.finalize();
        transaction_.reset(); // rolls back unless committed
        db_.close();
    }

private:
    sql::Database db_;
    sql::Statement insert_;
    std::unique_ptr<sql::WriteTransaction> transaction_;
};

} // namespace

bool CreateCompany(const QString& dir, const store::CompanyMeta& meta, QString* error) {
    const QString shown = QDir::toNativeSeparators(dir);
    // A file (not a folder) at the path is refused before anything is made.
    if (QFileInfo::exists(dir) && !QFileInfo(dir).isDir()) {
        *error = QStringLiteral("%1 exists and is not a folder").arg(shown);
        return false;
    }
    if (IsCompanyFolder(dir)) {
        *error = QStringLiteral("%1 already holds a company").arg(shown);
        return false;
    }
    // mkpath also succeeds when the folder already exists, so an existing folder without a company
    // in it is reused.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("The folder %1 cannot be created").arg(shown);
        return false;
    }

    // Build under a temporary name and link it into place, so the folder never holds a
    // half-made company and an existing one is never replaced.
    const QString finalPath = store::DatabasePath(dir);
    // The process id in the temporary name keeps two processes that build in the same folder at
    // once from sharing one file.
    const QString tempPath =
        finalPath + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
    const auto removeTemp = [&tempPath] {
        QFile::remove(tempPath);
        QFile::remove(tempPath + QStringLiteral("-wal"));
        QFile::remove(tempPath + QStringLiteral("-shm"));
        QFile::remove(tempPath + QStringLiteral("-journal"));
    };
    // Leftovers of an earlier run under the same name are cleared first, because O_EXCL below
    // refuses a name that already exists.
    removeTemp();
    {
        // Owner-only from the first byte: the file holds password hashes, and SQLite gives
        // the log and shared-memory files it makes later the same permissions.
        const QByteArray native = QFile::encodeName(tempPath);
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // O_EXCL with O_NOFOLLOW refuses any file or symbolic link already at the name. fchmod
        // sets exactly 0600, since the umask could have removed bits from the mode given to open.
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            *error = QStringLiteral("The company database cannot be created in %1 (%2)")
                         .arg(shown, QString::fromLocal8Bit(strerror(err)));
            removeTemp();
            return false;
        }
        ::close(fd);
        sql::Database db;
        QString why;
        // SQLite treats the empty file made above as a new database, so the schema goes into a
        // file that already has owner-only permissions.
        if (!db.open(tempPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                     &why)) {
            *error =
                QStringLiteral("The company database cannot be created in %1 (%2)").arg(shown, why);
            removeTemp();
            return false;
        }
        if (!store::CreateSchema(db, meta, &why)) {
            *error =
                QStringLiteral("The company database cannot be created in %1 (%2)").arg(shown, why);
            db.close();
            removeTemp();
            return false;
        }
        db.close(); // the last close folds the log back into the file and removes it
    }
    const QByteArray from = QFile::encodeName(tempPath);
    const QByteArray to = QFile::encodeName(finalPath);
    // link() fails with EEXIST rather than overwriting. A company that appeared at the final path
    // in the meantime is therefore kept and reported as existing, where a rename would have
    // replaced it.
    if (::link(from.constData(), to.constData()) != 0) {
        const int err = errno;
        removeTemp();
        *error = err == EEXIST ? QStringLiteral("%1 already holds a company").arg(shown)
                               : QStringLiteral("The company database cannot be put in place in "
                                                "%1 (%2)")
                                     .arg(shown, QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    // After the link, both names refer to the same file, so removing the temporary name leaves
    // only the final one.
    removeTemp();
    return true;
}

bool AddUser(const QString& dir, const QString& user, const QString& password, QString* error) {
    sql::Database db;
    if (!openForWriting(dir, &db, error))
        return false;
    QString hash;
    if (!store::HashPassword(password, &hash, error))
        return false;
    sql::Statement insert;
    if (!insert.prepare(db.handle(),
                        "INSERT INTO users (name_key, name, password_hash) VALUES (?1, ?2, ?3)",
                        error))
        return false;
    // The key from UserKey is what must be unique, so a second name that yields the same key is
    // refused as a duplicate. The name column keeps the spelling as given.
    insert.bindText(1, store::UserKey(user));
    insert.bindText(2, user);
    insert.bindText(3, hash);
    // A single statement outside an explicit transaction commits on its own.
    if (insert.step() != SQLITE_DONE) {
        *error = isDuplicateKey(db.extendedCode())
                     ? QStringLiteral("User %1 already exists").arg(user)
                     : store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    return true;
}

bool SetUserPassword(const QString& dir, const QString& user, const QString& password,
                     QString* error) {
    sql::Database db;
    if (!openForWriting(dir, &db, error))
        return false;
    QString hash;
    if (!store::HashPassword(password, &hash, error))
        return false;
    sql::Statement update;
    if (!update.prepare(db.handle(), "UPDATE users SET password_hash = ?1 WHERE name_key = ?2",
                        error))
        return false;
    update.bindText(1, hash);
    update.bindText(2, store::UserKey(user));
    if (update.step() != SQLITE_DONE) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    // An UPDATE that matches no row still finishes with SQLITE_DONE, so only the change count
    // reveals an unknown user.
    if (sqlite3_changes(db.handle()) != 1) {
        *error = store::NoSuchUserText(user);
        return false;
    }
    return true;
}

bool RemoveUser(const QString& dir, const QString& user, QString* error) {
    sql::Database db;
    if (!openForWriting(dir, &db, error))
        return false;
    const QString key = store::UserKey(user);
    // The write lock first, so no user is added or removed between the count and the delete.
    if (!db.exec("BEGIN IMMEDIATE", error))
        return false;
    // Every failure after BEGIN goes through fail, which rolls back before returning false.
    auto fail = [&](const QString& why) {
        db.exec("ROLLBACK", nullptr);
        *error = why;
        return false;
    };
    QString storedName;
    long long users = 0;
    {
        sql::Statement st;
        if (!st.prepare(db.handle(),
                        "SELECT (SELECT name FROM users WHERE name_key = ?1), "
                        "(SELECT count(*) FROM users)",
                        error))
            return fail(*error);
        st.bindText(1, key);
        if (st.step() != SQLITE_ROW)
            return fail(store::DescribeFailure(db.extendedCode(), db.message()));
        // For an unknown key the scalar subquery yields NULL, which reads as a null QString; the
        // test below relies on that.
        storedName = st.isNull(0) ? QString() : st.text(0);
        users = st.integer(1);
    }
    if (storedName.isNull())
        return fail(store::NoSuchUserText(user));
    // A company always keeps at least one user: with two users the removal goes ahead, with one it
    // is refused.
    if (users <= 1)
        return fail(store::LastUserText(storedName));
    // The user's session hold, kept until the row is gone: a session open now refuses the
    // removal, and a log-in meanwhile finds the user in use.
    store::SessionHold hold;
    QString why;
    // Passing true asks for the exclusive lock, so any session of this user, whether read-only or
    // writing, makes the result InUse.
    switch (hold.acquire(store::DatabasePath(dir), key, true, &why)) {
    case store::SessionHold::Result::Held:
        break;
    case store::SessionHold::Result::InUse:
        return fail(store::UserLoggedInText(storedName));
    case store::SessionHold::Result::Failed:
        return fail(why);
    }
    sql::Statement remove;
    if (!remove.prepare(db.handle(), "DELETE FROM users WHERE name_key = ?1", error))
        return fail(*error);
    remove.bindText(1, key);
    if (remove.step() != SQLITE_DONE)
        return fail(store::DescribeFailure(db.extendedCode(), db.message()));
    remove.finalize();
    // If COMMIT fails, fail rolls back. The hold's destructor releases the lock only when the
    // function returns, after the row is gone.
    return db.exec("COMMIT", error) || fail(*error);
}

bool ListUsers(const QString& dir, QStringList* users, QString* error) {
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    sql::Statement st;
    // Users are listed in the order of their keys, not of their shown names.
    if (!st.prepare(db.handle(), "SELECT name FROM users ORDER BY name_key", error))
        return false;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        users->append(st.text(0));
    if (rc != SQLITE_DONE) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    return true;
}

std::unique_ptr<store::RecordWriter> OpenRecordWriter(const QString& dir, QString* error) {
    auto writer = std::make_unique<SqliteRecordWriter>();
    // A writer whose open failed is destroyed here, rolling back whatever it began.
    if (!writer->open(dir, error))
        return nullptr;
    return writer;
}

bool ExportRecords(const QString& dir, const std::function<bool()>& begin,
                   const std::function<bool(const store::RecordValues&)>& each, QString* error) {
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    // One read transaction, so the file shows the company at one moment.
    if (!db.exec("BEGIN", error))
        return false;
    sql::Statement select;
    if (!select.prepare(db.handle(), store::SelectAllRecordsSql().constData(), error))
        return false;
    // begin runs only once the select is ready, so the caller starts no output for a company that
    // cannot be read.
    if (!begin())
        return false;
    store::RecordValues record;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        readRow(select, &record);
        // An early return leaves the read transaction open until the connection closes at the end
        // of the function.
        if (!each(record))
            return false;
    }
    if (rc != SQLITE_DONE) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    // This COMMIT only ends the read, and its result is ignored because every row has already been
    // handed over.
    db.exec("COMMIT", nullptr);
    return true;
}

bool ReadRecord(const QString& dir, const QString& code, store::RecordValues* record, bool* found,
                QString* error) {
    *found = false;
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    sql::Statement select;
    if (!select.prepare(db.handle(), store::SelectRecordSql().constData(), error))
        return false;
    select.bindText(1, code);
    // The code is the key, so there is at most one row; SQLITE_DONE on the first step means no
    // such record.
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    readRow(select, record);
    *found = true;
    return true;
}

bool ReadCompanyCopyLog(const QString& dir, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error) {
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    return store::ReadCopyLogRows(db, since, entries, error);
}

bool CheckCompany(const QString& dir, QStringList* problems, QString* error) {
    return store::CheckCompanyFile(dir, problems, error);
}

void RemoveCompany(const QString& dir) {
    const QString path = store::DatabasePath(dir);
    // Only the database and its WAL and shared-memory files are removed; the folder itself stays.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

} // namespace replikat::sqlite
