/*
 * Decides under which entry names a fixture's symbol views are stored in its GDTF archive, builds
 * those entries from traced views and rewrites the archive with them. ReadGdtfModelFileName
 * supplies the base name, ChooseSymbolViewEntryNames turns it into four entry names,
 * BuildSymbolViewEntries makes the set, and WriteSymbolViewsIntoGdtf stores it. The set is keyed
 * by normalised names, so lookups normalise their side too, while reads from the archive use names
 * as stored. Nothing is kept between calls: the functions open the archive or parse the
 * description anew, so callers must pass the same names to building and writing.
 */
#include "core/symbols/symbol_gdtf_archive.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/base/zip_writer.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_svg_writer.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// These texts are shared by the functions that read the description and those that change it, so
// the same failure reads the same from either side.
constexpr const char* kCannotOpen = "Could not open fixture GDTF file for reading.";
constexpr const char* kCannotParse = "Could not parse description.xml from the GDTF file.";
constexpr const char* kNoModels = "Could not find Models node in description.xml.";
constexpr const char* kNoModel = "Could not find any Model node in description.xml.";

// Changes case byte by byte. The unsigned char parameter matters: std::tolower is undefined for
// negative values, which a plain char above 0x7f can have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Where the description lies among the file entries, and what the search saw.
struct DescriptionSearch {
    // Kept as stored because the reader is asked for an entry by its stored name; a normalised
    // name might not be found.
    std::vector<std::string> names;  // file entries as stored, in archive order
    std::ptrdiff_t index = -1;       // of the description in names
    // The first five names, normalised, for the error message.
    std::vector<std::string> samples;
    bool rootMatch = false;
};

// Gathers everything in one pass, so a caller that fails can explain why without listing the
// archive again. The index stays at the first match; later descriptions, for instance in a
// subfolder, do not move it.
DescriptionSearch FindDescription(const GdtfArchiveEntryReader& archive) {
    DescriptionSearch search;
    search.names = archive.FileNames();
    for (std::size_t i = 0; i < search.names.size(); ++i) {
        const std::string normalized = NormalizeArchiveEntryName(search.names[i]);
        if (search.samples.size() < 5) {
            search.samples.push_back(normalized);
        }
        if (Lower(normalized) == "description.xml") {
            search.rootMatch = true;
        }
        if (search.index < 0 && IsDescriptionXmlEntry(search.names[i])) {
            search.index = static_cast<std::ptrdiff_t>(i);
        }
    }
    return search;
}

// Passing the length means the text is parsed by its size and not up to a terminator. The document
// must outlive every element pointer taken from it.
bool ParseDescription(XMLDocument& doc, const std::string& text) {
    return doc.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

// The comparison with "Main" is case-sensitive, so for models "Base" and "main" the result is
// "Base", the first. Null when there is no Model child. Reading the file name and patching the
// offsets both go through here, which keeps them on the same model.
XMLElement* SelectModel(XMLElement* models) {
    XMLElement* first = models->FirstChildElement("Model");
    for (XMLElement* model = first; model; model = model->NextSiblingElement("Model")) {
        const char* name = model->Attribute("Name");
        if (name && std::string_view(name) == "Main") {
            return model;
        }
    }
    return first;
}

std::string PrintDocument(const XMLDocument& doc) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating null, so one is taken off; the test for zero keeps the
    // unsigned subtraction from wrapping round.
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

// The returned pointer leads into the set and holds only as long as that entry does.
const SymbolViewEntry* FindEntry(const SymbolViewEntrySet& entries, const std::string& name) {
    const auto found = entries.find(NormalizeArchiveEntryName(name));
    return found == entries.end() ? nullptr : &found->second;
}

// Sets the two offset attributes of the model to those of the named entry
// when the set holds it; otherwise the model is left as it is.
void SetModelSvgOffsetPair(XMLElement* model, const SymbolViewEntrySet& entries, const std::string& name,
                           const char* xName, const char* yName) {
    if (const SymbolViewEntry* entry = FindEntry(entries, name)) {
        model->SetAttribute(xName, entry->offsetX);
        model->SetAttribute(yName, entry->offsetY);
    }
}

}  // namespace

