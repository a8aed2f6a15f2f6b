#pragma once

#include "stockdata/shared/companymeta.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>

#include <memory>

namespace replikat {

// The store behind the stock data component for a company kept in a PostgreSQL database,
// shared by several workstations. Its Connect takes the URI as the data path.
std::unique_ptr<StockDataComponent> CreatePostgresStore();

// The round trips to the server a store of CreatePostgresStore has made so far: each exchange
// that waits for the server's answer counts one. -1 for any other store.
long long ServerRoundTrips(const StockDataComponent& store);

// The company name and data version of the database a URI names, without logging in.
// Never throws; an unreachable server, a database that is not a company or of a newer
// format gives ok = false with the reason.
CompanyInfo ReadPostgresCompanyInfo(const QString& uri);

} // namespace replikat
