#include "companybuilder.h"

#include "companyschema.h"
#include "companystore.h"
#include "credentials.h"
#include "csv.h"
#include "fieldcatalogue.h"
#include "recordvalues.h"

#include "postgres/pgbuilder.h"
#include "postgres/pgcompanystore.h"

#include "core/numbertext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replikat {
namespace store {

RecordValues::RecordValues() {
    clear();
}

void RecordValues::clear() {
    const auto n = static_cast<size_t>(StockFields().size());
    texts_.assign(n, QString());
    numbers_.assign(n, 0.0);
}

bool RecordValues::set(const QString& field, const QString& value, QString* error) {
    const int index = FindStockField(field);
    if (index < 0) {
        *error = QStringLiteral("Unknown stock field %1").arg(field);
        return false;
    }
    double number = 0;
    if (!CheckFieldValue(index, value, &number, error))
        return false;
    texts_[static_cast<size_t>(index)] = value;
    numbers_[static_cast<size_t>(index)] = number;
    return true;
}

void RecordValues::setText(const QString& field, const QString& value) {
    const int index = FindStockField(field);
    Q_ASSERT(index >= 0 && StockFields().at(index).kind == FieldKind::Text);
    texts_[static_cast<size_t>(index)] = value;
}

void RecordValues::setNumber(const QString& field, double value) {
    const int index = FindStockField(field);
    Q_ASSERT(index >= 0 && StockFields().at(index).kind == FieldKind::Number);
    numbers_[static_cast<size_t>(index)] = value;
}

QString RecordValues::code() const {
    return texts_[kStockCodeField];
}

int RecordValues::insert(sql::Statement& statement) const {
    const auto& fields = StockFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == FieldKind::Text)
            statement.bindText(i + 1, texts_[static_cast<size_t>(i)]);
        else
            statement.bindDouble(i + 1, numbers_[static_cast<size_t>(i)]);
    }
    const int rc = statement.step();
    statement.reset();
    return rc;
}

namespace {

class SqliteRecordWriter final : public RecordWriter {
public:
    bool open(const QString& dir, QString* error) {
        CompanyMeta meta;
        if (!OpenCompany(dir, OpenMode::ReadWrite, &db_, &meta, error))
            return false;
        transaction_ = std::make_unique<sql::WriteTransaction>(db_);
        return transaction_->begin(error) &&
               insert_.prepare(db_.handle(), InsertRecordSql().constData(), error);
    }

    bool insert(const RecordValues& record, bool* duplicate, QString* error) override {
        *duplicate = false;
        if (record.insert(insert_) == SQLITE_DONE)
            return true;
        *duplicate = db_.extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY;
        *error = DescribeFailure(db_.extendedCode(), db_.message());
        return false;
    }

    bool commit(QString* error) override { return transaction_->commit(error); }