SymbolViewEntryNames MakeSymbolViewEntryNames(const std::string& f) {
    // The order must follow the members of SymbolViewEntryNames: top, side, front, bottom. The
    // fifth member is left at its default, false.
    return {"models/svg/" + f + ".svg", "models/svg_side/" + f + ".svg", "models/svg_front/" + f + ".svg",
            "models/svg/" + f + "_bottom.svg"};
}

SymbolViewEntryNames MakeBesideMakersSymbolViewEntryNames(const std::string& f) {
    const std::string folder = "corvalume/symbols/" + f;
    // The final true is besideMakers, which later makes PatchModelSvgOffsets hand the description
    // back without touching the model's offsets.
    return {folder + ".svg", folder + "_side.svg", folder + "_front.svg", folder + "_bottom.svg", true};
}

// A failed open still returns usable-looking names, so the error text is the only sign of it. The
// text is not cleared here: a caller that tests it must pass it in empty.
SymbolViewEntryNames ChooseSymbolViewEntryNames(const std::string& gdtfPath, const std::string& f, std::string& error) {
    const SymbolViewEntryNames own = MakeSymbolViewEntryNames(f);
    const SymbolViewEntryNames beside = MakeBesideMakersSymbolViewEntryNames(f);
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        error = kCannotOpen;
        return own;
    }
    const auto holdsAny = [&archive](const SymbolViewEntryNames& names) {
        return archive.HasFile(names.top) || archive.HasFile(names.side) || archive.HasFile(names.front) ||
               archive.HasFile(names.bottom);
    };
    // Tested first, so once views stand beside the maker's, later runs keep replacing those same
    // entries whatever the revision marks say by then.
    if (holdsAny(beside)) {
        return beside;
    }
    // With no symbol entries of either kind there is nothing of a maker's to overwrite, and the
    // description need not be read.
    if (!holdsAny(own)) {
        return own;
    }
    // Entries exist under the model's own names, so the description has to tell whose they are. If
    // it is missing, does not parse or has no fixture type, they count as the maker's and are left
    // alone.
    const std::string description = ReadZipEntryText(archive, FindGdtfDescriptionEntry(archive));
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const XMLElement* fixtureType =
        !description.empty() && ParseDescription(doc, description) ? FindSymbolFixtureType(doc) : nullptr;
    return fixtureType && IsWrittenByCorvalume(fixtureType) ? own : beside;
}

std::string NormalizeArchiveEntryName(std::string name) {
    // Backslashes go first so that ".\" is recognised as "./" by the loop below:
    // ".\models\svg\a.svg" becomes "./models/svg/a.svg" and then "models/svg/a.svg".
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.compare(0, 2, "./") == 0) {
        name.erase(0, 2);
    }
    // For a name of nothing but slashes the search gives npos, which min cuts to the length, so
    // the result is empty.
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    return name;
}

bool IsDescriptionXmlEntry(const std::string& name) {
    const std::string lower = Lower(NormalizeArchiveEntryName(name));
    // The slash in the tail keeps "mydescription.xml" from matching. "a/description.xml" has 17
    // characters and the tail 16, so the comparison starts at position 1. The bare name has no
    // slash once normalised and needs the separate test.
    constexpr std::string_view kTail = "/description.xml";
    return lower == "description.xml" ||
           (lower.size() > kTail.size() && lower.compare(lower.size() - kTail.size(), kTail.size(), kTail) == 0);
}

