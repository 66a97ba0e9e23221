#pragma once
// A set of texts stored in one setting: a compact JSON array of strings in
// ascending byte order, such as ["Spot A","Wash B"].

#include <optional>
#include <set>
#include <string>
#include <unordered_set>

// The texts sorted in ascending byte order as a compact JSON array. Texts
// that are not valid UTF-8 cannot be written as JSON and are left out.
std::string StringSetToJson(const std::unordered_set<std::string>& texts);
std::string StringSetToJson(const std::set<std::string>& texts);

// The string elements of a JSON array text. An absent or empty text, a text
// that is not JSON and a JSON value that is not an array give an empty set;
// elements that are not strings are skipped. Never throws.
std::unordered_set<std::string> ParseStringSetJson(const std::optional<std::string>& text);
