/*
 * Turns dictionary JSON files into checked in-memory data and supplies the comparisons, paths and
 * safety copies needed around saving them. ReadFixturesDictionaryFile drives the reading:
 * ReadDictionaryFileRoot parses and caps the text, GetDictionaryEntriesForType validates the root
 * and picks the container, VisitDictionaryEntries walks it, ParseFixtureDictionaryEntry fills one
 * entry at a time, and PropagateFixtureColors evens out colours once all entries are present. The
 * first failure ends the read with a message in `error`. The only lasting state is the mutex given
 * out by GetDictionaryMutex; nothing here locks it, so holding it is up to the callers.
 */
#include "core/dictionaries/dictionary_file.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/base/json_text_caps.h"
#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/text_caps.h"
#include "core/base/text_utils.h"
#include "core/scene/key_color.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kDictionaryKind = "corvalume.dictionary";

// Compares text only and never touches the disk: backslashes become '/', then "." and ".." steps
// are folded, so "lib\\old\\..\\spot.gdtf" and "lib/spot.gdtf" give the same path.
fs::path NormalizedForComparison(const std::string& text) {
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return PathFromUtf8(slashed).lexically_normal();
}

// `format` must expand to fewer than 64 characters; strftime returns 0 for a longer result, which
// would make the text empty. The two formats used here need 16 and 20 characters for a four-digit
// year.
std::string FormatUtc(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, whereas gmtime returns a pointer to storage shared
    // by the whole process.
    gmtime_r(&now, &utc);
    char buffer[64] = {};
    const std::size_t n = std::strftime(buffer, sizeof(buffer), format, &utc);
    return std::string(buffer, n);
}

}  // namespace

std::recursive_mutex& GetDictionaryMutex() {
    // A function-local static is built on first use, with thread-safe initialisation, so code
    // running during static initialisation of other units can lock it too. Being recursive, it
    // lets a thread that already holds it enter another dictionary operation without deadlock.
    static std::recursive_mutex mutex;
    return mutex;
}

std::string NormalizeLooseName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsAsciiSpace(c) || c == '_' || c == '-') {
            continue;
        }
        // Only A-Z is folded, by arithmetic rather than by locale, so the bytes of multi-byte
        // UTF-8 characters pass through unchanged.
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::optional<std::string> GetLooseStringMember(const json& object, const std::string& wanted) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    // Both sides are normalised, so "imported_at", "Imported-At" and "importedAt" all compare as
    // "importedat".
    const std::string wantedForm = NormalizeLooseName(wanted);
    // Members are kept in ascending byte order of their names.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The type is tested along with the name, so a non-string member does not hide a later
        // match: {"FILE": 3, "file": "a.gdtf"} yields "a.gdtf".
        if (it.value().is_string() && NormalizeLooseName(it.key()) == wantedForm) {
            return it.value().get<std::string>();
        }
    }
    return std::nullopt;
}

std::optional<std::string> GetFileOrPathMember(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    // The order of this list is the precedence. A "file" that is present but not a string is
    // passed over, and "path" still gets its turn.
    for (const char* name : {"file", "path"}) {
        const auto member = object.find(name);
        if (member != object.end() && member->is_string()) {
            return member->get<std::string>();
        }
    }
    return std::nullopt;
}

std::optional<std::string> NormalizeDictionaryColor(const std::string& text) {
    if (TrimAsciiWhitespace(text).empty()) {
        // An empty string means "no colour given" and is a valid result; nullopt is kept for text
        // that is not a colour, so callers must tell the two apart.
        return std::string();
    }
    return core::NormalizeHexColor(text, core::kTypedHexColor);
}

// For "/lib/fixtures.json" and "spot.gdtf" this tries "/lib/spot.gdtf", then
// "/lib/fixtures_assets/spot.gdtf". The result depends on what is on disk at the time of the call,
// so the same reference can resolve differently later. An empty reference would resolve to the
// folder itself, which is why ParseFixtureDictionaryEntry filters it out first.
fs::path ResolveDictionaryEntryPath(const fs::path& dictionaryPath, const std::string& reference) {
    const fs::path ref = PathFromUtf8(reference);
    if (ref.is_absolute()) {
        return ref;
    }
    const fs::path folder = dictionaryPath.parent_path();
    const fs::path beside = folder / ref;
    if (core::PathExists(beside, core::kStatusFailure)) {
        return beside;
    }
    const fs::path inAssets = folder / PathFromUtf8(PathToUtf8String(dictionaryPath.stem()) + "_assets") / ref;
    if (core::PathExists(inAssets, core::kStatusFailure)) {
        return inAssets;
    }
    // Neither place has the file, so the caller gets a definite path that it can store and report
    // as missing.
    return beside;
}

