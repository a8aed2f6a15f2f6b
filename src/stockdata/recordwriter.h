#pragma once

#include "shared/recordvalues.h"

#include <QString>

#include <functional>
#include <memory>

// Whole records written outside a session, on a company of either store. Internal to the
// builder, the sample companies and the benchmarks.
namespace replikat::store {

// A writer on the company of a data path (a folder or a server address); null with *error
// when the company cannot be opened for writing.
std::unique_ptr<RecordWriter> OpenRecordWriter(const QString& dataPath, QString* error);

// Creates the company at `dir` with user MANAGER (empty password) and adds the records that
// `next` fills until it answers false, all in one transaction; a failure removes the company.
bool BuildCompany(const QString& dir, const QString& name, const QString& dataVersion,
                  const std::function<bool(RecordValues&)>& next, QString* error);

} // namespace replikat::store
