/*
 * Turns the fixture and truss dictionaries into table rows and edited rows back into dictionaries.
 * The load functions build sorted rows with the stored entries at the same index, and the sorted
 * row signatures tell whether the table differs from its baseline. On save, each row's file is
 * first brought into the library, asking the chooser when a different file has its name; a row
 * that fails falls back to its stored entry. The planners return the new dictionary without saving
 * it, though files may already have been copied by then.
 */
#include "core/dictionaries/dictionary_edit_rows.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/fixture_classification.h"

namespace fs = std::filesystem;

namespace {

// Rows that could not be saved, such as a new row still without a file, are left out and do not
// count as a change. Sorting makes the result independent of the row order, so re-sorting the
// table is no change either. Since the test looks at the disk, a file that vanishes also alters
// the list.
template <typename Row, typename Sign>
std::vector<std::string> CollectSignatures(const std::vector<Row>& rows, Sign&& sign) {
    std::vector<std::string> signatures;
    signatures.reserve(rows.size());
    for (const Row& row : rows) {
        if (IsSavableRow(row.name, row.path)) {
            signatures.push_back(sign(row));
        }
    }
    std::sort(signatures.begin(), signatures.end());
    return signatures;
}

// Why a row's file did not reach the library, or nothing when it did.
std::optional<std::string> LibraryFileProblem(DictionaryPage page, const std::string& path,
                                              const std::string& subfolder, const ConflictPolicyChooser& chooser,
                                              LibraryFileResult& result) {
    if (!ReferencedFileExists(path)) {
        return "file not found: " + path;
    }
    // Comes before the library call so that a file of the wrong type is never copied there.
    if (!HasLibraryFileExtension(page, path)) {
        return "not a file the library holds: " + path;
    }
    result = EnsureFileInLibrary(path, subfolder, chooser);
    switch (result.status) {
    case LibraryFileStatus::Ok:
        return std::nullopt;
    case LibraryFileStatus::Missing:
        return "file not found: " + path;
    case LibraryFileStatus::ConflictCancelled:
        return "file conflict cancelled: " + path;
    // Leaves the switch for the common failure text at the end, which also serves as the return
    // for a status not listed.
    case LibraryFileStatus::CopyFailed:
        break;
    }
    return "could not copy into the library: " + path;
}

}  // namespace

// Either test is enough: equal file names, or the same GDTF by IsSameGdtfFile. Two empty paths do
// not match, so rows without a file are not taken for sharing one.
bool IsSameLibraryFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    return HasSameFileName(a, b) || IsSameGdtfFile(a, b);
}

bool ReferencedFileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    // The link itself is examined and not its target, so a symbolic link counts as existing even
    // when it leads nowhere.
    const fs::file_status status = fs::symlink_status(PathFromUtf8(path), ec);
    return !ec && fs::exists(status);
}

std::string FileReferenceName(const std::string& path) {
    // Both separators count on every platform, because a stored path may come from another system:
    // "C:\lib\a.gdtf" gives "a.gdtf" on Linux too. A path ending in a separator gives an empty
    // name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileReferenceStem(const std::string& path) {
    const std::string name = FileReferenceName(path);
    const size_t dot = name.find_last_of('.');
    // Only the last extension is cut, so "a.b.gdtf" becomes "a.b". A name whose only dot comes
    // first, such as ".gdtf", is kept whole and never becomes empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool HasLibraryFileExtension(DictionaryPage page, const std::string& path) {
    const std::string extension = core::LowerCaseExtension(PathFromUtf8(FileReferenceName(path)));
    if (page == DictionaryPage::Fixtures) {
        return extension == ".gdtf";
    }
    return extension == ".gdtf" || extension == ".gtruss" || extension == ".3ds" || extension == ".glb";
}

// Copies well-formed UTF-8 unchanged and puts the replacement character U+FFFD in place of each
// byte that does not start a valid sequence, so the result is always valid UTF-8. After a bad byte
// it moves on by just one, which lets it pick up again at the next good character. A cut-off "E2
// 82" at the end therefore yields two replacement characters.
std::string Utf8ForDisplay(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The lead byte sets the length and the smallest code point that needs that length. The
        // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000;
        }
        // Length stays 0 for a stray continuation byte or a lead byte of F8 and above. The bounds
        // test must come before the loop, which reads up to length - 1 bytes ahead.
        bool valid = length > 0 && i + length <= bytes.size();
        // The shift leaves just the payload bits of the lead byte, for example 0x7F >> 3 = 0x0F
        // for three bytes. E2 82 AC then builds up as 0x2, 0x82 and 0x20AC, the euro sign.
        std::uint32_t code = length > 0 ? (c & (0x7F >> length)) : 0;
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Values above 0x10FFFF and the surrogates D800 to DFFF are no characters, even when their
        // bytes are well formed.
        valid = valid && code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Entries without a file get no row but are set aside in withoutFile; PlanFixturesSave needs them