// Checks run from the outermost rule inwards and stop at the first failure. Each member's JSON
// type is tested before its value is read, because get<std::string>() throws on a non-string.
// `out` is written only after every check has passed.
bool ValidateDictionaryRoot(const json& root, ValidatedDictionaryRoot& out, std::string& error) {
    if (!root.is_object()) {
        error = "root must be a JSON object";
        return false;
    }
    const auto kind = root.find("kind");
    if (kind == root.end() || !kind->is_string()) {
        error = "missing or invalid 'kind' (expected string 'corvalume.dictionary')";
        return false;
    }
    if (kind->get<std::string>() != kDictionaryKind) {
        error = "invalid 'kind' (expected 'corvalume.dictionary')";
        return false;
    }
    const auto version = root.find("schema_version");
    // is_number_integer accepts signed and unsigned integers but not floating-point numbers, so a
    // version written as 1.0 is rejected here.
    if (version == root.end() || !version->is_number_integer()) {
        error = "missing or invalid 'schema_version' (expected integer)";
        return false;
    }
    if (*version != 1) {
        error = "unsupported 'schema_version' (expected 1)";
        return false;
    }
    const auto type = root.find("dictionary_type");
    if (type == root.end() || !type->is_string()) {
        error = "missing or invalid 'dictionary_type' (expected fixtures/trusses/combined)";
        return false;
    }
    const std::string typeText = type->get<std::string>();
    if (typeText != "fixtures" && typeText != "trusses" && typeText != "combined") {
        error = "invalid 'dictionary_type' (expected fixtures/trusses/combined)";
        return false;
    }
    const auto entries = root.find("entries");
    if (entries == root.end()) {
        error = "missing required 'entries'";
        return false;
    }
    if (!entries->is_object() && !entries->is_array()) {
        error = "invalid 'entries' (expected object or array)";
        return false;
    }
    out.dictionary_type = typeText;
    // This points into `root` without copying, so `root` must outlive `out` and must not be
    // modified while the pointer is in use.
    out.entries = &*entries;
    return true;
}

// The returned pointer refers into `root` and is valid only as long as `root` is alive and
// unchanged.
const json* GetDictionaryEntriesForType(const json& root, const std::string& expectedType, std::string& error) {
    ValidatedDictionaryRoot validated;
    if (!ValidateDictionaryRoot(root, validated, error)) {
        return nullptr;
    }
    // A single-type file keeps its entries directly under "entries", so only the type name has to
    // agree; a combined file needs one more lookup by type below.
    if (validated.dictionary_type != "combined") {
        if (validated.dictionary_type == expectedType) {
            return validated.entries;
        }
        error = "dictionary_type mismatch (expected '" + expectedType + "')";
        return nullptr;
    }
    const json& combined = *validated.entries;
    // ValidateDictionaryRoot allows an array here, but a combined root needs named members to find
    // the container of each type.
    if (!combined.is_object()) {
        error = "combined dictionaries require 'entries' to be an object";
        return nullptr;
    }
    const auto member = combined.find(expectedType);
    if (member == combined.end()) {
        error = "combined dictionary is missing entries for '" + expectedType + "'";
        return nullptr;
    }
    if (!member->is_object() && !member->is_array()) {
        error = "combined entries for '" + expectedType + "' must be object or array";
        return nullptr;
    }
    return &*member;
}

