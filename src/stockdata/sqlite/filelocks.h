#pragma once

#include <QString>

// Byte-range locks on the company database file itself. Internal to stockdata.
//
// Closing any descriptor of a file drops every POSIX lock this process holds on it, SQLite's
// included, which would let another process checkpoint or rewrite pages under an open
// connection. So the descriptors opened here are never closed while the process lives: each is
// borrowed, handed back when done, and reused for the same file. Locks taken on them are
// open-file-description locks (F_OFD_*), owned by the descriptor rather than the process, so
// two sessions of one process exclude each other and the kernel drops them when the process
// dies.
namespace replikat::store {

// A descriptor of the file `path` names now, opened for writing when `write` is set (needed
// for an exclusive lock); -1 with *error set when it cannot be opened. Give it back with
// ReturnDescriptor; never close it.
int BorrowDescriptor(const QString& path, bool write, QString* error);
void ReturnDescriptor(int fd);

// True when `path` still names the file `fd` is open on (not removed or replaced).
bool StillNames(const QString& path, int fd);

// True when some connection, in this process or another, holds the database open: every
// SQLite connection in WAL mode keeps a shared lock on the file's shared-lock range for as
// long as it is open.
bool ConnectionsOpen(int fd);

} // namespace replikat::store
