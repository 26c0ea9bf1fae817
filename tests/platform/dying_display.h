// An X display for the kit's tests whose server can be made to die the way a killed one
// does: a private Xvfb behind a relay on a display number of its own. When it dies, it
// answers nothing more, every new connection fails at once, and the open connections are
// hung up one after another, the first one made (the kit's) last, a chosen time later:
// the gap that a dying server's kernel leaves between its sockets, made wide.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class DyingDisplay {
public:
    // Dies by itself when connection number `dieAtConnection` (counted from 0) comes, if
    // that is not negative.
    DyingDisplay(int firstConnectionLastsMilliseconds, int dieAtConnection = -1);
    ~DyingDisplay();
    DyingDisplay(const DyingDisplay&) = delete;
    DyingDisplay& operator=(const DyingDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }
    void Die();

private:
    struct Link {
        int client = -1;
        int server = -1;
    };
    void StartServer();
    void Listen();
    void Relay();
    void Hang(Link& link);

    int firstConnectionLasts_;
    int dieAtConnection_;
    pid_t server_ = -1;
    int serverNumber_ = -1;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string name_;
    std::atomic<bool> dying_{false};
    std::atomic<bool> stop_{false};
    std::vector<Link> links_;
    std::thread relay_;
};
