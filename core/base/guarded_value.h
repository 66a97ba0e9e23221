#pragma once
// One value shared by every thread, read and replaced under its own lock:
// the process-wide hooks (handlers, prompts, stores) that the program or a
// test installs. A replaced value is handed back to the caller, so that it
// is destroyed outside the lock.

#include <mutex>
#include <utility>

template <typename T>
class GuardedValue {
public:
    GuardedValue() = default;
    explicit GuardedValue(T initial) : value_(std::move(initial)) {}
    GuardedValue(const GuardedValue&) = delete;
    GuardedValue& operator=(const GuardedValue&) = delete;

    // A copy of the current value.
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // True when the current value converts to true (a non-empty function or
    // pointer); the value is not copied.
    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(value_);
    }

    // Installs `value` and returns the value it replaces.
    T Exchange(T value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
