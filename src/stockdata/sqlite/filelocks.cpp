/*
 * Keeps a process-wide pool of descriptors on company database files, one entry per device, inode
 * and access mode, so a descriptor is lent, handed back and lent again rather than closed.
 * BorrowDescriptor first looks for a free matching entry under the pool mutex and opens a new
 * descriptor only when none is free. ReturnDescriptor just marks the entry free again.
 * ConnectionsOpen asks the kernel whether any lock sits on SQLite's shared-lock range.
 */
#include "filelocks.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace replikat::store {
namespace {

// One descriptor ever opened. `lent` is true while a caller holds it, and entries are never
// removed, so the pool only grows.
struct Pooled {
    dev_t dev;
    ino_t ino;
    bool write;
    int fd;
    bool lent;
};

std::mutex& poolMutex() {
    static std::mutex m;
    return m;
}

std::vector<Pooled>& pool() {
    static std::vector<Pooled> p;
    return p;
}

// Where SQLite's unix build keeps its database locks: the shared range follows the pending
// and reserved bytes at 1 GiB. Part of the file format every SQLite version agrees on.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

} // namespace

int BorrowDescriptor(const QString& path, bool write, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // When stat fails, the pool is skipped and open reports the error. The match needs the same
    // `write` flag, because a read-only descriptor cannot take an exclusive lock.
    if (::stat(native.constData(), &st) == 0) {
        std::lock_guard<std::mutex> guard(poolMutex());
        for (Pooled& p : pool()) {
            if (!p.lent && p.dev == st.st_dev && p.ino == st.st_ino && p.write == write) {
                p.lent = true;
                return p.fd;
            }
        }
    }
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(native.constData(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat opened {};
    ::fstat(fd, &opened);
    std::lock_guard<std::mutex> guard(poolMutex());
    // The identity comes from fstat on the opened descriptor, not from the earlier stat, so the
    // entry names the file actually opened even if the path was replaced in between.
    pool().push_back({opened.st_dev, opened.st_ino, write, fd, true});
    return fd;
}

void ReturnDescriptor(int fd) {
    std::lock_guard<std::mutex> guard(poolMutex());
    // A descriptor that is not in the pool is ignored.
    for (Pooled& p : pool())
        if (p.fd == fd)
            p.lent = false;
}

bool StillNames(const QString& path, int fd) {
    struct stat named {};
    struct stat held {};
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool ConnectionsOpen(int fd) {
    struct flock probe {};
    // Asks whether an exclusive lock on the range would conflict. Any shared lock held there by
    // another open file description replaces l_type with its own type.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kSharedFirst;
    probe.l_len = kSharedSize;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return false; // cannot tell: better a needless check than an unchecked log
    return probe.l_type != F_UNLCK;
}

} // namespace replikat::store
