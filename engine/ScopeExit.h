// Cleanup that runs on every way out of a scope, for the steps whose undo
// must happen when a later step fails.
#pragma once

#include <exception>
#include <utility>

namespace dorvane {

// Runs the cleanup when the scope ends, unless Dismiss was called first: the
// success path dismisses it, so it stands for the error path only.
template <class F>
class TScopeExit {
  public:
    explicit TScopeExit(F cleanup) : cleanup_(std::move(cleanup)) {}
    ~TScopeExit() {
        if (active_) {
            cleanup_();
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    void Dismiss() { active_ = false; }

  private:
    F cleanup_;
    bool active_ = true;
};

// Runs a cleanup whose own failure must not hide the error being handled.
template <class F>
void IgnoringErrors(F&& cleanup) noexcept {
    try {
        cleanup();
    } catch (const std::exception&) {
    }
}

}  // namespace dorvane
