/*
 * Implements DyingDisplay as follows. It forks a private Xvfb that reports the display number it
 * picked, then claims an abstract X socket on the first free number from 300. A relay thread
 * copies bytes both ways between each accepted client and its own new connection to Xvfb. Die, or
 * the arrival of connection dieAtConnection_, sets dying_. The relay then hangs up every link but
 * the first, closes new clients at once, stops copying, and hangs up link 0 after
 * firstConnectionLasts_ milliseconds. A byte on the wake pipe breaks the relay's poll whenever Die
 * or the destructor changes state, and the destructor joins the relay before closing what it
 * polls.
 */
#include "platform/dying_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

#include "system/monotonic_clock.h"

namespace {

// An address of the X socket of display `number`: in the abstract namespace, where the
// X libraries look first and no file is left behind, or the file beside it.
sockaddr_un XSocketAddress(int number, bool abstract, socklen_t& length) {
    // Value-initialising leaves sun_path[0] at '\0', which makes the abstract name. Its length
    // counts no terminator, while a file path counts its NUL. For "/tmp/.X11-unix/X300" (19
    // characters) both lengths come to offsetof + 20.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    const int size =
        std::snprintf(address.sun_path + offset, sizeof address.sun_path - offset, "/tmp/.X11-unix/X%d", number);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + static_cast<std::size_t>(size) +
                                    (abstract ? 0 : 1));
    return address;
}

// MSG_NOSIGNAL turns a write to a hung-up peer into an error instead of SIGPIPE for the test
// process. Partial sends are resumed, EINTR is retried, and any other failure drops the rest.
void WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= written;
    }
}

}  // namespace

// The order matters: the relay needs serverNumber_, listener_ and the wake pipe, so the thread
// starts last.
DyingDisplay::DyingDisplay(int firstConnectionLastsMilliseconds, int dieAtConnection)
    : firstConnectionLasts_(firstConnectionLastsMilliseconds), dieAtConnection_(dieAtConnection) {
    StartServer();
    Listen();
    if (::pipe(wake_) != 0) throw std::runtime_error("no pipe");
    relay_ = std::thread([this] { Relay(); });
}

DyingDisplay::~DyingDisplay() {
    // The byte wakes a poll that may be waiting with no timeout, so that it sees stop_.
    stop_ = true;
    [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
    relay_.join();
    // links_ is used only by the relay, so it is closed only after the join.
    for (Link& link : links_) Hang(link);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
}

void DyingDisplay::Die() {
    // The relay acts on dying_ at its next turn; the byte ends its current poll.
    dying_ = true;
    [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
}

// Xvfb on a display it picks itself, ended with whoever started it, even by _exit.
void DyingDisplay::StartServer() {
    int number[2];
    if (::pipe(number) != 0) throw std::runtime_error("no pipe");
    server_ = ::fork();
    if (server_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(number[1], 3);
        // Xvfb's output is silenced. -displayfd 3 makes it write its chosen number and a newline
        // to descriptor 3, which is the pipe's write end.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        ::_exit(127);
    }
    ::close(number[1]);
    // The write end was closed here first, so that the read ends at end of file if Xvfb exits
    // without writing.
    std::string digits;
    char c = 0;
    while (::read(number[0], &c, 1) == 1 && c != '\n') digits += c;
    ::close(number[0]);
    // Nothing arrives when exec failed (the child exits 127) or Xvfb ended before choosing a
    // number.
    if (digits.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
    serverNumber_ = std::stoi(digits);
}

// The first free display number from 300 on: its abstract name cannot be taken twice.
void DyingDisplay::Listen() {
    // Binding an abstract name fails while it is taken, so a successful bind claims the number;
    // 300 to 999 are tried.
    for (int number = 300; number < 1000; ++number) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = XSocketAddress(number, true, length);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::listen(listener_, 16) == 0) {
            char name[16];
            std::snprintf(name, sizeof name, ":%d", number);
            name_ = name;
            return;
        }
        ::close(listener_);
    }
    throw std::runtime_error("no free display number");
}

// Resetting to -1 makes a second Hang on the same link do nothing, and the relay skips the link
// from then on.
void DyingDisplay::Hang(Link& link) {
    if (link.client >= 0) ::close(link.client);
    if (link.server >= 0) ::close(link.server);
    link = Link{};
}

void DyingDisplay::Relay() {
    long firstHangsUp = 0;
    bool died = false;
    char buffer[65536];
    while (!stop_) {
        // Runs once: it fixes link 0's deadline and hangs up all later links.
        if (dying_ && !died) {
            died = true;
            firstHangsUp = platform::MonotonicMilliseconds() + firstConnectionLasts_;
            for (std::size_t i = 1; i < links_.size(); ++i) Hang(links_[i]);
        }
        // Entries 0 and 1 are the wake pipe and the listener, followed by a client/server pair per
        // live link. After the death no pair is added, so nothing is copied.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        std::vector<std::size_t> relayed;  // the link of each pair of entries after those two
        for (std::size_t i = 0; i < links_.size() && !died; ++i) {
            if (links_[i].client < 0) continue;
            watched.push_back({links_[i].client, POLLIN, 0});
            watched.push_back({links_[i].server, POLLIN, 0});
            relayed.push_back(i);
        }
        // -1 waits without limit; while link 0 awaits its hang-up, the wait is the milliseconds
        // left, and when none are left the link is hung and the loop starts over.
        int wait = -1;
        if (died && !links_.empty() && links_[0].client >= 0) {
            const long left = firstHangsUp - platform::MonotonicMilliseconds();
            if (left <= 0) {
                Hang(links_[0]);
                continue;
            }
            wait = static_cast<int>(left);
        }
        // A poll failure other than EINTR ends the relay thread.
        if (::poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) return;
        if ((watched[0].revents & POLLIN) != 0) {
            [[maybe_unused]] const ssize_t drained = ::read(wake_[0], buffer, sizeof buffer);
        }
        if ((watched[1].revents & POLLIN) != 0) {
            Link link;
            link.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (link.client < 0) continue;
            // links_ is never shrunk, so its size counts every connection kept so far. With
            // dieAtConnection 1, the first client becomes link 0, and the second is closed and
            // triggers Die.
            if (died || static_cast<int>(links_.size()) == dieAtConnection_) {
                ::close(link.client);
                if (!died) Die();
                continue;
            }
            link.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            // Xvfb is reached by its file-path socket; the retries allow 1200 * 100 ms = 120 s.
            const sockaddr_un address = XSocketAddress(serverNumber_, false, length);
            // Xvfb may write its number a moment before it takes clients.
            for (int tries = 0;
                 ::connect(link.server, reinterpret_cast<const sockaddr*>(&address), length) != 0 && tries < 1200;
                 ++tries) {
                ::usleep(100000);
            }
            links_.push_back(link);
        }
        // Pair (i - 2) / 2 maps to its link through relayed. Side 0 is the client and side 1 the
        // server, and bytes go to the other side, i + 1 - side.
        for (std::size_t i = 2; i < watched.size(); i += 2) {
            for (std::size_t side = 0; side < 2; ++side) {
                if ((watched[i + side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                Link& link = links_[relayed[(i - 2) / 2]];
                const ssize_t got = ::read(watched[i + side].fd, buffer, sizeof buffer);
                // 0 or an error means a peer closed. Both ends are hung, and break skips the other
                // side's now-closed descriptor.
                if (got <= 0) {
                    Hang(link);
                    break;
                }
                WriteAll(watched[i + 1 - side].fd, buffer, got);
            }
        }
    }
}