bool ParseFixtureDictionaryEntry(const fs::path& dictionaryPath, const json& value, const std::string& name,
                                 FixtureDictionaryEntry& entry, std::string& error) {
    // Starts from a blank entry so that nothing survives from an earlier use of the caller's
    // object. After a false return the entry may be partly filled and should be dropped.
    entry = FixtureDictionaryEntry{};
    const auto resolveReference = [&](const std::string& reference) {
        if (reference.empty()) {
            return;
        }
        const fs::path resolved = ResolveDictionaryEntryPath(dictionaryPath, reference);
        entry.file = PathToUtf8String(resolved);
        // A missing file is a warning, not an error: the entry keeps its resolved path and the
        // read goes on. Absolute references that are missing give no warning.
        if (PathFromUtf8(reference).is_relative() && !core::PathExists(resolved, core::kStatusFailure)) {
            std::cerr << "Warning: fixtures dictionary entry '" << name << "' references missing relative path '"
                      << reference << "' resolved from '" << PathToUtf8String(dictionaryPath) << "'." << std::endl;
        }
    };

    // The short form, a bare string, is just the file reference; mode, category and colour stay
    // empty, and an empty string is accepted as an entry without a file.
    if (value.is_string()) {
        resolveReference(value.get<std::string>());
        return true;
    }
    if (!value.is_object()) {
        error = "entry must be string or object";
        return false;
    }
    std::optional<std::string> reference = GetLooseStringMember(value, "file");
    // "path" is consulted only when there is no string member matching "file".
    if (!reference) {
        reference = GetLooseStringMember(value, "path");
    }
    if (reference) {
        resolveReference(*reference);
    }
    entry.mode = GetLooseStringMember(value, "mode").value_or(std::string());
    entry.category = GetLooseStringMember(value, "category").value_or(std::string());
    entry.imported_at = GetLooseStringMember(value, "imported_at").value_or(std::string());
    entry.sha256 = GetLooseStringMember(value, "sha256").value_or(std::string());
    if (const auto color = GetLooseStringMember(value, "color")) {
        const auto normalized = NormalizeDictionaryColor(*color);
        // Blank colour text arrives as an empty string and leaves the entry uncoloured; only text
        // that cannot be normalised rejects the entry.
        if (!normalized) {
            error = "color must be #RRGGBB when provided";
            return false;
        }
        entry.color = *normalized;
    }
    // `imported_at` and `sha256` do not count: an object holding only those describes no fixture
    // and is refused.
    if (entry.file.empty() && entry.mode.empty() && entry.category.empty() && entry.color.empty()) {
        error = "entry object must include at least one of file/path/mode/category/color";
        return false;
    }
    return true;
}

void CapDictionaryTexts(json& root, const std::string& fileName) {
    // The callback ignores its argument and returns one limit for all texts. Shortened texts are
    // kept and logged, so an overlong text does not make the read fail.
    for (const std::string& note :
         CutLongJsonTexts(root, "Dictionary " + fileName, [](std::string_view) { return kMaxNameTextBytes; }))
        Logger::Instance().Log(Logger::WARN, note);
}

bool ReadDictionaryFileRoot(const fs::path& path, std::optional<json>& root, std::string& error) {
    // Cleared first and assigned only after parsing and capping succeed, so a failed read never
    // leaves an old root behind. A true return with an empty `root` means a file of zero bytes,
    // which callers must check before dereferencing.
    root.reset();
    if (path.empty()) {
        error = "Dictionary file path is empty";
        return false;
    }
    std::error_code ec;
    // On Linux an ifstream can open a directory successfully and fail only on reading, which would
    // then look like an empty file.
    if (fs::is_directory(path, ec)) {
        error = "Cannot open dictionary file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = "Cannot open dictionary file";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = "Cannot open dictionary file";
        return false;
    }
    const std::string text = buffer.str();
    // Zero bytes is a valid, empty dictionary. A file holding only whitespace is not empty by this
    // test and ends as a parse error.
    if (text.empty()) {
        return true;
    }
    try {
        // Reads the first complete JSON value; text after it is ignored.
        std::istringstream stream(text);
        json parsed;
        stream >> parsed;
        CapDictionaryTexts(parsed, PathToUtf8String(path.filename()));
        root = std::move(parsed);
    } catch (const json::exception& e) {
        error = std::string("Parse error: ") + e.what();
        return false;
    }
    return true;
}

bool VisitDictionaryEntries(
    const json& entries, std::string& error,
    const std::function<bool(const std::string& name, const json& value, const std::string& arrayLabel)>& visit) {
    if (entries.is_object()) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!visit(it.key(), it.value(), std::string())) {
                return false;
            }
        }
        return true;
    }
    std::size_t index = 0;
    for (const json& element : entries) {
        // The label uses the position counted from 0, so the third element is reported as
        // "entries[2]". It is built before the checks because both error messages need it.
        const std::string at = "entries[" + std::to_string(index) + "]";
        ++index;
        if (!element.is_object()) {
            error = at + " must be an object";
            return false;
        }
        const auto name = element.find("name");
        if (name == element.end() || !name->is_string()) {
            error = at + " missing string 'name'";
            return false;
        }
        if (!visit(name->get<std::string>(), element, at)) {
            return false;
        }
    }
    return true;
}