// back, or saving the table would delete them. The three vectors rows, stored and exists run in
// step, one element per shown entry.
FixtureTableLoad BuildFixtureTableRows(const FixtureDictionary& dictionary) {
    FixtureTableLoad load;
    // Pointers into the dictionary are sorted, which avoids copying the entries; they stay valid
    // because the dictionary is not changed here.
    std::vector<const std::pair<const std::string, FixtureDictionaryEntry>*> shown;
    shown.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        if (item.second.file.empty()) {
            load.withoutFile.insert(item);
        } else {
            shown.push_back(&item);
        }
    }
    std::sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    load.rows.reserve(shown.size());
    load.stored.reserve(shown.size());
    load.exists.reserve(shown.size());
    for (const auto* item : shown) {
        const FixtureDictionaryEntry& entry = item->second;
        load.rows.push_back(FixtureTableRow{item->first, entry.file, entry.mode, entry.category, entry.color});
        load.stored.push_back(StoredFixtureEntry{item->first, entry});
        load.exists.push_back(ReferencedFileExists(entry.file));
    }
    return load;
}

// Keeps rows, stored and exists in step as well, since PlanTrussesSave finds a row's old entry by
// its index.
TrussTableLoad BuildTrussTableRows(const TrussDictionary& dictionary) {
    TrussTableLoad load;
    std::vector<const std::pair<const std::string, std::string>*> shown;
    shown.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        if (!item.second.empty()) {
            shown.push_back(&item);
        }
    }
    std::sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* item : shown) {
        load.rows.push_back(TrussTableRow{item->first, item->second});
        load.stored.push_back(StoredTrussEntry{item->first, item->second});
        load.exists.push_back(ReferencedFileExists(item->second));
    }
    return load;
}

bool IsSavableRow(const std::string& name, const std::string& path) {
    return !name.empty() && !path.empty() && ReferencedFileExists(path);
}

std::string FixtureRowSignature(const std::string& name, const std::string& path, const std::string& mode,
                                const std::string& colour) {
    std::string signature;
    signature.reserve(name.size() + path.size() + mode.size() + colour.size() + 3);
    // The line breaks keep neighbouring fields apart; without them name "ab" with path "c" would
    // equal name "a" with path "bc".
    signature.append(name).append(1, '\n').append(path).append(1, '\n').append(mode).append(1, '\n').append(colour);
    return signature;
}

std::vector<std::string> CollectFixtureRowSignatures(const std::vector<FixtureTableRow>& rows) {
    return CollectSignatures(
        rows, [](const FixtureTableRow& row) { return FixtureRowSignature(row.name, row.path, row.mode, row.colour); });
}

std::vector<std::string> CollectTrussRowSignatures(const std::vector<TrussTableRow>& rows) {
    return CollectSignatures(rows, [](const TrussTableRow& row) { return row.name + '\n' + row.path; });
}

// Both lists must come from the same collector, since the comparison relies on their being sorted.
// Duplicates count, so removing one of two equal rows is a change.
bool IsRowSignatureListChanged(const std::vector<std::string>& current, const std::vector<std::string>& baseline) {
    return current != baseline;
}

