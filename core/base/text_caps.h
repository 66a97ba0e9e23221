#pragma once
// The caps on texts read from files, and the one way a text over its cap is
// cut: on a whole UTF-8 character, with a line for the log that names what
// was cut. Every reader of names, notes and settings takes its caps from
// here (docs/ARCHITECTURE.md lists them).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A name, id, uuid, key, path or other short value: 4 KiB, far beyond any
// real one.
inline constexpr std::size_t kMaxNameTextBytes = 4 * 1024;
// A note, description or the text of a text box: 4 MiB.
inline constexpr std::size_t kMaxNoteTextBytes = 4 * 1024 * 1024;
// A short setting (a number, a flag, a name, a path, a window arrangement):
// 64 KiB.
inline constexpr std::size_t kMaxSettingTextBytes = 64 * 1024;
// A setting that holds a document of its own (the layouts, a list of items,
// the GDTF Share fixture list): 16 MiB.
inline constexpr std::size_t kMaxSettingDocumentBytes = 16 * 1024 * 1024;

// The longest byte count, at most `cap`, that ends `text` on a whole UTF-8
// character (never inside one); `text.size()` when it is within the cap.
std::size_t TextCutLength(std::string_view text, std::size_t cap);

// The log line of a text cut from `length` to `kept` bytes:
// "<reader>: the <what> is <length> bytes long; only its first <kept> bytes
// are read."
std::string TextCutNote(std::string_view reader, std::string_view what, std::size_t length, std::size_t kept);

// A name as a note quotes it: whole up to 64 bytes, else its first 60 bytes
// or fewer (ending on a whole character) and "...", so that a note about a
// long text never holds the text.
std::string ShortForNote(std::string_view text);

// Cuts `text` to its cap; the log line (see TextCutNote) when it was cut,
// nothing when it was within the cap.
std::optional<std::string> CutTextToCap(std::string& text, std::size_t cap, std::string_view reader,
                                        std::string_view what);