std::string DescribeMissingDescriptionXml(const std::string& archivePath, const std::vector<std::string>& samples,
                                          bool rootMatch) {
    std::string message = "Could not locate description.xml in GDTF archive: " + archivePath + ".";
    if (rootMatch) {
        message += " A case-insensitive match was found, but this loader requires the canonical name/path "
                   "(description.xml).";
    }
    if (!samples.empty()) {
        message += " Sample archive entries: ";
        for (std::size_t i = 0; i < samples.size(); ++i) {
            message += (i > 0 ? ", " : "") + samples[i];
        }
        message += ".";
    }
    return message;
}

std::string FindGdtfDescriptionEntry(const GdtfArchiveEntryReader& archive) {
    const DescriptionSearch search = FindDescription(archive);
    // Gives the stored spelling, which can go straight to ReadZipEntryText; that function takes
    // the empty result as "no entry" and returns an empty text.
    return search.index < 0 ? std::string() : search.names[search.index];
}

std::string ReadZipEntryText(GdtfArchiveEntryReader& archive, const std::string& storedName) {
    std::string text;
    if (!storedName.empty()) {
        archive.ReadFile(GdtfArchiveEntryReader::FileKey(storedName), text, kMaxSymbolGdtfDescriptionBytes);
    }
    return text;
}

bool IsPlainModelFileName(const std::string& name) {
    // The name is pasted into entry paths, so a separator or ".." could place an entry outside the
    // symbol folders. The test for ".." is a plain search, so "a..b" is refused as well.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
        return false;
    }
    // Bytes are compared as unsigned, so those of UTF-8 letters (0x80 and up) pass and do not look
    // like negative values below 0x20.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool IsCorvalumeEditor(const char* editor) {
    if (!editor) {
        return false;
    }
    const std::string_view value(editor);
    // Ten is the length of "Corvalume " with its blank: "Corvalume 2" matches, "Corvalumes" does
    // not. For a shorter value substr returns what there is.
    return value == "Corvalume" || value.substr(0, 10) == "Corvalume ";
}

bool HasCorvalumeRevision(const XMLElement* fixtureType) {
    const XMLElement* revisions = fixtureType ? fixtureType->FirstChildElement("Revisions") : nullptr;
    if (!revisions) {
        return false;
    }
    for (const XMLElement* revision = revisions->FirstChildElement("Revision"); revision;
         revision = revision->NextSiblingElement("Revision")) {
        if (IsCorvalumeEditor(revision->Attribute("ModifiedBy"))) {
            return true;
        }
    }
    return false;
}

// An audit that is present but not supported gives false without looking at the other marks.
// fixtureType must not be null, since its Editor attribute is read directly when the audit is
// absent.
bool IsWrittenByCorvalume(const XMLElement* fixtureType) {
    const GdtfMutationAuditCheck audit = CheckGdtfMutationAudit(fixtureType);
    return audit.status == GdtfMutationAuditStatus::Supported ||
           (audit.status == GdtfMutationAuditStatus::Absent &&
            (HasCorvalumeRevision(fixtureType) || IsCorvalumeEditor(fixtureType->Attribute("Editor"))));
}

std::string ReadGdtfModelFileName(const std::string& gdtfPath, std::string& error) {
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        error = kCannotOpen;
        return {};
    }
    const DescriptionSearch search = FindDescription(archive);
    const std::string text = search.index >= 0 ? ReadZipEntryText(archive, search.names[search.index]) : std::string();
    // No description entry, an empty one and one above the size cap all end here with the same
    // message.
    if (text.empty()) {
        error = DescribeMissingDescriptionXml(gdtfPath, search.samples, search.rootMatch);
        return {};
    }
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseDescription(doc, text)) {
        error = kCannotParse;
        return {};
    }
    const XMLElement* fixtureType = FindSymbolFixtureType(doc);
    if (!fixtureType) {
        error = "Could not find FixtureType node in description.xml.";
        return {};
    }
    const XMLElement* models = fixtureType->FirstChildElement("Models");
    if (!models) {
        error = kNoModels;
        return {};
    }
    // SelectModel takes a mutable element because PatchModelSvgOffsets changes its result; here
    // the model is only read, so the cast changes nothing.
    const XMLElement* model = SelectModel(const_cast<XMLElement*>(models));
    if (!model) {
        error = kNoModel;
        return {};
    }
    // An attribute that is present but empty counts as missing: File="" with Name="Head" gives
    // "Head".
    std::string f;
    const char* file = model->Attribute("File");
    const char* name = model->Attribute("Name");
    if (file && *file) {
        f = file;
    } else if (name && *name) {
        f = name;
    } else {
        f = "main";
    }
    // This check also covers the empty name, so an empty return value can stand for failure
    // without ambiguity.
    if (!IsPlainModelFileName(f)) {
        error = "Model name in description.xml is not a plain file name.";
        return {};
    }
    return f;
}