LibraryFileResult EnsureFileInLibrary(const std::string& source, const std::string& subfolder,
                                      const ConflictPolicyChooser& chooser) {
    LibraryFileResult result;
    if (!ReferencedFileExists(source)) {
        return result;
    }
    const std::string dir = ProjectUtils::GetWritableLibraryPath(subfolder);
    // Without a writable library the file is used where it lies. The digest stays empty in this
    // case, and PlanFixturesSave computes it itself.
    if (dir.empty()) {
        result.status = LibraryFileStatus::Ok;
        result.path = source;
        return result;
    }
    const fs::path sourcePath = PathFromUtf8(source);
    const fs::path dest = PathFromUtf8(dir) / PathFromUtf8(FileReferenceName(source));
    std::error_code ec;
    // The library's own file (also reached through a linked folder): read
    // once for its digest, never copied onto itself.
    if (fs::equivalent(sourcePath, dest, ec) && !ec) {
        const std::optional<std::string> sha = ComputeFileSha256(sourcePath);
        result.status = sha ? LibraryFileStatus::Ok : LibraryFileStatus::CopyFailed;
        result.path = PathToUtf8String(dest);
        result.sha256 = sha.value_or(std::string());
        return result;
    }
    LibraryCopyPolicy policy = LibraryCopyPolicy::Overwrite;
    ec.clear();
    // Looks at the name itself, so a link in that place counts as taken even if its target is
    // gone.
    const bool destExists = fs::exists(fs::symlink_status(dest, ec)) && !ec;
    if (destExists) {
        const std::optional<std::string> sourceSha = ComputeFileSha256(sourcePath);
        const std::optional<std::string> destSha = ComputeFileSha256(dest);
        // Equal contents under the same name: the library file is reused, with no copy and no
        // question to the user.
        if (sourceSha && destSha && *sourceSha == *destSha) {
            result.status = LibraryFileStatus::Ok;
            result.path = PathToUtf8String(dest);
            result.sha256 = *destSha;
            return result;
        }
        if (sourceSha && destSha) {
            // A missing chooser gives no choice, which the next test treats as a cancel, so a
            // differing library file is not overwritten without an explicit answer.
            const std::optional<LibraryCopyPolicy> chosen =
                chooser ? chooser(source, PathToUtf8String(dest)) : std::nullopt;
            // Keeping the existing file also ends as cancelled: the row's own file is then not in
            // the library, and the row must not silently point at different contents.
            if (!chosen || *chosen == LibraryCopyPolicy::KeepExisting) {
                result.status = LibraryFileStatus::ConflictCancelled;
                return result;
            }
            policy = *chosen;
        }
    }
    const LibraryCopyResult copy = CopyFileIntoLibrary(sourcePath, dest, policy);
    if (!copy.ok) {
        result.status = LibraryFileStatus::CopyFailed;
        return result;
    }
    result.status = LibraryFileStatus::Ok;
    // The path comes from the copy and not from dest, because under the Rename policy the file may
    // have got another name.
    result.path = PathToUtf8String(copy.path);
    result.sha256 = copy.sha256;
    return result;
}

std::optional<std::string> NormalizeColourHex(const std::string& text) { return NormalizeDictionaryColor(text); }

// Works in two passes. Colours are checked over all rows first, so a typing error returns a plan
// without ok before any file is copied or any question asked. The second pass moves the files and
// builds the dictionary from the rows, so a stored entry whose row was deleted disappears from it.
FixtureSavePlan PlanFixturesSave(const std::vector<FixtureTableRow>& rows,
                                 const std::vector<std::optional<StoredFixtureEntry>>& stored,
                                 const FixtureDictionary& withoutFile, const ConflictPolicyChooser& chooser) {
    FixtureSavePlan plan;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FixtureTableRow& row = rows[i];
        if (IsSavableRow(row.name, row.path) && !NormalizeColourHex(row.colour)) {
            // Counted from 1 for the message to the user: the row at index 0 is reported as row 1.
            plan.invalidColourRow = static_cast<int>(i) + 1;
            plan.invalidColourText = row.colour;
            return plan;
        }
    }
    struct Record {
        std::string name;
        FixtureDictionaryEntry entry;
    };
    std::vector<Record> records;
    FixtureDictionary kept = withoutFile;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FixtureTableRow& row = rows[i];
        if (row.name.empty()) {
            continue;
        }
        LibraryFileResult library;
        if (const std::optional<std::string> problem =
                LibraryFileProblem(DictionaryPage::Fixtures, row.path, "fixtures", chooser, library)) {
            UnsavedRow unsaved{row.name, *problem, false};
            // Rows and stored entries are matched by index, so the caller must move both together.
            // A row added in the table has no stored entry and is only reported.
            if (i < stored.size() && stored[i]) {
                // Kept under its stored name, not the edited one. If "Spot A" was renamed to "Spot
                // B" and its file is missing, the dictionary still holds "Spot A" as it was.
                kept[stored[i]->name] = stored[i]->entry;
                unsaved.kept = true;
            }
            plan.unsaved.push_back(std::move(unsaved));
            continue;
        }
        FixtureDictionaryEntry entry;
        entry.file = library.path;
        entry.mode = row.mode;
        entry.category = NormalizeFixtureCategory(row.category);
        entry.color = NormalizeColourHex(row.colour).value_or(std::string());
        // The digest from the library step is preferred because it saves reading the file again.
        entry.sha256 = library.sha256.empty() ? ComputeFileSha256(PathFromUtf8(library.path)).value_or(std::string())
                                              : library.sha256;
        records.push_back(Record{row.name, std::move(entry)});
    }
    // The stable sort leaves rows of the same name in table order, so the assignments below let
    // the lowest of them in the table win.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.name < b.name; });
    plan.dictionary = std::move(kept);
    // Saved rows are written over the kept entries, so a row that was saved wins when a kept entry
    // has the same name. Each saved entry gets a new import time, even if it was not edited.
    for (Record& record : records) {
        record.entry.imported_at = CurrentUtcTimestamp();
        plan.dictionary[record.name] = std::move(record.entry);
    }
    plan.ok = true;
    return plan;
}

