#pragma once
// Traced symbol views stored in a fixture type's GDTF archive: each view is
// an SVG entry under the model's file name ("models/svg", "models/svg_side",
// "models/svg_front", plus a bottom view beside the top one), the offsets go
// onto the model in description.xml, and the change is stamped with the
// mutation audit and a Revision.
//
// An archive is rewritten whole: every file entry is read complete (size and
// CRC checked; an entry that cannot be, for damage or an unknown compression,
// fails the rewrite before anything is written), the new archive is built in
// a temporary file beside it and renamed over it. A failure before that
// rename leaves the archive byte for byte as it was.
//
// All functions return false (or an empty text) on failure and put the
// reason into an error text the caller owns.

#include <map>
#include <string>
#include <vector>

#include "core/symbols/symbol_views.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

// Caps of one read: description.xml, any other entry, all entries together.
inline constexpr unsigned long long kMaxSymbolGdtfDescriptionBytes = 16ull * 1024 * 1024;
inline constexpr unsigned long long kMaxGdtfRewriteEntryBytes = 256ull * 1024 * 1024;
inline constexpr unsigned long long kMaxGdtfRewriteTotalBytes = 1024ull * 1024 * 1024;

// One SVG entry to store.
struct SymbolViewEntry {
    std::string entryName;  // normalised
    std::string svgText;
    float offsetX = 0.0f;  // minus the view's minX
    float offsetY = 0.0f;  // minus the view's minY
};

// Entries by normalised name (at most four).
using SymbolViewEntrySet = std::map<std::string, SymbolViewEntry>;

// The entry names of the four views for one model file name.
struct SymbolViewEntryNames {
    std::string top;     // "models/svg/" f ".svg"
    std::string side;    // "models/svg_side/" f ".svg"
    std::string front;   // "models/svg_front/" f ".svg"
    std::string bottom;  // "models/svg/" f "_bottom.svg"
    // The names stand beside the maker's own symbol entries (see below): the
    // model's offsets are theirs and are left as they are.
    bool besideMakers = false;
};
SymbolViewEntryNames MakeSymbolViewEntryNames(const std::string& modelFileName);
// The names of this application's views in a file whose maker's symbol
// entries hold the model's own names but no view of the whole fixture this
// program can draw (views of its parts, or outlines it does not read):
// "corvalume/symbols/" f ".svg", f "_side.svg", f "_front.svg" and
// f "_bottom.svg". The maker's entries and the model stay untouched.
SymbolViewEntryNames MakeBesideMakersSymbolViewEntryNames(const std::string& modelFileName);
// The names the views of model file f take in the archive: beside the
// maker's when the archive already holds such entries, or when it holds
// entries under the model's own names that this application did not write;
// the model's own names otherwise.
SymbolViewEntryNames ChooseSymbolViewEntryNames(const std::string& gdtfPath, const std::string& modelFileName,
                                                std::string& error);

// Backslashes to slashes, leading "./" and leading slashes removed.
std::string NormalizeArchiveEntryName(std::string name);
// The normalised name, lower-cased, is "description.xml" or ends in
// "/description.xml".
bool IsDescriptionXmlEntry(const std::string& name);
// "Could not locate description.xml in GDTF archive: <path>." with the
// case-insensitive hint when rootMatch is set and the sample names if any.
std::string DescribeMissingDescriptionXml(const std::string& archivePath, const std::vector<std::string>& samples,
                                          bool rootMatch);

class GdtfArchiveEntryReader;
// The stored name of the archive's description: the first file entry for
// which IsDescriptionXmlEntry holds; empty when there is none.
std::string FindGdtfDescriptionEntry(const GdtfArchiveEntryReader& archive);

// The text of a file entry (its name as stored), read up to the size a
// description may have; empty when the entry is missing, empty or larger.
// A damaged entry gives the bytes read before the damage.
std::string ReadZipEntryText(GdtfArchiveEntryReader& archive, const std::string& storedName);

// A model file name that can stand in entry names: not empty, no "/", "\",
// ".." or control character.
bool IsPlainModelFileName(const std::string& name);

// "Corvalume", or "Corvalume " and anything after it (case-sensitive).
bool IsCorvalumeEditor(const char* editor);
// One Revision of the first Revisions child has such a ModifiedBy.
bool HasCorvalumeRevision(const tinyxml2::XMLElement* fixtureType);
// The fixture type was last written by this application: its mutation audit
// is one this application reads, or there is none and one of the two marks
// above holds.
bool IsWrittenByCorvalume(const tinyxml2::XMLElement* fixtureType);

// The name the archive's symbol entries carry: the File of the selected
// Model (the first named "Main", else the first), else its Name, else
// "main". Empty, with the reason, when the archive, its description, the
// FixtureType, Models or Model is missing, the description does not parse,
// or the name is not a plain file name ("Model name in description.xml is
// not a plain file name.").
std::string ReadGdtfModelFileName(const std::string& gdtfPath, std::string& error);

// The entry of the first view with that slot; false without such a view or
// bounds (no message), or with the SVG writer's message.
bool BuildSymbolViewEntry(const std::vector<TracedSymbolView>& views, SymbolViewSlot slot, const std::string& entryName,
                          SymbolViewEntry& entry, std::string& error);
// The entries of the top, side, front and bottom views that can be written;
// the messages of views the SVG writer refused stay in error.
SymbolViewEntrySet BuildSymbolViewEntries(const std::vector<TracedSymbolView>& views, const SymbolViewEntryNames& names,
                                          std::string& error);

// Sets the offset attributes of the top, side and front entries the set
// holds on the selected Model; out is the printed document.
bool PatchModelSvgOffsets(const std::string& description, const SymbolViewEntrySet& entries,
                          const SymbolViewEntryNames& names, std::string& out, std::string& error);
// Refreshes the mutation audit and appends one Revision naming the views.
bool StampSymbolViewRevision(std::string& description, const SymbolViewEntrySet& entries,
                             const SymbolViewEntryNames& names, std::string& error);
// "Applied fixture SVG symbol views (top, side, front, bottom)" with the
// words of the entries present.
std::string BuildSymbolViewRevisionText(const SymbolViewEntrySet& entries, const SymbolViewEntryNames& names);

// Every entry of the set is in the archive.
bool VerifySymbolEntriesInArchive(const std::string& gdtfPath, const SymbolViewEntrySet& entries);

// Rewrites the archive with the entries (same-named ones replaced in place,
// new ones appended), the patched and stamped description, and every other
// file entry unchanged in archive order (folder entries dropped). With
// `writtenDescription`, it receives the description written.
bool WriteSymbolViewsIntoGdtf(const std::string& gdtfPath, const SymbolViewEntrySet& entries,
                              const SymbolViewEntryNames& names, std::string& error,
                              std::string* writtenDescription = nullptr);
