#pragma once
// Caps on the strings of a parsed JSON document (core/base/text_caps): every
// object key is held to kMaxNameTextBytes, every string to the cap the reader
// gives for it; a longer one is cut on a whole UTF-8 character.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The cap of a string found under the object key `key` (for the elements of
// an array, the key of the array; empty at the top).
using JsonTextCapOf = std::function<std::size_t(std::string_view key)>;

// Cuts every key and string of `document` that is over its cap, and returns
// a log line per cut text ("<reader>: the text at <path> is …", the path
// written as "layouts[0].textViews[2].text"). Walks
// without recursion, so any nesting the parser accepted is fine.
std::vector<std::string> CutLongJsonTexts(nlohmann::json& document, std::string_view reader,
                                          const JsonTextCapOf& capOf);
