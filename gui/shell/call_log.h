#pragma once
// The names of the operations other windows asked of a side pane, a table,
// a stand-in or a dialog entry point, newest last, for following the
// callers' behaviour (their tests read them).
// The log is bounded: past kLimit entries the oldest half is dropped, so a
// long session does not grow it without end.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct CallLog {
    static constexpr std::size_t kLimit = 1024;
    std::vector<std::string> calls;

    void Record(std::string_view name) {
        if (calls.size() >= kLimit) {
            calls.erase(calls.begin(), calls.begin() + kLimit / 2);
        }
        calls.emplace_back(name);
    }
    std::size_t Count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }
    void Clear() { calls.clear(); }
};

}  // namespace shell