bool BuildSymbolViewEntry(const std::vector<TracedSymbolView>& views, SymbolViewSlot slot, const std::string& entryName,
                          SymbolViewEntry& entry, std::string& error) {
    const auto view =
        std::find_if(views.begin(), views.end(), [slot](const TracedSymbolView& v) { return v.view == slot; });
    // A view that was not traced is no error, so the message is left as it is; callers cannot rely
    // on a text with every false.
    if (view == views.end() || !view->hasBounds) {
        return false;
    }
    // Filled apart from the caller's entry, which therefore stays unchanged when the SVG writer
    // refuses the view.
    SymbolViewEntry built;
    built.entryName = NormalizeArchiveEntryName(entryName);
    // A view whose bounds begin at minX -120 and minY 30 gets the offsets 120 and -30.
    built.offsetX = -view->minX;
    built.offsetY = -view->minY;
    if (!BuildSymbolViewSvg(*view, built.svgText, error)) {
        return false;
    }
    entry = std::move(built);
    return true;
}

// One refused view does not stop the others, so the set can hold entries while error has a text.
// Success is to be judged by the set.
SymbolViewEntrySet BuildSymbolViewEntries(const std::vector<TracedSymbolView>& views, const SymbolViewEntryNames& names,
                                          std::string& error) {
    SymbolViewEntrySet entries;
    // The side names belong to the Left slot.
    const std::pair<SymbolViewSlot, const std::string*> order[] = {{SymbolViewSlot::Top, &names.top},
                                                                   {SymbolViewSlot::Left, &names.side},
                                                                   {SymbolViewSlot::Front, &names.front},
                                                                   {SymbolViewSlot::Bottom, &names.bottom}};
    for (const auto& [slot, name] : order) {
        SymbolViewEntry entry;
        if (BuildSymbolViewEntry(views, slot, *name, entry, error)) {
            // The index operator copies the name as key before the assignment moves the entry, so
            // the key and the stored entryName agree.
            entries[entry.entryName] = std::move(entry);
        }
    }
    return entries;
}

// Missing Models or Model fails even when the offsets are not to be changed. The output is
// assigned only on success.
bool PatchModelSvgOffsets(const std::string& description, const SymbolViewEntrySet& entries,
                          const SymbolViewEntryNames& names, std::string& out, std::string& error) {
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseDescription(doc, description)) {
        error = kCannotParse;
        return false;
    }
    XMLElement* fixtureType = EnsureGdtfFixtureTypeElement(doc);
    XMLElement* models = fixtureType ? fixtureType->FirstChildElement("Models") : nullptr;
    if (!models) {
        error = kNoModels;
        return false;
    }
    XMLElement* model = SelectModel(models);
    if (!model) {
        error = kNoModel;
        return false;
    }
    // Returns the text as it came, not a reprint, so this step leaves the description byte for
    // byte the same.
    if (names.besideMakers) {
        out = description;
        return true;
    }
    // The bottom view has no offsets written here; a view missing from the set keeps the values
    // the model already has.
    SetModelSvgOffsetPair(model, entries, names.top, "SVGOffsetX", "SVGOffsetY");
    SetModelSvgOffsetPair(model, entries, names.side, "SVGSideOffsetX", "SVGSideOffsetY");
    SetModelSvgOffsetPair(model, entries, names.front, "SVGFrontOffsetX", "SVGFrontOffsetY");
    out = PrintDocument(doc);
    return true;
}

