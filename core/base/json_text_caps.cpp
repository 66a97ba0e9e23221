#include "core/base/json_text_caps.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/text_caps.h"

namespace {

// A value met on the walk. Its place is kept as a link to its parent, so
// that a path is only spelt out for a note (a deep document would otherwise
// cost the square of its depth).
struct Node {
    nlohmann::json* value;
    std::size_t parent;     // index into the walk's nodes; npos at the top
    std::string_view key;   // the object key it stands under (an array's for its elements)
    std::string_view name;  // its own member name, empty for an array element
    std::size_t index;      // its place in its array
};

std::string PathOf(const std::vector<Node>& nodes, std::size_t at) {
    std::vector<std::size_t> chain;
    for (; at != std::string::npos; at = nodes[at].parent)
        chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node& node = nodes[*it];
        if (node.parent == std::string::npos)
            continue;
        if (!node.name.empty() || nodes[node.parent].value->is_object()) {
            if (!path.empty())
                path += '.';
            path += ShortForNote(node.name);
        } else {
            path += "[" + std::to_string(node.index) + "]";
        }
    }
    return path.empty() ? std::string("the top") : path;
}

}  // namespace

std::vector<std::string> CutLongJsonTexts(nlohmann::json& document, std::string_view reader,
                                          const JsonTextCapOf& capOf) {
    std::vector<std::string> notes;
    std::vector<Node> nodes{{&document, std::string::npos, {}, {}, 0}};
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        nlohmann::json& value = *nodes[at].value;
        if (value.is_string()) {
            auto& text = value.get_ref<std::string&>();
            const std::size_t cap = capOf(nodes[at].key);
            // The path is spelt out only for a text that is cut.
            if (text.size() > cap) {
                if (auto note = CutTextToCap(text, cap, reader, "text at " + PathOf(nodes, at)))
                    notes.push_back(std::move(*note));
            }
        } else if (value.is_object()) {
            std::vector<std::string> longKeys;
            for (auto it = value.begin(); it != value.end(); ++it)
                if (it.key().size() > kMaxNameTextBytes)
                    longKeys.push_back(it.key());
            for (std::string& key : longKeys) {
                nlohmann::json member = std::move(value[key]);
                value.erase(key);
                std::string cut = key;
                if (auto note = CutTextToCap(cut, kMaxNameTextBytes, reader, "key of a member at " + PathOf(nodes, at)))
                    notes.push_back(std::move(*note));
                if (!value.contains(cut))
                    value[cut] = std::move(member);
            }
            // Pushed last to first, so that the notes follow the document.
            const std::size_t first = nodes.size();
            for (auto it = value.begin(); it != value.end(); ++it)
                nodes.push_back({&it.value(), at, it.key(), it.key(), 0});
            for (std::size_t i = nodes.size(); i-- > first;)
                stack.push_back(i);
        } else if (value.is_array()) {
            const std::string_view key = nodes[at].key;
            const std::size_t first = nodes.size();
            for (std::size_t i = 0; i < value.size(); ++i)
                nodes.push_back({&value[i], at, key, {}, i});
            for (std::size_t i = nodes.size(); i-- > first;)
                stack.push_back(i);
        }
    }
    return notes;
}
