#pragma once

#include "stockdata/companystore.h"

#include <QList>
#include <QString>

#include <functional>

class QByteArray;

// Rules of the secondary windows that need no widget: kept apart so they are tested directly.
namespace replikat {

class SettingsStore;

// The sample of a copy number's suffix shown in the options window: the delimiter followed by
// as many zeros as the suffix has digits ("-000" for "-" and "3"; just the delimiter when no
// length is set).
QString SuffixSample(const QString& delimiter, const QString& suffixLength);

using CompanyInfoReader = std::function<CompanyInfo(const QString& dataPath)>;

// What the data path window makes of a typed or browsed path.
struct CompanyCheck {
    bool ok = false;
    QString path;     // the company folder, absolute and clean ("/" separators), or the server
                      // address without its password
    QString name;     // company name
    QString version;  // data version
    QString message;  // why the path is refused
    QString password; // a password typed in a server address: for the credential store only
    bool passwordRefused = false; // the server refused the user name or password (or wants one)
};

// A company folder, or the company database file inside one, is accepted; a missing path, a
// file, a Sage 50 data folder, or a folder the store cannot read is refused with the reason.
// A server address is accepted when the store reads a company there; a malformed one, another
// scheme or a server that cannot be reached is refused with the reason.
CompanyCheck CheckCompanyFolder(const QString& typedPath, const CompanyInfoReader& reader);

// The folder a typed path names: a company database file stands for its folder. A server
// address gives its stored form ("" when malformed).
QString CompanyFolderFor(const QString& typedPath);

// One entry of a stored company list (the quick-access list and the recently opened ones).
struct CompanyListEntry {
    QString path;
    QString name;
};

// A stored company list: "<count key>" holds how many entries there are, entries 1..n are
// "<path key><n>" and "<name key><n>". The quick-access list uses "SageCoyPth", "SageCoyNam"
// and "SageCoyMax".
struct CompanyListKeys {
    QString pathKey;
    QString nameKey;
    QString countKey;
    int maxEntries = 50;
};
CompanyListKeys QuickAccessKeys();
CompanyListKeys RecentCompanyKeys();

// Entries with an empty path are left out; a count that is not a number or out of range is
// read as what it can be, never more than maxEntries.
QList<CompanyListEntry> LoadCompanyList(SettingsStore& settings, const CompanyListKeys& keys);
// False with settings.LastError() when a write failed.
bool SaveCompanyList(SettingsStore& settings, const CompanyListKeys& keys,
                     const QList<CompanyListEntry>& entries);

// Two paths name the same company folder or server database.
bool SameCompanyPath(const QString& a, const QString& b);

// The documentation window's text for a document that is not there:
// "Sorry - The help file <folder><separator><file> is missing.".
QString MissingDocumentMessage(const QString& folder, const QString& fileName);

// The version number in the newest item of a news feed (RSS or Atom): the first dotted number
// in the first item's title; "" when there is none or the feed cannot be read.
QString FeedVersion(const QByteArray& feed);

} // namespace replikat
