/*
 * Routes each company operation to either the server functions (pg::) or the SQLite functions for
 * a folder, after one shared step: resolve() turns the data path into a Target. Every function
 * resolves first and returns false with the parser's message before any store is touched.
 * BuildCompany chains CreateCompany, AddUser and a RecordWriter fed from a callback, and removes
 * the whole company if any step after creation fails. CSV import maps the header's names to
 * catalogue fields once, then inserts each row through one writer and commits once after the last
 * row.
 */
#include "companybuilder.h"

#include "companystore.h"
#include "csv.h"
#include "datapath.h"
#include "fieldcatalogue.h"
#include "recordwriter.h"

#include "postgres/pgbuilder.h"
#include "postgres/pgrecostlog.h"
#include "shared/credentials.h"
#include "sqlite/recostlog.h"
#include "sqlite/sqlitebuilder.h"

#include "core/numbertext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace replikat {
namespace {

// Where a builder function works: the one data-path parser decides, so an address of another
// scheme is refused here as everywhere else and never taken for a folder.
struct Target {
    // True when the path parsed as a server address; it picks the pg:: call over the sqlite:: one
    // in every dispatch below.
    bool server = false;
    QString location; // a folder, or the server address to connect with
};

// A path that does not look like an address is used as a folder just as given, without parsing.
// Anything address-like goes through ParseDataPath, so an unsupported scheme fails with the
// parser's message in *error. A non-server address contributes its path part; a server address
// contributes the text built by ConnectionAddress.
bool resolve(const QString& dataPath, Target* target, QString* error) {
    if (!LooksLikeAddress(dataPath)) {
        target->server = false;
        target->location = dataPath;
        return true;
    }
    const DataPath parsed = ParseDataPath(dataPath);
    if (!parsed.ok()) {
        *error = parsed.error;
        return false;
    }
    target->server = parsed.isServer();
    target->location = target->server ? ConnectionAddress(parsed) : parsed.path;
    return true;
}

} // namespace

namespace store {

// Returns null with *error set when the path does not resolve or the chosen back end cannot open a
// writer, so callers test for null before use.
std::unique_ptr<RecordWriter> OpenRecordWriter(const QString& dataPath, QString* error) {
    Target target;
    if (!resolve(dataPath, &target, error))
        return nullptr;
    return target.server ? pg::OpenRecordWriter(target.location, error)
                         : sqlite::OpenRecordWriter(target.location, error);
}

// `next` fills one cleared record per call and returns false when there are no more. Quantity and
// unit decimal places are fixed at 2 and 2.
bool BuildCompany(const QString& dir, const QString& name, const QString& dataVersion,
                  const std::function<bool(RecordValues&)>& next, QString* error) {
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    // A failed creation returns without undo, so a company that was already in the folder is never
    // removed. Target is resolved above so that undo knows which back end to clean.
    if (!CreateCompany(dir, name, 2, 2, dataVersion, error))
        return false;
    const auto undo = [&target] {
        // The company was made here a moment ago; remove it whole rather than leave half.
        if (target.server)
            pg::RemoveCompany(target.location);
        else
            sqlite::RemoveCompany(target.location);
    };
    // Demo data: documented, and meant to be changed with add-user on a real installation.
    if (!AddUser(dir, QStringLiteral("MANAGER"), QString(), error)) {
        undo();
        return false;
    }
    // An immediately invoked lambda, so every early return inside it reaches the single undo
    // below. The writer is destroyed when the lambda ends, before undo removes the company.
    bool ok = [&] {
        std::unique_ptr<RecordWriter> writer = OpenRecordWriter(dir, error);
        if (!writer)
            return false;
        RecordValues record;
        while (true) {
            // Cleared on each pass so that fields the callback leaves unset do not carry over from
            // the previous record.
            record.clear();
            if (!next(record))
                break;
            bool duplicate = false;
            QString why;
            // The duplicate flag is not consulted here: any refused insert fails the build,
            // quoting the record's code and the writer's reason.
            if (!writer->insert(record, &duplicate, &why)) {
                *error = QStringLiteral("Stock record %1: %2").arg(record.code(), why);
                return false;
            }
        }
        return writer->commit(error);
    }();
    // A failed commit also leads to undo, so a build never leaves a company that holds only part
    // of its records.
    if (!ok)
        undo();
    return ok;
}

} // namespace store

