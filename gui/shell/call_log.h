#pragma once
// The names of the operations other windows asked of a side pane, a table,
// a stand-in or a dialog entry point, newest last, for following the
// callers' behaviour (their tests read them).
// The log is bounded: past kLimit entries the oldest half is dropped, so a
// long session does not grow it without end. `BoundedCallLog` keeps entries
// of another kind (a call with its arguments) under the same bound.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

inline constexpr std::size_t kCallLogLimit = 1024;

template <typename Entry>
struct BoundedCallLog {
    static constexpr std::size_t kLimit = kCallLogLimit;
    std::vector<Entry> calls;

    void Record(Entry entry) {
        if (calls.size() >= kLimit) {
            calls.erase(calls.begin(), calls.begin() + kLimit / 2);
        }
        calls.push_back(std::move(entry));
    }
    void Clear() { calls.clear(); }
};

struct CallLog : BoundedCallLog<std::string> {
    void Record(std::string_view name) { BoundedCallLog<std::string>::Record(std::string(name)); }
    std::size_t Count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }
};

}  // namespace shell
