// byte-counter: relays a connection and counts its bytes each way, for the tests and benchmarks
// that measure what the program sends over a network (a terminal over SSH, a window over X).
//
//   byte-counter --connect HOST PORT --log FILE            relay standard input and output to
//                                                          HOST:PORT (an SSH ProxyCommand)
//   byte-counter --listen PORT --connect HOST PORT --log FILE [--delay MS]
//                                                          accept connections on 127.0.0.1:PORT
//                                                          and relay each to HOST:PORT
//
// FILE holds one line, "UP DOWN": the bytes sent towards HOST:PORT and the bytes that came back,
// over every connection so far; it is rewritten (through a rename, so a reader never sees half
// of it) at most every 20 ms while bytes flow and once more when a connection ends. With
// --delay every chunk is held MS milliseconds before it is passed on, each way (a slow link).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int usage() {
    std::fprintf(stderr,
                 "usage: byte-counter --connect HOST PORT --log FILE\n"
                 "       byte-counter --listen PORT --connect HOST PORT --log FILE [--delay MS]\n");
    return 2;
}

int connect_to(const std::string& host, const std::string& port) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// The counts of every connection, shared by the threads that relay them.
struct Counts {
    std::string log;
    std::atomic<unsigned long long> up{0}, down{0};
    std::mutex mutex;
    double written = 0;
    void save(bool now_anyway) {
        std::lock_guard<std::mutex> lock(mutex);
        const double t = now();
        if (!now_anyway && t - written < 0.02) return;
        written = t;
        const std::string temporary = log + ".new";
        if (FILE* f = std::fopen(temporary.c_str(), "w")) {
            std::fprintf(f, "%llu %llu\n", up.load(), down.load());
            std::fclose(f);
            std::rename(temporary.c_str(), log.c_str());
        }
    }
};

// Bytes on their way from one descriptor to another, each chunk due at a time.
struct Direction {
    Direction(int from_fd, int to_fd, std::atomic<unsigned long long>* counted)
        : from(from_fd), to(to_fd), count(counted) {}
    int from, to;
    std::atomic<unsigned long long>* count;
    std::deque<std::pair<double, std::string>> held;
    bool ended = false;
};

// Relays until both directions ended.
void relay(Direction up, Direction down, Counts& counts, double delay) {
    Direction* directions[] = {&up, &down};
    char buffer[65536];
    while (!(up.ended && up.held.empty()) || !(down.ended && down.held.empty())) {
        pollfd fds[2];
        int n = 0;
        double next_due = -1;
        for (Direction* d : directions) {
            if (!d->held.empty()) {
                const double due = d->held.front().first;
                next_due = next_due < 0 ? due : std::min(next_due, due);
            }
        }
        int watched[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            if (directions[i]->ended) continue;
            fds[n] = {directions[i]->from, POLLIN, 0};
            watched[n++] = i;
        }
        const int timeout =
            next_due < 0 ? 1000 : std::max(0, static_cast<int>((next_due - now()) * 1000));
        poll(fds, static_cast<nfds_t>(n), timeout);
        for (int k = 0; k < n; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Direction& d = *directions[watched[k]];
            const ssize_t got = read(d.from, buffer, sizeof buffer);
            if (got <= 0) {
                d.ended = true;
                continue;
            }
            *d.count += static_cast<unsigned long long>(got);
            d.held.emplace_back(now() + delay, std::string(buffer, static_cast<size_t>(got)));
        }
        for (Direction* d : directions) {
            while (!d->held.empty() && d->held.front().first <= now()) {
                const std::string& chunk = d->held.front().second;
                size_t at = 0;
                while (at < chunk.size()) {
                    const ssize_t put = write(d->to, chunk.data() + at, chunk.size() - at);
                    if (put <= 0) break;
                    at += static_cast<size_t>(put);
                }
                d->held.pop_front();
            }
            // The other side of an ended direction hears of it once all it held is passed on.
            if (d->ended && d->held.empty()) shutdown(d->to, SHUT_WR);
        }
        counts.save(false);
    }
    counts.save(true);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::string host, port, listen_port;
    Counts counts;
    double delay = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--connect" && i + 2 < argc) {
            host = argv[++i];
            port = argv[++i];
        } else if (arg == "--listen" && i + 1 < argc) {
            listen_port = argv[++i];
        } else if (arg == "--log" && i + 1 < argc) {
            counts.log = argv[++i];
        } else if (arg == "--delay" && i + 1 < argc) {
            delay = std::atof(argv[++i]) / 1000.0;
        } else {
            return usage();
        }
    }
    if (host.empty() || counts.log.empty()) return usage();
    counts.save(true);
    if (listen_port.empty()) {
        const int fd = connect_to(host, port);
        if (fd < 0) {
            std::fprintf(stderr, "byte-counter: cannot connect to %s:%s\n", host.c_str(),
                         port.c_str());
            return 1;
        }
        relay(Direction(0, fd, &counts.up), Direction(fd, 1, &counts.down), counts, delay);
        return 0;
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(listen_port.c_str())));
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 16) != 0) {
        std::fprintf(stderr, "byte-counter: cannot listen on port %s: %s\n", listen_port.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Each connection relayed by a thread of its own (an X client may hold several).
    for (;;) {
        const int client = accept(server, nullptr, nullptr);
        if (client < 0) continue;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread([&counts, client, host, port, delay] {
            const int fd = connect_to(host, port);
            if (fd >= 0)
                relay(Direction(client, fd, &counts.up), Direction(fd, client, &counts.down),
                      counts, delay);
            close(client);
            if (fd >= 0) close(fd);
        }).detach();
    }
}
