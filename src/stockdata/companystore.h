#pragma once

#include "stockdatacomponent.h"

#include <QString>

#include <memory>

namespace replikat {

// A company is a folder holding one SQLite database of this name.
inline constexpr const char* kCompanyDatabaseFile = "company.sqlite";

struct CompanyInfo {
    bool ok = false;
    QString name;                               // company name
    QString dataVersion;                        // data version text, e.g. "12"
    QString error;                              // why the folder is not a readable company
    StoreErrorKind kind = StoreErrorKind::None; // what kind of failure `error` describes
};

// Reads the company name and data version of a data path (a folder or a server address, see
// datapath.h) without logging in. Never throws; a folder that is missing, not a company, not a
// database or of a newer format, a malformed address or a server that cannot be reached gives
// ok = false with the reason. Damage deeper in a company file shows when the pages holding it
// are read.
CompanyInfo ReadCompanyInfo(const QString& dataPath);
// The same for a company folder only.
CompanyInfo ReadSqliteCompanyInfo(const QString& dataPath);

// True when the folder holds a company database (does not open it).
bool IsCompanyFolder(const QString& dataPath);

// True when `dataPath` is a company folder that cannot be written here (a read-only disk, no
// write permission): a session then opens it read-only and refuses every change.
bool IsCompanyReadOnly(const QString& dataPath);

// The store behind the stock data component. Its Connect takes a folder (the embedded store)
// or a server address (the PostgreSQL store) and picks the backend from it.
std::unique_ptr<StockDataComponent> CreateCompanyStore();
// The embedded store alone, for folders only.
std::unique_ptr<StockDataComponent> CreateSqliteCompanyStore();

} // namespace replikat
