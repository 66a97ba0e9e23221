/*
 * Shortens texts to a byte limit without splitting a UTF-8 character, and words the note about it;
 * both cutting functions rely on TextCutLength.
 */
#include "core/base/text_caps.h"

// For "abcé" (five bytes) and a cap of 4, byte 4 is the second half of "é", so the result is 3.
std::size_t TextCutLength(std::string_view text, std::size_t cap) {
    if (text.size() <= cap)
        return text.size();
    std::size_t at = cap;
    // Steps back over continuation bytes to the start of the character the
    // cap falls into.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

std::string ShortForNote(std::string_view text) {
    if (text.size() <= 64)
        return std::string(text);
    // Sixty bytes and the three dots make at most 63, within the 64 allowed uncut.
    return std::string(text.substr(0, TextCutLength(text, 60))) + "...";
}

std::string TextCutNote(std::string_view reader, std::string_view what, std::size_t length, std::size_t kept) {
    std::string note(reader);
    note += ": the ";
    note += what;
    note +=
        " is " + std::to_string(length) + " bytes long; only its first " + std::to_string(kept) + " bytes are read.";
    return note;
}

std::optional<std::string> CutTextToCap(std::string& text, std::size_t cap, std::string_view reader,
                                        std::string_view what) {
    const std::size_t kept = TextCutLength(text, cap);
    if (kept == text.size())
        return std::nullopt;
    // Taken before the resize, because the note needs the old length.
    const std::size_t length = text.size();
    text.resize(kept);
    text.shrink_to_fit();
    return TextCutNote(reader, what, length, kept);
}
