#pragma once

#include <QString>

#include <functional>

namespace replikat {

// A data path names a company: a folder holding the embedded database, or the address of a
// database on a PostgreSQL server, "postgresql://[user@]host[:port]/dbname[?options]".
enum class DataPathKind { None, Folder, Server };

struct DataPath {
    DataPathKind kind = DataPathKind::None;
    // Folder: absolute and clean ("/" separators). Server: the address without any password,
    // scheme and host names in lower case: the form that is stored, shown and compared.
    QString path;
    // A password the typed address carried. It is kept out of `path`, the settings file and
    // every message; the caller hands it to the credential store or drops it.
    QString password;
    // The address named a password, even an empty one ("user:@host", "?password=").
    bool passwordGiven = false;
    QString host;     // server: the first host named, "" for the local server's socket
    QString database; // server: the database name
    QString error;    // why the text is refused; "" when it names a folder or an address

    bool ok() const { return kind != DataPathKind::None && error.isEmpty(); }
    bool isServer() const { return kind == DataPathKind::Server; }
};

// True when the text is written as an address ("scheme://..."), whatever its scheme. A drive
// letter ("C:\...") is not a scheme.
bool LooksLikeAddress(const QString& text);

// Reads a typed or stored data path. Never throws; a malformed address or another scheme
// gives an error that never repeats a password.
DataPath ParseDataPath(const QString& typed);

// True when the text is an address that names a password: in its user part or as any
// "password" option, whatever its place or value, even when the address is otherwise
// malformed. Such a text must not come from a command line: a running program's command line
// is readable by every user of the computer.
bool CarriesPassword(const QString& typed);

// A typed address with its password taken out as soon as one can be told from the rest, also
// while the address is still being typed: the text between "user:" and "@", or a "password="
// option. *password gets it (decoded where it can be); the rest stays as typed. Text that holds
// no password comes back as it is, with *password empty.
QString TakePasswordOut(const QString& typed, QString* password);

// The address carrying `password` as its option, the form ParseDataPath reads back; the address
// as it is when the password is empty. For the client library and the reader only: never shown.
QString WithPassword(const QString& address, const QString& password);

// The form for captions, lists and messages: folders with the platform's separators, addresses
// without their password (a malformed one is cut at its scheme).
QString DisplayDataPath(const QString& path);

// Two data paths name the same company.
bool SameDataPath(const QString& a, const QString& b);

// "the server at HOST" or "the local server", for messages about reaching it.
QString ServerDescription(const DataPath& path);

// Where the program finds the password of a server address that carries none: the credential
// store, set once at start. Without one, the server's own means apply (~/.pgpass,
// PGPASSWORD, peer authentication).
using ServerPasswordSource = std::function<QString(const QString& address)>;
void SetServerPasswordSource(ServerPasswordSource source);

// Keeps a password for this run of the program only (when the credential store cannot).
void RememberServerPassword(const QString& address, const QString& password);

// Seconds to wait for a server to answer before giving up, unless the address says otherwise.
inline constexpr int kConnectTimeoutSeconds = 10;

// The address handed to the client library: the parsed address with a connect timeout and its
// own password, else the remembered or stored one, as options. Never shown or stored.
QString ConnectionAddress(const DataPath& path);

} // namespace replikat
