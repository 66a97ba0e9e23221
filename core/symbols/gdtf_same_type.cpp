/*
 * Compares two GDTF files in stages, from cheapest to most thorough: raw bytes first, then archive
 * entries, then the description as an XML tree. OpenArchive loads each side into an Archive and
 * notes its fixture type, its symbol model and whether it carries a mark. A mark on either side
 * switches on the leaving out for both, through the set of left-out entry keys and the OwnMarks
 * handed down the recursion. Those marks and the compared names, values and nodes point into the
 * parsed documents, so both Archive objects must outlive the comparison.
 */
#include "core/symbols/gdtf_same_type.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

constexpr const char* kAuditElement = "CorvalumeMutationAudit";
// Skipped only on the one element chosen as the symbol model, and only while marks are active; the
// same attributes on another model still count as a difference.
constexpr std::array<std::string_view, 6> kOffsetAttributes = {"SVGOffsetX",     "SVGOffsetY",      "SVGSideOffsetX",
                                                               "SVGSideOffsetY", "SVGFrontOffsetX", "SVGFrontOffsetY"};

// Same file, or equal byte for byte.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The overloads taking an error code do not throw. A failed equivalent gives false and falls
    // through to file_size, which reports an unreadable path itself.
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) {
        return true;
    }
    const auto sizeA = std::filesystem::file_size(a, ec);
    if (ec) {
        return false;
    }
    const auto sizeB = std::filesystem::file_size(b, ec);
    if (ec || sizeA != sizeB) {
        return false;
    }
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB) {
        return false;
    }
    std::vector<char> bufferA(64 * 1024);
    std::vector<char> bufferB(bufferA.size());
    // The last, short read sets the fail state but still leaves its bytes in the buffer, so the
    // comparison must come after the read and before the loop test. A file of 102400 bytes is
    // compared as 65536 and then 36864 bytes; two empty files compare zero bytes and are equal.
    while (inA && inB) {
        inA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        inB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        if (inA.gcount() != inB.gcount() ||
            !std::equal(bufferA.begin(), bufferA.begin() + inA.gcount(), bufferB.begin())) {
            return false;
        }
    }
    // The loop also ends on a read error, so equality is reported only when both streams really
    // reached their end.
    return inA.eof() && inB.eof();
}

// One archive opened for the comparison.
struct Archive {
    std::unique_ptr<GdtfArchiveEntryReader> reader;
    std::set<std::string> keys;  // every file entry, as ReadFile finds it
    std::string descriptionKey;
    // Owns the nodes that fixtureType and symbolModel point to. It cannot be copied, so neither
    // can an Archive.
    tinyxml2::XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
    const XMLElement* fixtureType = nullptr;
    const XMLElement* symbolModel = nullptr;
    bool marked = false;    // carries a mark of this application
    // Stays empty without a symbol model or when the name is not a plain file name; no symbol
    // entries are then left out on this archive's account.
    std::string modelFile;  // the name of the model's symbol entries
};

// False means the archive or its description could not be read whole. A description without a
// fixture type is still accepted: it is simply unmarked and gets compared in full.
bool OpenArchive(const std::string& path, Archive& archive) {
    archive.reader = std::make_unique<GdtfArchiveEntryReader>(path);
    GdtfArchiveEntryReader& reader = *archive.reader;
    // An entry absent from the directory listing would never enter keys and so never be compared,
    // which is why an incomplete directory is refused.
    if (!reader.IsOpen() || !reader.DirectoryComplete()) {
        return false;
    }
    for (const std::string& stored : reader.FileNames()) {
        archive.keys.insert(GdtfArchiveEntryReader::FileKey(stored));
    }
    const std::string description = FindGdtfDescriptionEntry(reader);
    if (description.empty()) {
        return false;
    }
    archive.descriptionKey = GdtfArchiveEntryReader::FileKey(description);
    std::string text;
    bool whole = false;
    if (!reader.ReadFile(archive.descriptionKey, text, kMaxSymbolGdtfDescriptionBytes, &whole) || !whole ||
        archive.doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    archive.fixtureType = FindSymbolFixtureType(archive.doc);
    if (archive.fixtureType) {
        // Any audit status other than Absent counts as a mark, whatever else the check says about
        // it.
        archive.marked = CheckGdtfMutationAudit(archive.fixtureType).status != GdtfMutationAuditStatus::Absent ||
                         HasCorvalumeRevision(archive.fixtureType) ||
                         IsCorvalumeEditor(archive.fixtureType->Attribute("Editor"));
        // Chosen for unmarked archives too, because a mark on the other side makes this side's
        // offsets drop out as well.
        archive.symbolModel = ChooseSymbolModel(archive.fixtureType);
    }
    if (archive.symbolModel) {
        const char* file = archive.symbolModel->Attribute("File");
        const char* name = archive.symbolModel->Attribute("Name");
        // Picks the first non-empty of File, Name and the fixed "main": an empty File with Name
        // "Spot" gives "Spot".
        const std::string model = file && *file ? file : name && *name ? name : "main";
        if (IsPlainModelFileName(model)) {
            archive.modelFile = model;
        }
    }
    return true;
}

// What the description comparison leaves out of one side.
struct OwnMarks {
    bool active = false;
    const XMLElement* fixtureType = nullptr;
    const XMLElement* symbolModel = nullptr;
};

bool IsBlankText(const char* text) {
    for (const char* c = text; c && *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') {
            return false;
        }
    }
    return true;
}

