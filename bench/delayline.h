#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace replikat::bench {

// A TCP forwarder on the loopback interface standing in for a network: every byte reaches the
// other end a fixed delay after it was sent, in each direction, while any number of bytes may
// be on the way (latency without a bandwidth limit). One thread serves all its connections.
class DelayLine {
public:
    // Connections go on to `host` (a name, an address, or a socket folder starting with "/")
    // and `port`.
    DelayLine(const QString& host, const QString& port, std::chrono::microseconds delayEachWay);
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Listens on 127.0.0.1 at a free port; false with *error when it cannot.
    bool start(QString* error);
    int port() const { return port_; }

private:
    void run();
    int connectTarget() const;

    QString host_;
    QString targetPort_;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace replikat::bench
