#pragma once
// Least forms of the panels that other parts of the application provide in
// full: they have the operations and instance slots the main window uses and
// record each call by name, so the main window's behaviour can be followed.
// Each one is replaced by the real panel when that is built.

#include <algorithm>
#include <string>
#include <vector>

namespace standin {

struct CallLog {
    std::vector<std::string> calls;
    void Record(const std::string& name) { calls.push_back(name); }
    std::size_t Count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }
    void Clear() { calls.clear(); }
};

}  // namespace standin