// The view refers to the characters passed in and is valid only as long as they are; null gives an
// empty view.
std::string_view Trimmed(const char* text) {
    std::string_view view(text ? text : "");
    while (!view.empty() &&
           (view.front() == ' ' || view.front() == '\t' || view.front() == '\r' || view.front() == '\n'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t' || view.back() == '\r' || view.back() == '\n'))
        view.remove_suffix(1);
    return view;
}

// The position matters as much as the editor: only a Revision inside a Revisions directly below
// the fixture type qualifies.
bool IsOwnRevision(const XMLElement* element, const XMLElement* parent, const OwnMarks& marks) {
    return std::string_view(element->Name()) == "Revision" && parent->Parent() == marks.fixtureType &&
           std::string_view(parent->Name()) == "Revisions" && IsCorvalumeEditor(element->Attribute("ModifiedBy"));
}

// Declared ahead because IsOwnElement and ComparedChildren call each other. The recursion ends
// because each round goes one level down the tree.
std::vector<const XMLNode*> ComparedChildren(const XMLElement* element, const OwnMarks& marks);

// An element this application added, or a Revisions element holding nothing
// but its Revisions.
bool IsOwnElement(const XMLElement* element, const XMLElement* parent, const OwnMarks& marks) {
    if (!marks.active) {
        return false;
    }
    if (parent == marks.fixtureType) {
        const std::string_view name = element->Name();
        if (name == kAuditElement) {
            return true;
        }
        // A Revisions element that was empty from the start is left out too, so it equals having
        // none. One with an attribute stays in the comparison even when no children remain.
        if (name == "Revisions" && !element->FirstAttribute() && ComparedChildren(element, marks).empty()) {
            return true;
        }
    }
    return IsOwnRevision(element, parent, marks);
}

// The child elements and non-blank texts the comparison looks at, in order.
std::vector<const XMLNode*> ComparedChildren(const XMLElement* element, const OwnMarks& marks) {
    std::vector<const XMLNode*> children;
    // Comments and other nodes that are neither element nor text match no branch and so drop out.
    for (const XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const XMLElement* childElement = child->ToElement()) {
            if (!IsOwnElement(childElement, element, marks)) {
                children.push_back(child);
            }
        } else if (const tinyxml2::XMLText* text = child->ToText(); text && !IsBlankText(text->Value())) {
            children.push_back(child);
        }
    }
    return children;
}

std::map<std::string_view, std::string_view> ComparedAttributes(const XMLElement* element, const OwnMarks& marks) {
    // Keyed by name so that the order of attributes in the file does not matter.
    std::map<std::string_view, std::string_view> attributes;
    const bool model = marks.active && element == marks.symbolModel;
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        const std::string_view name = attribute->Name();
        if (model && std::find(kOffsetAttributes.begin(), kOffsetAttributes.end(), name) != kOffsetAttributes.end()) {
            continue;
        }
        attributes[name] = attribute->Value();
    }
    return attributes;
}