std::optional<FixtureDictionary> ReadFixturesDictionaryFile(const fs::path& path, std::string& error) {
    std::optional<json> root;
    if (!ReadDictionaryFileRoot(path, root, error)) {
        return std::nullopt;
    }
    FixtureDictionary dictionary;
    // No root means an empty file, which is a successful read and must not be confused with the
    // nullopt returned for failures.
    if (!root) {
        return dictionary;
    }
    const json* entries = GetDictionaryEntriesForType(*root, "fixtures", error);
    if (!entries) {
        return std::nullopt;
    }
    const bool read = VisitDictionaryEntries(
        *entries, error, [&](const std::string& name, const json& value, const std::string& arrayLabel) {
            FixtureDictionaryEntry entry;
            std::string entryError;
            if (!ParseFixtureDictionaryEntry(path, value, name, entry, entryError)) {
                // The wording follows the container: object members are named by key, "Invalid
                // entry 'Spot': ...", while array elements are found by position, "entries[2]
                // ...".
                error =
                    arrayLabel.empty() ? "Invalid entry '" + name + "': " + entryError : arrayLabel + " " + entryError;
                return false;
            }
            // Assignment through the key means that when an array repeats a name, the last element
            // with that name wins.
            dictionary[name] = std::move(entry);
            return true;
        });
    if (!read) {
        return std::nullopt;
    }
    // Runs only after the whole container is read, since an entry may take its colour from one
    // that comes later in the file.
    PropagateFixtureColors(dictionary);
    return dictionary;
}

namespace {

// What the GDTF matching rules compare of one file reference, computed once
// per reference; the file's identity on disk is asked for only when needed.
class GdtfReference {
public:
    // `path_` keeps the text as given for the disk lookup, while the lexical form and file name
    // come from the normalised path. A path that ends in a separator has an empty file name and so
    // never matches by name.
    explicit GdtfReference(const std::string& text) : empty_(text.empty()), path_(PathFromUtf8(text)) {
        const fs::path normalized = NormalizedForComparison(text);
        lexical_ = normalized.native();
        fileName_ = normalized.filename().native();
    }

    bool SameFile(const GdtfReference& other) const {
        if (empty_ || other.empty_) {
            return false;
        }
        // The text comparison comes first because it costs no disk access and also lets two
        // references to a nonexistent file match.
        if (lexical_ == other.lexical_) {
            return true;
        }
        const auto& mine = Identity();
        const auto& theirs = other.Identity();
        // Both files must have been examined successfully; two failed lookups are not treated as
        // equal. This is what recognises hard links and symbolic links to one file.
        return mine && theirs && *mine == *theirs;
    }

    bool SameFileName(const GdtfReference& other) const {
        return !empty_ && !other.empty_ && !fileName_.empty() && fileName_ == other.fileName_;
    }

private:
    using FileIdentity = std::pair<dev_t, ino_t>;

    // Device and inode of the file the path names (links followed), or
    // nothing when it does not exist or cannot be examined.
    const std::optional<FileIdentity>& Identity() const {
        // The flag is set before the stat call, so a failure is remembered as well and each object
        // asks the disk at most once. The cached answer is not refreshed if the file changes
        // later.
        if (!identityKnown_) {
            identityKnown_ = true;
            struct stat info {};
            if (::stat(path_.c_str(), &info) == 0) {
                identity_ = FileIdentity(info.st_dev, info.st_ino);
            }
        }
        return identity_;
    }

    bool empty_;
    std::string lexical_;
    std::string fileName_;
    fs::path path_;
    mutable bool identityKnown_ = false;
    mutable std::optional<FileIdentity> identity_;
};

bool SameGdtfAndMode(const GdtfReference& fileA, const std::string& modeA, const GdtfReference& fileB,
                     const std::string& modeB) {
    // The cheap tests come first: differing modes or equal file names settle the answer before
    // SameFile may need a stat. Modes must already be normalised by the caller.
    return modeA == modeB && (fileA.SameFileName(fileB) || fileA.SameFile(fileB));
}

}  // namespace

