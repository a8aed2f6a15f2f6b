#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Companies made from built-in data, on a folder or a server address: the bundled demo and
// practice companies and the large generated companies of the benchmarks.
namespace replikat {

// The bundled small maker of garden furniture and bicycles: "Replikat Demo Ltd" with data
// version 12, or with `practice` "Replikat Practice Ltd" with data version 11 (10 BOM slots).
// User MANAGER with an empty password, as demo data.
bool CreateDemoCompany(const QString& dir, bool practice, QString* error);

// A large synthetic company for benchmarks: about 10% templates, 50% their numbered copies,
// 40% components, BOMs of 0 to 50 lines; the same records for the same seed. User MANAGER
// with an empty password. `progress(done)` is called after each record written.
bool GenerateCompany(const QString& dir, int records, quint32 seed, QString* error,
                     const std::function<void(int done)>& progress = {});

} // namespace replikat