    ~SqliteRecordWriter() override {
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

std::unique_ptr<RecordWriter> OpenRecordWriter(const QString& dataPath, QString* error) {
    if (IsPostgresUri(dataPath))
        return pg::OpenRecordWriter(dataPath, error);
    auto writer = std::make_unique<SqliteRecordWriter>();
    if (!writer->open(dataPath, error))
        return nullptr;
    return writer;
}

bool BuildCompany(const QString& dir, const QString& name, const QString& dataVersion,
                  const std::function<bool(RecordValues&)>& next, QString* error) {
    if (!CreateCompany(dir, name, 2, 2, dataVersion, error))
        return false;
    const auto undo = [&dir] {
        // The company was made here a moment ago; remove it whole rather than leave half.
        if (IsPostgresUri(dir)) {
            pg::RemoveCompany(dir);
            return;
        }
        QFile::remove(DatabasePath(dir));
        QFile::remove(DatabasePath(dir) + QStringLiteral("-wal"));
        QFile::remove(DatabasePath(dir) + QStringLiteral("-shm"));
    };
    // Demo data: documented, and meant to be changed with add-user on a real installation.
    if (!AddUser(dir, QStringLiteral("MANAGER"), QString(), error)) {
        undo();
        return false;
    }
    bool ok = [&] {
        std::unique_ptr<RecordWriter> writer = OpenRecordWriter(dir, error);
        if (!writer)
            return false;
        RecordValues record;
        while (true) {
            record.clear();
            if (!next(record))
                break;
            bool duplicate = false;
            QString why;
            if (!writer->insert(record, &duplicate, &why)) {
                *error = QStringLiteral("Stock record %1: %2").arg(record.code(), why);
                return false;
            }
        }
        return writer->commit(error);
    }();
    if (!ok)
        undo();
    return ok;
}

} // namespace store

namespace {

using store::OpenMode;

// A stock code or user the database refused: a duplicate key is "already exists", any other
// rule is named as what it is.
bool isDuplicateKey(int extendedCode) {
    return extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY || extendedCode == SQLITE_CONSTRAINT_UNIQUE;
}

bool openForWriting(const QString& dir, sql::Database* db, QString* error) {
    store::CompanyMeta meta;
    return store::OpenCompany(dir, OpenMode::ReadWrite, db, &meta, error);
}

} // namespace

bool CreateCompany(const QString& dir, const QString& name, int qtyDp, int unitDp,
                   const QString& dataVersion, QString* error) {
    const QString shown = QDir::toNativeSeparators(dir);
    if (dir.isEmpty()) {
        *error = QStringLiteral("No company folder given");
        return false;
    }
    if (name.trimmed().isEmpty() || CharacterCount(name) > 60) {
        *error = QStringLiteral("The company name must have 1 to 60 characters");
        return false;
    }
    if (qtyDp < 0 || qtyDp > kMaxDecimals || unitDp < 0 || unitDp > kMaxDecimals) {
        *error = QStringLiteral("Decimal places must be 0 to %1").arg(kMaxDecimals);
        return false;
    }
    if (!StrictNumber(dataVersion)) {
        *error = QStringLiteral("The data version must be a number, not \"%1\"").arg(dataVersion);
        return false;
    }
    if (IsPostgresUri(dir)) {
        store::CompanyMeta meta;
        meta.name = name.trimmed();
        meta.dataVersion = dataVersion.trimmed();
        meta.qtyDp = QString::number(qtyDp);
        meta.unitDp = QString::number(unitDp);
        return pg::CreateCompany(dir, meta, error);
    }
    if (QFileInfo::exists(dir) && !QFileInfo(dir).isDir()) {
        *error = QStringLiteral("%1 exists and is not a folder").arg(shown);
        return false;
    }
    if (IsCompanyFolder(dir)) {
        *error = QStringLiteral("%1 already holds a company").arg(shown);
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("The folder %1 cannot be created").arg(shown);
        return false;
    }

    // Build under a temporary name and link it into place, so the folder never holds a
    // half-made company and an existing one is never replaced.
    const QString finalPath = store::DatabasePath(dir);
    const QString tempPath =
        finalPath + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
    const auto removeTemp = [&tempPath] {
        QFile::remove(tempPath);
        QFile::remove(tempPath + QStringLiteral("-wal"));
        QFile::remove(tempPath + QStringLiteral("-shm"));
        QFile::remove(tempPath + QStringLiteral("-journal"));
    };
    removeTemp();
    {
        // Owner-only from the first byte: the file holds password hashes, and SQLite gives
        // the log and shared-memory files it makes later the same permissions.
        const QByteArray native = QFile::encodeName(tempPath);
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
        if (!db.open(tempPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                     &why)) {
            *error =
                QStringLiteral("The company database cannot be created in %1 (%2)").arg(shown, why);
            removeTemp();
            return false;
        }
        store::CompanyMeta meta;
        meta.name = name.trimmed();
        meta.dataVersion = dataVersion.trimmed();
        meta.qtyDp = QString::number(qtyDp);
        meta.unitDp = QString::number(unitDp);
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
    if (::link(from.constData(), to.constData()) != 0) {
        const int err = errno;
        removeTemp();
        *error = err == EEXIST ? QStringLiteral("%1 already holds a company").arg(shown)
                               : QStringLiteral("The company database cannot be put in place in "
                                                "%1 (%2)")
                                     .arg(shown, QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    removeTemp();
    return true;
}

bool AddUser(const QString& dir, const QString& user, const QString& password, QString* error) {
    if (!store::ValidUserName(user, error))
        return false;
    if (IsPostgresUri(dir))
        return pg::AddUser(dir, user, password, error);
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
    insert.bindText(1, store::UserKey(user));
    insert.bindText(2, user);
    insert.bindText(3, hash);
    if (insert.step() != SQLITE_DONE) {
        *error = isDuplicateKey(db.extendedCode())
                     ? QStringLiteral("User %1 already exists").arg(user)
                     : store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    return true;
}

namespace {

bool importFrom(const QString& dir, QIODevice& in, QString* error, int* imported) {
    if (imported)
        *imported = 0;
    // Read record by record: memory stays the size of one record whatever the file's size,
    // and a line no stock record could fill is refused once it passes that size.
    CsvLimits limits;
    limits.fieldChars = LongestFieldLength();
    limits.recordChars = LongestRecordLength();
    limits.fields = static_cast<int>(StockFields().size());
    CsvReader reader(&in, limits);
    QStringList header;
    int headerLine = 0;
    if (!reader.next(&header, &headerLine)) {
        *error = reader.error().isEmpty() ? QStringLiteral("The file is empty") : reader.error();
        return false;
    }
    QVector<int> columns;
    bool haveCode = false;
    for (const QString& name : header) {
        const int field = FindStockField(name.trimmed());
        if (field < 0) {
            *error = QStringLiteral("Line %1: unknown column \"%2\"")
                         .arg(headerLine)
                         .arg(VisibleControls(name.left(64)));
            return false;
        }
        if (columns.contains(field)) {
            *error = QStringLiteral("Line %1: column %2 appears twice")
                         .arg(headerLine)
                         .arg(StockFields().at(field).name);
            return false;
        }
        haveCode = haveCode || field == kStockCodeField;
        columns.push_back(field);
    }
    if (!haveCode) {
        *error = QStringLiteral("Line %1: there is no STOCK_CODE column").arg(headerLine);
        return false;
    }

    std::unique_ptr<store::RecordWriter> writer = store::OpenRecordWriter(dir, error);
    if (!writer)
        return false;
    store::RecordValues record;
    int count = 0;
    QStringList row;
    int line = 0;
    while (reader.next(&row, &line)) {
        if (row.size() == 1 && row.first().isEmpty())
            continue; // blank line
        if (row.size() != header.size()) {
            *error = QStringLiteral("Line %1: %2 fields where the header has %3")
                         .arg(line)
                         .arg(row.size())
                         .arg(header.size());
            return false;
        }
        record.clear();
        for (int c = 0; c < row.size(); ++c) {
            const StockField& f = StockFields().at(columns[c]);
            const QString cell = UnguardCell(row[c]);
            const QString value = f.kind == FieldKind::Number && cell.trimmed().isEmpty()
                                      ? QStringLiteral("0")
                                      : cell;
            QString why;
            if (!record.set(f.name, value, &why)) {
                *error = QStringLiteral("Line %1: %2").arg(line).arg(why);
                return false;
            }
        }
        if (record.code().trimmed().isEmpty()) {
            *error = QStringLiteral("Line %1: STOCK_CODE is empty").arg(line);
            return false;
        }
        bool duplicate = false;
        QString why;
        if (!writer->insert(record, &duplicate, &why)) {
            *error = duplicate ? QStringLiteral("Line %1: stock code %2 already exists")
                                     .arg(line)
                                     .arg(record.code())
                               : QStringLiteral("Line %1: %2").arg(line).arg(why);
            return false;
        }
        ++count;
    }
    if (!reader.error().isEmpty()) {
        *error = reader.error();
        return false;
    }
    if (!writer->commit(error))
        return false;
    if (imported)
        *imported = count;
    return true;
}

} // namespace

bool ImportCsv(const QString& dir, const QString& file, QString* error, int* imported) {
    if (imported)
        *imported = 0;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read (%2)")
                     .arg(QDir::toNativeSeparators(file), f.errorString());
        return false;
    }
    return importFrom(dir, f, error, imported);
}

bool ImportCsvData(const QString& dir, const QByteArray& data, QString* error, int* imported) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return importFrom(dir, buffer, error, imported);
}

bool ExportCsv(const QString& dir, QIODevice& out, QString* error) {
    const auto& fields = StockFields();
    const auto write = [&out, error](const QByteArray& bytes) {
        errno = 0;
        if (out.write(bytes) != bytes.size()) {
            // The system's reason ("No space left on device") says more than Qt's text for
            // a buffered file.
            const int err = errno;
            *error = QStringLiteral("Writing the CSV failed (%1)")
                         .arg(err != 0 ? QString::fromLocal8Bit(strerror(err)) : out.errorString());
            return false;
        }
        return true;
    };
    const auto writeHeader = [&write] { return write(CsvRecord(StockFieldNames())); };
    QStringList values;
    // Texts a spreadsheet would run as formulas are guarded; the import takes the guard off
    // again. Numbers are written as they are (-2.5 stays a number).
    const auto writeRecord = [&](const auto& text, const auto& number) {
        values.clear();
        for (int i = 0; i < fields.size(); ++i)
            values << (fields[i].kind == FieldKind::Text ? GuardCell(text(i))
                                                         : GeneralNumber(number(i)));
        return write(CsvRecord(values));
    };
    if (IsPostgresUri(dir))
        return pg::ExportRecords(
            dir, writeHeader,
            [&writeRecord](const store::RecordValues& r) {
                return writeRecord([&r](int i) { return r.text(i); },
                                   [&r](int i) { return r.number(i); });
            },
            error);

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
    if (!writeHeader())
        return false;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        if (!writeRecord([&select](int i) { return select.text(i); },
                         [&select](int i) { return select.real(i); }))
            return false;
    }
    if (rc != SQLITE_DONE) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    db.exec("COMMIT", nullptr);
    return true;
}

bool ExportCsv(const QString& dir, const QString& file, QString* error) {
    const QString shown = QDir::toNativeSeparators(file);
    const QFileInfo target(file);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or pipe (/dev/stdout, a FIFO) cannot be replaced by renaming; it is
        // written in place and every write is checked.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("%1 cannot be written (%2)").arg(shown, f.errorString());
            return false;
        }
        if (!ExportCsv(dir, f, error))
            return false;
        if (!f.flush()) {
            *error = QStringLiteral("%1 cannot be written (%2)").arg(shown, f.errorString());
            return false;
        }
        return true;
    }
    // Written under a temporary name beside the file and renamed over it at the end, so a
    // failed export leaves the previous file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1 cannot be written (%2)").arg(shown, f.errorString());
        return false;
    }
    if (!ExportCsv(dir, f, error))
        return false; // QSaveFile discards the partial file
    if (!f.commit()) {
        *error = QStringLiteral("%1 cannot be written (%2)").arg(shown, f.errorString());
        return false;
    }
    return true;
}

