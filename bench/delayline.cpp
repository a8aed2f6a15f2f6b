/*
 * Relays each connection accepted on the loopback listener to the target, with every link served
 * by one ppoll loop on the thread that start launches. Each chunk read from one side is queued in
 * its Direction, stamped with read time plus the delay, and sent to the other side once due; a
 * Link's two Directions use the same two sockets in swapped roles. End of stream from one side
 * becomes a write shutdown on the other once that queue drains. A link is dropped when both sides
 * have shut down or an I/O call fails. The destructor stops the loop through stop_ and the wake
 * pipe, then joins.
 */
#include "delayline.h"

#include <QByteArray>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace replikat::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one end, each chunk held until its time to reach the other.
struct Direction {
    int from = -1;
    int to = -1;
    struct Chunk {
        Clock::time_point due;
        QByteArray bytes;
        // Bytes of this chunk already sent; a partial send leaves the chunk at the front with this
        // count advanced.
        qsizetype sent = 0;
    };
    // Ordered by due time, since every chunk gets the same delay added to a steady clock reading,
    // so only the front ever needs checking.
    std::deque<Chunk> queue;
    bool ended = false;    // the sender closed its end
    bool shutDown = false; // ...and that reached the receiver
};

struct Link {
    Direction up;   // client to server
    Direction down; // server to client
    // Set during a pass when an I/O call fails or both directions have shut down; the link is
    // removed at the end of that pass.
    bool dead = false;
    ~Link() {
        ::close(up.from);
        ::close(up.to);
    }
};

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Turns off Nagle's algorithm so small writes go out at once and add no wait beyond the configured
// delay.
void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Reads what is there; false when the link must end.
bool readInto(Direction& d, std::chrono::microseconds delay) {
    char buffer[65536];
    const ssize_t n = ::read(d.from, buffer, sizeof buffer);
    if (n > 0) {
        // The chunk's due time is read time plus delay: read at t with a 5 ms delay, it is due at
        // t + 5 ms.
        d.queue.push_back({Clock::now() + delay, QByteArray(buffer, static_cast<qsizetype>(n))});
        return true;
    }
    if (n == 0) {
        // End of stream keeps the link alive: queued bytes still go out, and writeDue passes the
        // end on afterwards.
        d.ended = true;
        return true;
    }
    return errno == EAGAIN || errno == EINTR;
}

// Writes what is due; false when the link must end.
bool writeDue(Direction& d) {
    const auto now = Clock::now();
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Direction::Chunk& c = d.queue.front();
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(d.to, c.bytes.constData() + c.sent,
                                 static_cast<size_t>(c.bytes.size() - c.sent), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        c.sent += n;
        // The socket buffer is full; the rest waits for a later pass, when run polls this socket
        // for POLLOUT.
        if (c.sent < c.bytes.size())
            return true;
        d.queue.pop_front();
    }
    // The half-close is sent only once the queue is empty, so delayed bytes are not cut off by the
    // end of stream.
    if (d.ended && d.queue.empty() && !d.shutDown) {
        ::shutdown(d.to, SHUT_WR);
        d.shutDown = true;
    }
    return true;
}

} // namespace

DelayLine::DelayLine(const QString& host, const QString& port,
                     std::chrono::microseconds delayEachWay)
    : host_(host), targetPort_(port), delay_(delayEachWay) {}

DelayLine::~DelayLine() {
    stop_ = true;
    // Writing a byte to the wake pipe makes the thread's ppoll return so it sees stop_; skipped
    // when start never made the pipe.
    if (wake_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool DelayLine::start(QString* error) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind lets the kernel pick a free port, which getsockname
    // then reads back for port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    port_ = ntohs(address.sin_port);
    setNonBlocking(listener_);
    thread_ = std::thread([this] { run(); });
    return true;
}

int DelayLine::connectTarget() const {
    const QByteArray host = host_.toUtf8();
    const QByteArray port = targetPort_.isEmpty() ? QByteArray("5432") : targetPort_.toUtf8();
    // A host starting with '/' names a socket folder: for example "/tmp" with no port gives the
    // path "/tmp/.s.PGSQL.5432".
    if (host.startsWith('/')) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = host + "/.s.PGSQL." + port;
        if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.isEmpty() ? "localhost" : host.constData(), port.constData(), &hints,
                      &found) != 0)
        return -1;
    int fd = -1;
    // Tries each resolved address in turn until one connects; the connect blocks the relay thread
    // while it runs.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0)
        noDelay(fd);
    return fd;
}

void DelayLine::run() {
    std::vector<std::unique_ptr<Link>> links;
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listener_, POLLIN, 0});
        auto next = Clock::time_point::max();
        const auto now = Clock::now();
        for (const auto& link : links) {
            for (const Direction* d : {&link->up, &link->down}) {
                short events = d->ended ? 0 : POLLIN;
                fds.push_back({d->from, events, 0});
                if (!d->queue.empty()) {
                    // A due chunk asks for writability; a later one pulls the wake-up time down to
                    // the earliest due time.
                    if (d->queue.front().due <= now)
                        fds.push_back({d->to, POLLOUT, 0});
                    else
                        next = std::min(next, d->queue.front().due);
                }
            }
        }
        timespec wait{};
        timespec* timeout = nullptr;
        // With nothing queued ppoll waits without limit; a due time already past gives a zero
        // timeout.
        if (next != Clock::time_point::max()) {
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count();
            wait.tv_sec = ns > 0 ? ns / 1000000000 : 0;
            wait.tv_nsec = ns > 0 ? ns % 1000000000 : 0;
            timeout = &wait;
        }
        if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // The server connection is made before the client becomes part of a link; when it
                // fails the client is simply closed.
                const int server = connectTarget();
                if (server < 0) {
                    ::close(client);
                } else {
                    noDelay(client);
                    setNonBlocking(client);
                    setNonBlocking(server);
                    auto link = std::make_unique<Link>();
                    link->up.from = client;
                    link->up.to = server;
                    link->down.from = server;
                    link->down.to = client;
                    links.push_back(std::move(link));
                }
            }
        }
        // Entries from index 2 on belong to links; those asking only for POLLOUT, and ended ones,
        // are skipped. POLLHUP and POLLERR also lead to a read, so it can report the end or the
        // error.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !(fds[i].events & POLLIN))
                continue;
            for (auto& link : links) {
                for (Direction* d : {&link->up, &link->down}) {
                    if (d->from == fds[i].fd && !d->ended && !readInto(*d, delay_))
                        link->dead = true;
                }
            }
        }
        for (auto& link : links) {
            if (!writeDue(link->up) || !writeDue(link->down))
                link->dead = true;
            if (link->up.shutDown && link->down.shutDown)
                link->dead = true;
        }
        // Erasing a dead link destroys it, which closes both its sockets.
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [](const std::unique_ptr<Link>& l) { return l->dead; }),
                    links.end());
    }
}

} // namespace replikat::bench
