#pragma once

#include "stockdata/shared/companymeta.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>

#include <memory>

// The embedded store: a company is a folder holding one SQLite database.
namespace replikat::sqlite {

std::unique_ptr<StockDataComponent> CreateStore();

// The company name and data version of a folder, without logging in.
CompanyInfo ReadCompanyInfo(const QString& dir);

// True when the folder holds a company database (does not open it).
bool IsCompanyFolder(const QString& dir);

// True when the folder is a company that cannot be written here.
bool IsCompanyReadOnly(const QString& dir);

} // namespace replikat::sqlite
