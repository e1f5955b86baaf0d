#pragma once

// A real ser2net (Debian's ser2net 4) for tests of the network serial
// lines: started in the foreground with a configuration of its own, on
// 127.0.0.1 (or ::1) and a free port, serving one serial device (the pretend
// receiver's pseudo-terminal), and stopped or killed by the test. Nothing
// here connects to it: a connection would open the receiver's line.

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace e2e {

inline constexpr const char* Ser2netProgram = "/usr/sbin/ser2net";

inline bool Ser2netInstalled()
{
    return access(Ser2netProgram, X_OK) == 0;
}

// A TCP port nobody listens on just now, on the loopback address of `family`.
inline std::uint16_t FreeLoopbackPort(int family = AF_INET)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    std::uint16_t port = 0;
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin6_port);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Whether something listens on TCP `port` of the loopback address, as the
// kernel's table of sockets shows it (in LISTEN state, 0A).
inline bool ListeningOn(std::uint16_t port, bool ipv6)
{
    std::ifstream table(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, ipv6 ? "00000000000000000000000001000000:%04X" : "0100007F:%04X", port);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

class Ser2net {
public:
    enum class Accepter : std::uint8_t {
        Rfc2217,  // telnet with the COM-PORT-OPTION: rfc2217://
        Telnet,   // telnet that refuses the COM-PORT-OPTION
        Raw,      // plain TCP: socket://
    };

    // `speed` is the port's own setting ("9600n81"), which RFC 2217 changes
    // and the other accepters keep.
    Ser2net(const std::string& device, Accepter accepter, std::string speed = "9600n81", bool ipv6 = false)
        : accepter_(accepter), ipv6_(ipv6)
    {
        char pattern[] = "/tmp/rttyoff-ser2net-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            problem_ = "no directory for its configuration";
            return;
        }
        directory_ = pattern;
        // Another test may take the port between the look and ser2net's
        // bind; then ser2net does not listen, and another port is tried.
        for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
            port_ = FreeLoopbackPort(ipv6 ? AF_INET6 : AF_INET);
            Start(device, speed);
        }
    }
    ~Ser2net()
    {
        Stop();
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    bool Running() const { return pid_ > 0; }
    // Why it is not running, with its own output.
    std::string Problem() const { return problem_ + "\n" + Log(); }
    std::uint16_t Port() const { return port_; }
    std::string Host() const { return ipv6_ ? "[::1]" : "127.0.0.1"; }
    std::string Url() const
    {
        return std::string(accepter_ == Accepter::Raw ? "socket://" : "rfc2217://") + Host() + ":" +
               std::to_string(port_);
    }
    std::string Log() const
    {
        std::ifstream log(directory_ / "ser2net.log");
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }

    // As a crash or a power cut ends it: no goodbye to its clients.
    void Kill() { End(SIGKILL); }
    void Stop() { End(SIGTERM); }

private:
    void Start(const std::string& device, const std::string& speed)
    {
        const std::filesystem::path configuration = directory_ / "ser2net.yaml";
        {
            static constexpr const char* Accepters[] = {"telnet(rfc2217),tcp", "telnet,tcp", "tcp"};
            std::ofstream yaml(configuration);
            yaml << "%YAML 1.1\n---\n"
                 << "connection: &receiver\n"
                 << "  accepter: " << Accepters[static_cast<int>(accepter_)] << "," << (ipv6_ ? "::1" : "127.0.0.1")
                 << "," << port_ << "\n"
                 << "  connector: serialdev," << device << "," << speed << ",local\n";
        }
        const std::string log = (directory_ / "ser2net.log").string();
        const std::string file = configuration.string();
        const pid_t pid = fork();
        if (pid < 0) {
            problem_ = "fork failed";
            return;
        }
        if (pid == 0) {
            // It must not outlive a test that dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            std::FILE* output = std::freopen(log.c_str(), "a", stdout);
            if (output != nullptr)
                dup2(fileno(output), STDERR_FILENO);
            execl(Ser2netProgram, Ser2netProgram, "-n", "-d", "-c", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        pid_ = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!ListeningOn(port_, ipv6_)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                problem_ = "ser2net ended without listening on port " + std::to_string(port_);
                pid_ = -1;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                problem_ = "ser2net did not listen on port " + std::to_string(port_);
                End(SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void End(int signal)
    {
        if (pid_ <= 0)
            return;
        kill(pid_, signal);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    Accepter accepter_;
    bool ipv6_;
    std::filesystem::path directory_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::string problem_;
};

}  // namespace e2e