bool CheckCompany(const QString& dir, QStringList* problems, QString* error) {
    if (IsPostgresUri(dir))
        return pg::CheckCompany(dir, problems, error);
    return store::CheckCompanyFile(dir, problems, error);
}

bool ReadStockRecord(const QString& dir, const QString& code,
                     QVector<QPair<QString, QString>>* fields, QString* error) {
    fields->clear();
    if (IsPostgresUri(dir))
        return pg::ReadStockRecord(dir, code, fields, error);
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    sql::Statement select;
    if (!select.prepare(db.handle(), store::SelectRecordSql().constData(), error))
        return false;
    select.bindText(1, code);
    const int rc = select.step();
    if (rc == SQLITE_DONE) {
        *error = QStringLiteral("Stock code %1 was not found").arg(code);
        return false;
    }
    if (rc != SQLITE_ROW) {
        *error = store::DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    const auto& catalogue = StockFields();
    for (int i = 0; i < catalogue.size(); ++i)
        fields->push_back({catalogue[i].name, catalogue[i].kind == FieldKind::Text
                                                  ? select.text(i)
                                                  : GeneralNumber(select.real(i))});
    return true;
}

bool ReadCompanyCopyLog(const QString& dir, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error) {
    entries->clear();
    if (IsPostgresUri(dir))
        return pg::ReadCompanyCopyLog(dir, since, entries, error);
    sql::Database db;
    store::CompanyMeta meta;
    if (!store::OpenCompany(dir, OpenMode::ReadOnly, &db, &meta, error))
        return false;
    return store::ReadCopyLogRows(db, since, entries, error);
}

} // namespace replikat