// The checks run in order: empty path, then a resolvable path, then the name, the decimal places
// and finally a strict number text for the data version. Only when all of them pass is the meta
// built. The name and version are stored trimmed and the decimal places as digit text, so qtyDp 2
// becomes "2".
bool CreateCompany(const QString& dir, const QString& name, int qtyDp, int unitDp,
                   const QString& dataVersion, QString* error) {
    if (dir.isEmpty()) {
        *error = QStringLiteral("No company folder given");
        return false;
    }
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    // The emptiness test uses the trimmed name but the length test uses the name as given, so a
    // name padded past 60 characters is refused even if its trimmed form would fit.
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
    store::CompanyMeta meta;
    meta.name = name.trimmed();
    meta.dataVersion = dataVersion.trimmed();
    meta.qtyDp = QString::number(qtyDp);
    meta.unitDp = QString::number(unitDp);
    return target.server ? pg::CreateCompany(target.location, meta, error)
                         : sqlite::CreateCompany(target.location, meta, error);
}

// The user name is validated before any back end is reached. The password is passed on unchanged;
// BuildCompany passes an empty one.
bool AddUser(const QString& dir, const QString& user, const QString& password, QString* error) {
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    if (!store::ValidUserName(user, error))
        return false;
    return target.server ? pg::AddUser(target.location, user, password, error)
                         : sqlite::AddUser(target.location, user, password, error);
}

// Unlike AddUser, the name is not validated here; the back end decides whether the user exists.
bool SetUserPassword(const QString& dir, const QString& user, const QString& password,
                     QString* error) {
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::SetUserPassword(target.location, user, password, error)
                         : sqlite::SetUserPassword(target.location, user, password, error);
}

bool RemoveUser(const QString& dir, const QString& user, QString* error) {
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::RemoveUser(target.location, user, error)
                         : sqlite::RemoveUser(target.location, user, error);
}

bool ListUsers(const QString& dir, QStringList* users, QString* error) {
    // Cleared before resolving, so that on any failure the list is empty rather than holding
    // earlier contents.
    users->clear();
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::ListUsers(target.location, users, error)
                         : sqlite::ListUsers(target.location, users, error);
}

namespace {

// Shared by the file and in-memory imports. *imported is zeroed first and set only after a
// successful commit, so a failed import reports 0 even if rows were inserted before the failure.
bool importFrom(const QString& dir, QIODevice& in, QString* error, int* imported) {
    if (imported)
        *imported = 0;
    // Read record by record: memory stays the size of one record whatever the file's size,
    // and a line no stock record could fill is refused once it passes that size.
    CsvLimits limits;
    // The limits come from the catalogue: the longest field, the longest record and the field
    // count any stock record can have. A line longer than that fails in the reader instead of
    // being buffered.
    limits.fieldChars = LongestFieldLength();
    limits.recordChars = LongestRecordLength();
    limits.fields = static_cast<int>(StockFields().size());
    CsvReader reader(&in, limits);
    QStringList header;
    int headerLine = 0;
    // The first record is the header. If the reader stops with no error text, the input held no
    // records at all.
    if (!reader.next(&header, &headerLine)) {
        *error = reader.error().isEmpty() ? QStringLiteral("The file is empty") : reader.error();
        return false;
    }
    QVector<int> columns;
    bool haveCode = false;
    for (const QString& name : header) {
        // Names are trimmed before lookup, so " STOCK_CODE " matches. An unknown name is quoted
        // with at most 64 characters, its control characters made visible.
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
        // columns[c] is the catalogue index of header column c, and every row cell is mapped to
        // its field through it.
        columns.push_back(field);
    }
    if (!haveCode) {
        *error = QStringLiteral("Line %1: there is no STOCK_CODE column").arg(headerLine);
        return false;
    }

    // The writer is opened only after the header has passed, so a bad header touches no store.
    std::unique_ptr<store::RecordWriter> writer = store::OpenRecordWriter(dir, error);
    if (!writer)
        return false;
    store::RecordValues record;
    int count = 0;
    QStringList row;
    int line = 0;
    while (reader.next(&row, &line)) {
        // A blank line arrives as one empty field. Even under a one-column header it is skipped,
        // not read as a record with an empty code.
        if (row.size() == 1 && row.first().isEmpty())
            continue; // blank line
        // Rows must match the header's width exactly: 3 cells under a 4-column header fail with "3
        // fields where the header has 4".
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
            // UnguardCell removes the guard that ExportCsv puts on formula-like texts, so an
            // exported file imports back to the same values.
            const QString cell = UnguardCell(row[c]);
            // An empty or whitespace-only number cell becomes "0"; a text cell is kept as it is,
            // spaces included.
            const QString value = f.kind == FieldKind::Number && cell.trimmed().isEmpty()
                                      ? QStringLiteral("0")
                                      : cell;
            QString why;
            if (!record.set(f.name, value, &why)) {
                *error = QStringLiteral("Line %1: %2").arg(line).arg(why);
                return false;
            }
        }
        // Checked after all cells are set, so a whitespace-only code is refused even if record.set
        // took it.
        if (record.code().trimmed().isEmpty()) {
            *error = QStringLiteral("Line %1: STOCK_CODE is empty").arg(line);
            return false;
        }
        bool duplicate = false;
        QString why;
        // The duplicate flag selects a message naming the existing code; any other refusal passes
        // the writer's own reason on.
        if (!writer->insert(record, &duplicate, &why)) {
            *error = duplicate ? QStringLiteral("Line %1: stock code %2 already exists")
                                     .arg(line)
                                     .arg(record.code())
                               : QStringLiteral("Line %1: %2").arg(line).arg(why);
            return false;
        }
        ++count;
    }
    // reader.next also returns false on a read or limit failure; only its error text tells the end
    // of the input from a failure.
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

// The data is copied into a local array because QBuffer wraps a non-const byte array; the buffer
// lives only for this call.
bool ImportCsvData(const QString& dir, const QByteArray& data, QString* error, int* imported) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return importFrom(dir, buffer, error, imported);
}

