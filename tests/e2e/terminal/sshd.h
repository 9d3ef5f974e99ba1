// An sshd for tests and benchmarks: on 127.0.0.1, at a free port, letting the current user in
// with a key of its own; and the ssh command that reaches it, its bytes counted on the wire by
// byte-counter (BYTE_COUNTER) as its ProxyCommand.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/console/harness.h"

namespace brimlow::testing {

namespace fs = std::filesystem;

inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// An sshd on 127.0.0.1 that lets the current user in with a key of the test's own.
class Sshd {
  public:
    explicit Sshd(const fs::path& dir) : dir_(dir), port_(free_port()) {
        fs::create_directories(dir_);
        for (const char* key : {"host", "client"})
            e2e::run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / key).string()});
        fs::copy_file(dir_ / "client.pub", dir_ / "authorized_keys");
        std::ofstream(dir_ / "sshd_config")
            << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << (dir_ / "host").string()
            << "\nPidFile " << (dir_ / "sshd.pid").string() << "\nAuthorizedKeysFile "
            << (dir_ / "authorized_keys").string()
            << "\nStrictModes no\nPermitRootLogin yes\nPasswordAuthentication no\n"
               "KbdInteractiveAuthentication no\nUsePAM no\nPrintMotd no\nPrintLastLog no\n"
               "X11Forwarding yes\nX11UseLocalhost yes\n";
        if (geteuid() == 0) fs::create_directories("/run/sshd");  // its privilege separation
        pid_ =
            e2e::spawn({"/usr/sbin/sshd", "-D", "-e", "-f", (dir_ / "sshd_config").string()}, -1);
        for (int i = 0; i < 100 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Sshd() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool ready() const {
        return e2e::run({"ssh", "-p", std::to_string(port_), "-i", (dir_ / "client").string(), "-o",
                         "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                         "LogLevel=ERROR", "-o", "BatchMode=yes", user() + "@127.0.0.1", "true"}) ==
               0;
    }
    // ssh running `command` there (with `option`: -t for a terminal, -X for the X display),
    // its bytes counted into `log`.
    std::vector<std::string> ssh(const std::string& command, const fs::path& log,
                                 const std::string& option = "-t") const {
        return {"/usr/bin/ssh",
                option,
                "-p",
                std::to_string(port_),
                "-i",
                (dir_ / "client").string(),
                "-o",
                "StrictHostKeyChecking=no",
                "-o",
                "UserKnownHostsFile=/dev/null",
                "-o",
                "LogLevel=ERROR",
                "-o",
                std::string("ProxyCommand=") + BYTE_COUNTER + " --connect 127.0.0.1 " +
                    std::to_string(port_) + " --log " + log.string(),
                user() + "@127.0.0.1",
                command};
    }
    static std::string user() {
        const passwd* p = getpwuid(geteuid());
        return p != nullptr ? p->pw_name : "root";
    }

  private:
    fs::path dir_;
    int port_;
    pid_t pid_ = -1;
};

// The bytes byte-counter counted: towards the server, and back.
struct Bytes {
    unsigned long long up = 0, down = 0;
};

inline Bytes read_counts(const fs::path& log) {
    Bytes b;
    std::ifstream(log) >> b.up >> b.down;
    return b;
}

}  // namespace brimlow::testing
