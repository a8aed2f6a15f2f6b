#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QString>

// What both stores know of a company before anyone logs on. Internal to the stores.
namespace replikat {

// A company folder holds one SQLite database of this name.
inline constexpr const char* kCompanyDatabaseFile = "company.sqlite";

struct CompanyInfo {
    bool ok = false;
    QString name;                               // company name
    QString dataVersion;                        // data version text, e.g. "12"
    QString error;                              // why the data path is not a readable company
    StoreErrorKind kind = StoreErrorKind::None; // what kind of failure `error` describes
};

namespace store {

// The format version of a company's tables, the same for a folder and a server database: each
// new format is one upgrade step in either store.
inline constexpr int kSchemaVersion = 4;
// The first format whose stock table has bom_lines, the compact copy of the slots.
inline constexpr int kBomLinesSchemaVersion = 4;

// The meta rows of a company.
struct CompanyMeta {
    int schemaVersion = kSchemaVersion;
    QString name;
    QString dataVersion;
    QString qtyDp;
    QString unitDp;
    QString companyId;
    bool readOnly = false; // opened where it cannot be written
};

} // namespace store
} // namespace replikat