// The back end receives writeHeader and writeRecord and calls them; this function only formats the
// cells and writes the bytes. The first short write stops the export with the system's reason.
bool ExportCsv(const QString& dir, QIODevice& out, QString* error) {
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    const auto& fields = StockFields();
    const auto write = [&out, error](const QByteArray& bytes) {
        // errno is cleared before each write, so a value left from an earlier call is not reported
        // as this write's reason.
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
    const auto writeRecord = [&](const store::RecordValues& r) {
        // values lives outside the lambda and is cleared for each record, so its storage is reused
        // from one record to the next.
        values.clear();
        // Cells follow catalogue order, matching the header row written by writeHeader.
        for (int i = 0; i < fields.size(); ++i)
            values << (fields[i].kind == FieldKind::Text ? GuardCell(r.text(i))
                                                         : GeneralNumber(r.number(i)));
        return write(CsvRecord(values));
    };
    return target.server ? pg::ExportRecords(target.location, writeHeader, writeRecord, error)
                         : sqlite::ExportRecords(target.location, writeHeader, writeRecord, error);
}

bool ExportCsv(const QString& dir, const QString& file, QString* error) {
    const QString shown = QDir::toNativeSeparators(file);
    const QFileInfo target(file);
    // Existing files, folders and missing paths all take the QSaveFile route below; only something
    // that exists and is neither a file nor a folder is written in place.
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
        // flush pushes Qt's buffered bytes to the device, so a failure there is reported before
        // returning true.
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
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::CheckCompany(target.location, problems, error)
                         : sqlite::CheckCompany(target.location, problems, error);
}

// A successful read that finds nothing is turned into a not-found error, so true always means that
// *fields holds every catalogue field. Numbers are formatted by GeneralNumber as in the CSV
// export, but texts come back without the export's guard.
bool ReadStockRecord(const QString& dir, const QString& code,
                     QVector<QPair<QString, QString>>* fields, QString* error) {
    fields->clear();
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    store::RecordValues record;
    bool found = false;
    if (!(target.server ? pg::ReadRecord(target.location, code, &record, &found, error)
                        : sqlite::ReadRecord(target.location, code, &record, &found, error)))
        return false;
    if (!found) {
        *error = QStringLiteral("Stock code %1 was not found").arg(code);
        return false;
    }
    const auto& catalogue = StockFields();
    for (int i = 0; i < catalogue.size(); ++i)
        fields->push_back({catalogue[i].name, catalogue[i].kind == FieldKind::Text
                                                  ? record.text(i)
                                                  : GeneralNumber(record.number(i))});
    return true;
}

bool ReadCompanyCopyLog(const QString& dir, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error) {
    // Cleared before resolving, so that on failure no entries from an earlier call remain.
    entries->clear();
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::ReadCompanyCopyLog(target.location, since, entries, error)
                         : sqlite::ReadCompanyCopyLog(target.location, since, entries, error);
}

bool ReadCompanyRecostLog(const QString& dir, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error) {
    entries->clear();
    Target target;
    if (!resolve(dir, &target, error))
        return false;
    return target.server ? pg::ReadCompanyRecostLog(target.location, since, entries, error)
                         : sqlite::ReadCompanyRecostLog(target.location, since, entries, error);
}

} // namespace replikat