bool IsSameGdtfFile(const std::string& a, const std::string& b) { return GdtfReference(a).SameFile(GdtfReference(b)); }

bool HasSameFileName(const std::string& a, const std::string& b) {
    return GdtfReference(a).SameFileName(GdtfReference(b));
}

bool IsSameGdtfAndMode(const FixtureDictionaryEntry& entry, const std::string& gdtfPath, const std::string& mode) {
    return SameGdtfAndMode(GdtfReference(entry.file), NormalizeLooseName(entry.mode), GdtfReference(gdtfPath),
                           NormalizeLooseName(mode));
}

void PropagateFixtureColors(FixtureDictionary& dictionary) {
    struct Item {
        FixtureDictionaryEntry* entry;
        GdtfReference file;
        std::string mode;
    };
    std::vector<std::pair<std::string, FixtureDictionaryEntry*>> sorted;
    sorted.reserve(dictionary.size());
    for (auto& [key, entry] : dictionary) {
        sorted.emplace_back(key, &entry);
    }
    // An unordered_map has no dependable iteration order; sorting by key makes the winning colour
    // the same on each run.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> items;
    items.reserve(sorted.size());
    for (const auto& [key, entry] : sorted) {
        // References are prepared once per entry, so the pairwise loops below reuse normalised
        // names and cached file identities. The entry pointers stay valid because the map gains
        // and loses no elements here.
        items.push_back(Item{entry, GdtfReference(entry->file), NormalizeLooseName(entry->mode)});
    }
    // In key order, each entry with a file, a mode and a colour hands its
    // (possibly already inherited) colour to every entry that matches it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FixtureDictionaryEntry& source = *items[i].entry;
        if (source.file.empty() || source.mode.empty() || source.color.empty()) {
            continue;
        }
        for (std::size_t j = 0; j < items.size(); ++j) {
            // With "A" red, "B" blue and "C" uncoloured, all sharing one file and mode, "A" turns
            // both others red first; "B" then hands on red, not its former blue. An existing
            // colour is therefore overwritten, not just filled in.
            if (j != i && SameGdtfAndMode(items[j].file, items[j].mode, items[i].file, items[i].mode)) {
                items[j].entry->color = source.color;
            }
        }
    }
}

json BuildDictionaryRootJson(const std::string& dictionaryType, const json& entries) {
    json root = json::object();
    root["kind"] = kDictionaryKind;
    root["schema_version"] = 1;
    root["dictionary_type"] = dictionaryType;
    root["entries"] = entries;
    return root;
}

std::string DumpDictionaryJson(const json& root) { return root.dump(4); }

// The comparison is case-sensitive, so "a.JSON" fails. A file named just ".json" fails too,
// because std::filesystem treats a leading dot as part of the stem.
bool HasJsonExtension(const fs::path& path) { return path.has_filename() && path.extension() == ".json"; }

bool BackupDictionaryFile(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        return false;
    }
    fs::path backup = path;
    // Appending keeps the full name: "fixtures.json" becomes "fixtures.json.bak", where
    // replace_extension would give "fixtures.bak".
    backup += ".bak";
    return CopyFileAtomically(path, backup);
}

bool PreserveUnreadableDictionaryFile(const fs::path& path, fs::path* kept) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // something present.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) {
        return true;
    }
    const std::string base = PathToUtf8String(path.filename()) + ".unreadable-" + FormatUtc("%Y%m%dT%H%M%SZ");
    // The time has a resolution of one second, so a second copy within that second gets "-2", the
    // next "-3", and so on up to "-999". A failed copy ends the search at once instead of trying
    // another name.
    for (int n = 1; n < 1000; ++n) {
        const fs::path candidate = path.parent_path() / PathFromUtf8(n == 1 ? base : base + "-" + std::to_string(n));
        if (fs::exists(fs::symlink_status(candidate, ec))) {
            continue;
        }
        if (!CopyFileAtomically(path, candidate)) {
            return false;
        }
        if (kept) {
            *kept = candidate;
        }
        return true;
    }
    return false;
}

std::string CurrentUtcTimestamp() { return FormatUtc("%Y-%m-%dT%H:%M:%SZ"); }