// The words follow the fixed order of the array, not the map's sorting by name: entries for front
// and top give "(top, front)".
std::string BuildSymbolViewRevisionText(const SymbolViewEntrySet& entries, const SymbolViewEntryNames& names) {
    std::string words;
    const std::pair<const std::string*, const char*> order[] = {
        {&names.top, "top"}, {&names.side, "side"}, {&names.front, "front"}, {&names.bottom, "bottom"}};
    for (const auto& [name, word] : order) {
        if (FindEntry(entries, *name)) {
            words += (words.empty() ? "" : ", ") + std::string(word);
        }
    }
    return "Applied fixture SVG symbol views (" + words + ")";
}

// Parses the text again, since PatchModelSvgOffsets passes on text and not a document. The
// caller's description is replaced only at the end, so a parse failure leaves it as it was.
bool StampSymbolViewRevision(std::string& description, const SymbolViewEntrySet& entries,
                             const SymbolViewEntryNames& names, std::string& error) {
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseDescription(doc, description)) {
        error = kCannotParse;
        return false;
    }
    XMLElement* fixtureType = EnsureGdtfFixtureTypeElement(doc);
    WriteGdtfMutationAudit(fixtureType, doc);
    AppendGdtfRevision(fixtureType, doc, BuildSymbolViewRevisionText(entries, names), MakeModifiedByLabel(), 0,
                       FormatUtcTimestamp());
    description = PrintDocument(doc);
    return true;
}

// Opens the file afresh, so it sees what is on disk. Only names are compared, not contents, and an
// empty set passes whenever the archive opens.
bool VerifySymbolEntriesInArchive(const std::string& gdtfPath, const SymbolViewEntrySet& entries) {
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        return false;
    }
    std::set<std::string> present;
    for (const std::string& name : archive.FileNames()) {
        present.insert(NormalizeArchiveEntryName(name));
    }
    return std::all_of(entries.begin(), entries.end(),
                       [&](const auto& entry) { return present.count(entry.first) != 0; });
}

