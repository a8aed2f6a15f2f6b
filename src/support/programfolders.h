#pragma once

#include <QString>

namespace replikat {

// The folder with Help.rtf, Eula.rtf and the bundled companies: beside the program in a build
// tree, or ../share/replikat when the program is installed. `programFolder` is where the
// running program is.
QString ProgramDataFolder(const QString& programFolder);

// True when `dataFolder` (from ProgramDataFolder) is an installed one, which the user cannot
// change: its bundled companies are then worked on as copies.
bool IsInstalledDataFolder(const QString& programFolder, const QString& dataFolder);

// Where the user's own copies of bundled companies go: "companies" in the user's data folder.
QString UserCompaniesFolder();

struct CompanyCopy {
    bool ok = false;
    QString folder;    // the company to open: the copy
    bool made = false; // the copy was made by this call
    QString message;   // what went wrong, when not ok
};

// The user's copy of the bundled company in `bundledFolder`, kept as
// `userCompanies`/<folder name>. The first call copies the company (all of it or nothing,
// owner-only, under a temporary name of its own, so programs starting together do not clash);
// later calls take the copy as it is, so the user's changes stay. A copy that is empty, cut
// short or no company, or a link to nothing, is left alone and refused with a message saying
// how to get a fresh copy.
CompanyCopy CopyBundledCompany(const QString& bundledFolder, const QString& userCompanies);

// Tells the user that the company opened is their copy of a bundled one, in `copyFolder`.
QString BundledCopyNote(const QString& copyFolder);

} // namespace replikat