// Walks both trees in step, each filtered by its own marks. Children are paired by position after
// filtering, so the order of elements counts.
bool SameElement(const XMLElement* a, const OwnMarks& marksA, const XMLElement* b, const OwnMarks& marksB) {
    if (std::string_view(a->Name()) != b->Name() || ComparedAttributes(a, marksA) != ComparedAttributes(b, marksB)) {
        return false;
    }
    const std::vector<const XMLNode*> childrenA = ComparedChildren(a, marksA);
    const std::vector<const XMLNode*> childrenB = ComparedChildren(b, marksB);
    if (childrenA.size() != childrenB.size()) {
        return false;
    }
    for (size_t i = 0; i < childrenA.size(); ++i) {
        const XMLElement* elementA = childrenA[i]->ToElement();
        const XMLElement* elementB = childrenB[i]->ToElement();
        // True when one child is an element and its partner a text; past this test both are of the
        // same kind.
        if (!elementA != !elementB) {
            return false;
        }
        // Texts are compared without their outer white space, so " x " equals "x", while white
        // space inside a text still counts.
        if (elementA ? !SameElement(elementA, marksA, elementB, marksB)
                     : Trimmed(childrenA[i]->Value()) != Trimmed(childrenB[i]->Value())) {
            return false;
        }
    }
    return true;
}

bool SameDescription(const Archive& a, const Archive& b, bool leaveOutOwnMarks) {
    const XMLElement* rootA = a.doc.RootElement();
    const XMLElement* rootB = b.doc.RootElement();
    if (!rootA || !rootB) {
        return false;
    }
    const OwnMarks marksA{leaveOutOwnMarks, a.fixtureType, a.symbolModel};
    const OwnMarks marksB{leaveOutOwnMarks, b.fixtureType, b.symbolModel};
    return SameElement(rootA, marksA, rootB, marksB);
}

// The description entry is skipped here because SameDescription compares it as XML. The left-out
// keys apply to both archives, so an entry found in only one of them does no harm if it is listed.
bool SameEntries(Archive& a, Archive& b, const std::set<std::string>& leftOut) {
    auto compared = [&leftOut](const Archive& archive) {
        std::set<std::string> keys;
        for (const std::string& key : archive.keys) {
            if (key != archive.descriptionKey && !leftOut.count(key)) {
                keys.insert(key);
            }
        }
        return keys;
    };
    const std::set<std::string> keys = compared(a);
    // Comparing the key sets first settles a missing or extra entry without unpacking anything.
    if (keys != compared(b)) {
        return false;
    }
    for (const std::string& key : keys) {
        std::string dataA;
        std::string dataB;
        bool wholeA = false;
        bool wholeB = false;
        // An entry that cannot be read whole within the limit makes the files count as different,
        // since its remainder would go uncompared.
        if (!a.reader->ReadFile(key, dataA, kMaxGdtfRewriteEntryBytes, &wholeA) || !wholeA ||
            !b.reader->ReadFile(key, dataB, kMaxGdtfRewriteEntryBytes, &wholeB) || !wholeB || dataA != dataB) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SameGdtfApartFromSymbolViews(const std::string& pathA, const std::string& pathB) {
    if (pathA.empty() || pathB.empty()) {
        return false;
    }
    // Identical files are accepted before any parsing, even when they could not be opened as
    // archives.
    if (SameBytes(PathFromUtf8(pathA), PathFromUtf8(pathB))) {
        return true;
    }
    Archive a;
    Archive b;
    if (!OpenArchive(pathA, a) || !OpenArchive(pathB, b)) {
        return false;
    }
    // One marked side is enough: the unmarked original may carry symbol offsets of its own that
    // the marked copy has replaced.
    const bool leaveOutOwnMarks = a.marked || b.marked;
    std::set<std::string> leftOut;
    // Both archives add to one shared set, so a name derived from the marked file is also ignored
    // in the unmarked one. An unmarked archive adds no names.
    for (const Archive* archive : {&a, &b}) {
        if (archive->marked && !archive->modelFile.empty()) {
            // Views kept beside the maker's entries leave those entries
            // the maker's: they are compared like any other.
            const SymbolViewEntryNames beside = MakeBesideMakersSymbolViewEntryNames(archive->modelFile);
            bool holdsBeside = false;
            for (const std::string* name : {&beside.top, &beside.side, &beside.front, &beside.bottom}) {
                const std::string key = GdtfArchiveEntryReader::FileKey(*name);
                // A single view entry of the four is enough to treat the ordinary symbol names as
                // the maker's.
                holdsBeside = holdsBeside || archive->keys.count(key) != 0;
                leftOut.insert(key);
            }
            if (!holdsBeside) {
                const SymbolViewEntryNames names = MakeSymbolViewEntryNames(archive->modelFile);
                for (const std::string* name : {&names.top, &names.side, &names.front, &names.bottom}) {
                    leftOut.insert(GdtfArchiveEntryReader::FileKey(*name));
                }
            }
        }
    }
    return SameEntries(a, b, leftOut) && SameDescription(a, b, leaveOutOwnMarks);
}