bool WriteSymbolViewsIntoGdtf(const std::string& gdtfPath, const SymbolViewEntrySet& entries,
                              const SymbolViewEntryNames& names, std::string& error, std::string* writtenDescription) {
    // The whole future archive in memory, in writing order: stored name and data.
    std::vector<std::pair<std::string, std::string>> files;
    {
        // The block ends the reader's life before the file is replaced; on Windows a file still
        // held open can refuse to be renamed over.
        GdtfArchiveEntryReader archive(gdtfPath);
        if (!archive.IsOpen()) {
            error = kCannotOpen;
            return false;
        }
        const DescriptionSearch search = FindDescription(archive);
        if (search.index < 0) {
            error = DescribeMissingDescriptionXml(gdtfPath, search.samples, search.rootMatch);
            return false;
        }
        // Entries the directory does not list would silently vanish from the rewritten archive, so
        // an incomplete list ends the work here.
        if (!archive.DirectoryComplete()) {
            error = "The GDTF file's entry list is damaged; it was left unchanged.";
            return false;
        }
        // Every file entry is read whole before anything is written; a name
        // stored twice is kept once, at its first place.
        std::set<std::string> seen;
        unsigned long long total = 0;
        for (std::size_t i = 0; i < search.names.size(); ++i) {
            const std::string& name = search.names[i];
            const std::string key = GdtfArchiveEntryReader::FileKey(name);
            if (!seen.insert(key).second) {
                continue;
            }
            // The index counts positions in search.names, the same list this loop walks; it must
            // not be used on files, which lacks the skipped duplicates.
            const bool isDescription = static_cast<std::ptrdiff_t>(i) == search.index;
            const unsigned long long cap = isDescription ? kMaxSymbolGdtfDescriptionBytes : kMaxGdtfRewriteEntryBytes;
            std::string data;
            bool whole = false;
            if (!archive.ReadFile(key, data, cap, &whole)) {
                error = "Entry \"" + name + "\" of the GDTF file is too large to be rewritten.";
                return false;
            }
            // A read can succeed and still give only part of the entry. Writing that part back
            // would make the damage permanent, hence the separate flag.
            if (!whole) {
                const std::string damage = archive.LastReadDamage();
                error = "Could not read entry \"" + name + "\" of the GDTF file whole" +
                        (damage.empty() ? std::string() : " (" + damage + ")") + "; the file was left unchanged.";
                return false;
            }
            // Added up before the data is moved away. Exactly 1 GiB still passes; since the test
            // follows the read, memory can exceed the limit by up to one entry.
            total += data.size();
            if (total > kMaxGdtfRewriteTotalBytes) {
                error = "The GDTF file holds more than 1 GiB of entry data; it was left unchanged.";
                return false;
            }
            if (isDescription && data.empty()) {
                error = DescribeMissingDescriptionXml(gdtfPath, search.samples, true);
                return false;
            }
            files.emplace_back(name, std::move(data));
        }
        std::string patched;
        // Searched again because skipped duplicates shift positions: with names A, A, description
        // the index is 2, but the description is at 1 in files.
        std::size_t descriptionAt = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (IsDescriptionXmlEntry(files[i].first)) {
                descriptionAt = i;
                break;
            }
        }
        // Patching comes first, as stamping works on its output. If either fails, the function
        // returns with only memory changed.
        if (!PatchModelSvgOffsets(files[descriptionAt].second, entries, names, patched, error) ||
            !StampSymbolViewRevision(patched, entries, names, error)) {
            return false;
        }
        files[descriptionAt].second = std::move(patched);
    }
    for (const auto& [entryName, entry] : entries) {
        const std::string& name = entryName;
        // Stored names are normalised for the comparison, so "models\svg\a.svg" is replaced by the
        // view "models/svg/a.svg" and does not end up beside it. The entry keeps its stored
        // spelling and place.
        const auto same = std::find_if(files.begin(), files.end(), [&name](const auto& file) {
            return NormalizeArchiveEntryName(file.first) == name;
        });
        if (same != files.end()) {
            same->second = entry.svgText;
        } else {
            files.emplace_back(entryName, entry.svgText);
        }
    }
    AtomicWriteStatus status = AtomicWriteStatus::Ok;
    // The callback stops at the first entry that cannot be added and reports false, so an
    // incomplete archive is not taken as written.
    const bool written = WriteZipFileAtomically(
        PathFromUtf8(gdtfPath),
        [&files](wxZipOutputStream& zip) {
            for (const auto& [name, data] : files) {
                if (!AddZipEntryFromBytes(zip, data, name)) {
                    return false;
                }
            }
            return true;
        },
        &status);
    // Tested before the general failure to give the more exact message; other failures share the
    // one below.
    if (status == AtomicWriteStatus::OpenFailed) {
        error = "Could not open temporary GDTF file for writing.";
        return false;
    }
    if (!written) {
        error = "Could not replace the original GDTF file.";
        return false;
    }
    // By now the file has been replaced, so false from here does not mean the old archive is still
    // there.
    if (!VerifySymbolEntriesInArchive(gdtfPath, entries)) {
        error = "GDTF was saved but generated SVG views were not found in archive.";
        return false;
    }
    if (writtenDescription) {
        // Moving the text out is fine only because files is not used again; keep this after the
        // write.
        for (auto& [name, data] : files) {
            if (IsDescriptionXmlEntry(name)) {
                *writtenDescription = std::move(data);
                break;
            }
        }
    }
    return true;
}