TrussSavePlan PlanTrussesSave(const std::vector<TrussTableRow>& rows,
                              const std::vector<std::optional<StoredTrussEntry>>& stored,
                              const ConflictPolicyChooser& chooser) {
    TrussSavePlan plan;
    // Keyed by name, so a later row replaces an earlier one of the same name.
    std::map<std::string, std::string> records;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TrussTableRow& row = rows[i];
        if (row.name.empty()) {
            continue;
        }
        LibraryFileResult library;
        std::optional<std::string> problem =
            LibraryFileProblem(DictionaryPage::Trusses, row.path, "trusses", chooser, library);
        if (!problem) {
            fs::path gdtf = PathFromUtf8(library.path);
            std::string error;
            if (EnsureTrussGdtf(gdtf, error)) {
                // The path is read only after the conversion, which was handed the variable
                // itself, so the dictionary refers to the GDTF and not to the original model file.
                records[row.name] = PathToUtf8String(gdtf);
                continue;
            }
            problem = "could not make a truss GDTF of " + library.path + ": " + error;
        }
        // Reached when the file did not get into the library and also when no GDTF could be made
        // of it; both keep the old entry if there is one.
        UnsavedRow unsaved{row.name, *problem, false};
        if (i < stored.size() && stored[i]) {
            plan.dictionary[stored[i]->name] = stored[i]->file;
            unsaved.kept = true;
        }
        plan.unsaved.push_back(std::move(unsaved));
    }
    // Applied last so that saved rows take precedence over kept entries of the same name.
    for (auto& [name, file] : records) {
        plan.dictionary[name] = std::move(file);
    }
    return plan;
}

std::string FormatInvalidColourMessage(int row, const std::string& text) {
    return "Invalid color in row " + std::to_string(row) + ": '" + text + "'\nExpected #RRGGBB.";
}

std::string FormatUnsavedRowsMessage(const std::vector<UnsavedRow>& unsaved) {
    // An empty text means there is nothing to tell the user.
    if (unsaved.empty()) {
        return {};
    }
    std::string text = "Some rows were not saved as they stand:";
    for (const UnsavedRow& row : unsaved) {
        text += "\n- " + row.name + " (" + row.reason + ")" +
                (row.kept ? "; its stored entry was kept unchanged" : "; not in the dictionary");
    }
    return text;
}

// Works on the dictionary as stored, not on table rows. Names it does not contain are passed over
// without an error, and the category is stored exactly as given.
bool SetFixturesDictionaryCategory(const std::vector<std::string>& names, const std::string& category,
                                   std::string& error) {
    std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        error = GetFixturesDictionaryLoadStatus().error;
        if (error.empty()) {
            error = "The fixtures dictionary could not be read.";
        }
        return false;
    }
    bool changed = false;
    for (const std::string& name : names) {
        const auto it = dictionary->find(name);
        if (it != dictionary->end() && it->second.category != category) {
            it->second.category = category;
            changed = true;
        }
    }
    // With no real change the file is not rewritten, and the call still counts as a success.
    if (!changed) {
        return true;
    }
    std::string saveError;
    if (!SaveUserFixturesDictionary(*dictionary, &saveError)) {
        error = saveError;
        return false;
    }
    return true;
}

std::string FormatImportSummary(const DictionaryImportSummary& summary) {
    std::string text = "added_count: " + std::to_string(summary.added_count) + "\n";
    text += "overwritten_count: " + std::to_string(summary.overwritten_count) + "\n";
    text += "skipped_count: " + std::to_string(summary.skipped_count) + "\n";
    text += "missing_files_count: " + std::to_string(summary.missing_files_count) + "\n";
    // The examples appear only when there are some, while the error count below is written even
    // when it is 0.
    if (!summary.missing_file_examples.empty()) {
        text += "missing_file_examples:";
        for (const std::string& example : summary.missing_file_examples) {
            text += "\n- " + example;
        }
        text += "\n";
    }
    text += "errors: " + std::to_string(summary.errors.size());
    for (const std::string& error : summary.errors) {
        text += "\n- " + error;
    }
    return text;
}
