/*
 * Cuts a text into pieces at one character, and can trim each piece afterwards.
 */
#include "core/base/text_split.h"

#include "core/base/text_utils.h"

std::vector<std::string> SplitAtDelimiter(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "a,,b," gives "a", "" and "b": after the last comma start equals the size, so no empty piece
    // follows.
    while (start < text.size()) {
        const auto end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> SplitTrimmed(const std::string& text, char delimiter) {
    std::vector<std::string> parts = SplitAtDelimiter(text, delimiter);
    for (auto& part : parts) {
        part = Trim(part);
    }
    return parts;
}
