// A detached tmux session of its own for a test of the real dorvane-designer: keys sent
// to it, its screen captured, and a wait for a text on the screen up to a time limit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace designer_test {

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

class Terminal {
  public:
    // A server of its own per terminal: a new server under the name of one that was
    // just killed may still meet the old one going away.
    Terminal()
        : socket_("dorvane-designer-test-" + std::to_string(::getpid()) + "-" +
                  std::to_string(NextNumber())) {}
    ~Terminal() { Run("kill-server"); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int Run(const std::string& args) const {
        const std::string command = std::string("env TERM=xterm ") + DORVANE_TMUX + " -L " + socket_ +
                                    " -f /dev/null " + args + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    std::string Capture() const {
        const std::string command =
            std::string(DORVANE_TMUX) + " -L " + socket_ + " capture-pane -p -t designer";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                text.append(buffer, n);
            }
            ::pclose(pipe);
        }
        return text;
    }
    // Waits until the screen shows text; false after the time limit.
    bool WaitFor(const std::string& text) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (Capture().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the screen no longer shows text; false after the time limit.
    bool WaitForNo(const std::string& text) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (Capture().find(text) == std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the program has ended (its session is gone); false after the time limit.
    bool WaitForExit() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (Run("has-session -t designer") != 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Keys(const std::string& keys) const { ASSERT_EQ(Run("send-keys -t designer " + keys), 0); }

  private:
    static int NextNumber() {
        static int next = 0;
        return ++next;
    }
    std::string socket_;
};

}  // namespace designer_test
