/*
 * Picks the drawing for one view of a fixture out of its GDTF archive. The description is parsed
 * first, because the chosen model supplies both the base names that entry paths are built from and
 * the offsets that place the drawing. From these an ordered list of candidate entries is made, and
 * the first one that can be read and parsed becomes the symbol. A candidate that fails is passed
 * over without an error, so a message about missing symbols appears only after the whole list has
 * been tried.
 */
#include "core/symbols/corvalume_svg_symbol.h"

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include <tinyxml2.h>
#include <wx/log.h>

#include "core/base/zip_archive.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/base/text_utils.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace {

using tinyxml2::XMLElement;

// One entry to try, with the view it would supply and the model attributes holding its offsets.
// The attribute pointers are string literals or null, so candidates can be copied freely; null
// means an offset of zero.
struct SymbolCandidate {
    SymbolViewKind view;
    std::string entry;
    const char* offsetXAttribute;
    const char* offsetYAttribute;
};

// Created on first use, which C++ makes thread-safe. Being recursive, it lets a thread that
// already holds it lock it again.
std::recursive_mutex& SymbolLoaderMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool Fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
    return false;
}

// Only the text is lowered, so the prefix must be given in lower case. A null text, as from a
// missing attribute, does not match.
bool StartsWithIgnoreCase(const char* text, std::string_view prefix) {
    if (!text) {
        return false;
    }
    const std::string_view value(text);
    return value.size() >= prefix.size() && ToLower(std::string(value.substr(0, prefix.size()))) == prefix;
}

// Whether the description was last written by this application, which
// decides only the text of a failure.
bool IsOwnFixtureType(const XMLElement* fixtureType, const std::string& path) {
    constexpr std::string_view kProduct = "corvalume";
    bool ownRevision = false;
    if (const XMLElement* revisions = fixtureType->FirstChildElement("Revisions")) {
        for (const XMLElement* revision = revisions->FirstChildElement("Revision"); revision && !ownRevision;
             revision = revision->NextSiblingElement("Revision")) {
            ownRevision = StartsWithIgnoreCase(revision->Attribute("ModifiedBy"), kProduct);
        }
    }
    const bool ownEditor = StartsWithIgnoreCase(fixtureType->Attribute("Editor"), kProduct);
    // The audit outranks the other marks: Supported is enough alone, Fallback refuses even with a
    // matching editor or revision, and only Absent lets those two decide. Its warning is logged
    // whichever status it comes with.
    const GdtfMutationAuditCheck audit = CheckGdtfMutationAudit(fixtureType);
    if (!audit.warning.empty()) {
        wxLogWarning("GDTF symbol compatibility warning for '%s': %s", wxString::FromUTF8(path.c_str()),
                     wxString::FromUTF8(audit.warning.c_str()));
    }
    switch (audit.status) {
    case GdtfMutationAuditStatus::Supported:
        return true;
    case GdtfMutationAuditStatus::Absent:
        return ownRevision || ownEditor;
    case GdtfMutationAuditStatus::Fallback:
        break;
    }
    return false;
}

// Yields one or two names to build entry paths from, the full one first. The model's File wins
// over its Name, and "main" serves when there is no model or both are empty.
std::vector<std::string> BaseNames(const XMLElement* model) {
    std::string base = "main";
    if (model) {
        const char* file = model->Attribute("File");
        const char* name = model->Attribute("Name");
        if (file && *file) {
            base = file;
        } else if (name && *name) {
            base = name;
        }
    }
    std::vector<std::string> bases{base};
    // Covers a name written with an extension: "head.glb" gives "head.glb" and then "head", while
    // plain "head" is not listed twice.
    const std::string stem = std::filesystem::path(base).stem().string();
    if (!stem.empty() && stem != base) {
        bases.push_back(stem);
    }
    return bases;
}

// This application's views kept beside a maker's symbol entries come
// first; their placement is their own, so no offsets are read for them.
void AppendBesideMakersCandidates(SymbolViewKind view, const std::vector<std::string>& bases,
                                  std::vector<SymbolCandidate>& list) {
    for (const std::string& b : bases) {
        const SymbolViewEntryNames names = MakeBesideMakersSymbolViewEntryNames(b);
        switch (view) {
        case SymbolViewKind::Bottom:
            list.push_back({view, names.bottom, nullptr, nullptr});
            break;
        case SymbolViewKind::Front:
            list.push_back({view, names.front, nullptr, nullptr});
            break;
        case SymbolViewKind::Side:
        case SymbolViewKind::SideSecond:
            list.push_back({view, names.side, nullptr, nullptr});
            break;
        default:
            break;
        }
    }
    // Also the fallback for the other views. As this block precedes the maker's entries, a top
    // view kept here is chosen over a maker's front or side view.
    for (const std::string& b : bases) {
        list.push_back({SymbolViewKind::Top, MakeBesideMakersSymbolViewEntryNames(b).top, nullptr, nullptr});
    }
}

// Symbol entries that draw single parts of the fixture: no model is named
// "Main" and two or more models carry a top view of their own, so the
// chosen model's view shows one part (a moving head's base) and not the
// fixture.
bool HoldsPartViews(const XMLElement* fixtureType, const GdtfArchiveEntryReader& archive) {
    const XMLElement* models = fixtureType->FirstChildElement("Models");
    if (!models) {
        return false;
    }
    int withView = 0;
    for (const XMLElement* model = models->FirstChildElement("Model"); model;
         model = model->NextSiblingElement("Model")) {
        const char* name = model->Attribute("Name");
        // Case counts here as it does in ChooseSymbolModel. The two tests must stay alike, because
        // a "Main" model is taken to stand for the whole fixture. It settles the matter even after
        // two models with views have been counted.
        if (name && std::string_view(name) == "Main") {
            return false;
        }
        const char* file = model->Attribute("File");
        if (file && *file && archive.HasFile("models/svg/" + std::string(file) + ".svg")) {
            ++withView;
        }
    }
    // With no "Main", a base and a yoke that each have a file under models/svg give 2 and count as
    // parts; a single such model gives 1, and its view is accepted as the fixture's.
    return withView >= 2;
}

// The order is the priority. For Front with the base "head", the kept front and top views come
// first, then models/svg_front/head.svg, and last models/svg/head.svg. With part views the list
// ends after the kept ones.
std::vector<SymbolCandidate> Candidates(SymbolViewKind view, const std::vector<std::string>& bases,
                                        bool makersArePartViews) {
    std::vector<SymbolCandidate> list;
    AppendBesideMakersCandidates(view, bases, list);
    if (makersArePartViews) {
        return list;
    }
    for (const std::string& b : bases) {
        switch (view) {
        case SymbolViewKind::Bottom:
            list.push_back({view, "models/svg/" + b + "_bottom.svg", "SVGOffsetX", "SVGOffsetY"});
            list.push_back({view, "models/svg_bottom/" + b + ".svg", "SVGOffsetX", "SVGOffsetY"});
            break;
        case SymbolViewKind::Front:
            list.push_back({view, "models/svg_front/" + b + ".svg", "SVGFrontOffsetX", "SVGFrontOffsetY"});
            break;
        case SymbolViewKind::Side:
        // Both side views read the same entry; the candidate keeps the kind that was asked for.
        case SymbolViewKind::SideSecond:
            list.push_back({view, "models/svg_side/" + b + ".svg", "SVGSideOffsetX", "SVGSideOffsetY"});
            break;
        default:
            break;
        }
    }
    for (const std::string& b : bases) {
        // Marked as Top even when another view was requested, so the caller can tell from the
        // symbol's view that it got the fallback. For Top itself this is the only entry tried per
        // base name.
        list.push_back({SymbolViewKind::Top, "models/svg/" + b + ".svg", "SVGOffsetX", "SVGOffsetY"});
    }
    return list;
}

double ReadOffset(const XMLElement* model, const char* attribute) {
    float value = 0.0f;
    if (const char* text = model && attribute ? model->Attribute(attribute) : nullptr) {
        TryParseFloat(text, value);
    }
    return value;
}

}  // namespace

using tinyxml2::XMLElement;

const XMLElement* FindSymbolFixtureType(const tinyxml2::XMLDocument& doc) {
    if (const XMLElement* gdtf = doc.FirstChildElement("GDTF")) {
        if (const XMLElement* fixtureType = gdtf->FirstChildElement("FixtureType")) {
            return fixtureType;
        }
    }
    return doc.FirstChildElement("FixtureType");
}

const XMLElement* ChooseSymbolModel(const XMLElement* fixtureType) {
    if (!fixtureType) {
        return nullptr;
    }
    const XMLElement* models = fixtureType->FirstChildElement("Models");
    if (!models) {
        return nullptr;
    }
    for (const XMLElement* model = models->FirstChildElement("Model"); model;
         model = model->NextSiblingElement("Model")) {
        if (const char* name = model->Attribute("Name"); name && std::string_view(name) == "Main") {
            return model;
        }
    }
    return models->FirstChildElement("Model");
}

bool LoadCorvalumeSvgSymbolFromGdtf(const std::string& gdtfPath, SymbolViewKind view, SvgSymbol& symbol,
                                    std::string* error) {
    // Held until the function returns, so opening, parsing and logging are all serialised.
    std::lock_guard<std::recursive_mutex> lock(SymbolLoaderMutex());
    if (gdtfPath.empty()) {
        return Fail(error, "GDTF path is empty.");
    }
    // Checked before opening, so that a file of another kind gets a clearer message than a failed
    // open.
    if (!zip_utils::HasZipSignature(std::filesystem::path(gdtfPath))) {
        return Fail(error, "The selected file is not a valid ZIP/GDTF archive: " + gdtfPath);
    }
    // Only the description and the candidate entries are decompressed.
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        return Fail(error, "Could not open GDTF archive: " + gdtfPath);
    }
    if (archive.EntryCount() == 0) {
        return Fail(error, "The GDTF archive does not contain readable ZIP entries: " + gdtfPath);
    }
    std::string description;
    // An entry above the size limit ends here too, with the same message as a missing one.
    if (!archive.ReadFile("description.xml", description, kMaxGdtfSymbolEntryBytes)) {
        return Fail(error, "description.xml was not found in GDTF archive: " + gdtfPath);
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(description.data(), description.size()) != tinyxml2::XML_SUCCESS) {
        return Fail(error, "description.xml could not be parsed for GDTF archive: " + gdtfPath);
    }
    const XMLElement* fixtureType = FindSymbolFixtureType(doc);
    if (!fixtureType) {
        return Fail(error, "FixtureType section is missing in GDTF archive: " + gdtfPath);
    }
    // Worked out before any candidate is tried, so audit warnings are logged even when a symbol is
    // then found. The result only selects the final message and does not keep a symbol from
    // loading.
    const bool compatible = IsOwnFixtureType(fixtureType, gdtfPath);
    const XMLElement* model = ChooseSymbolModel(fixtureType);

    std::string bytes;
    for (const SymbolCandidate& candidate : Candidates(view, BaseNames(model), HoldsPartViews(fixtureType, archive))) {
        if (!archive.HasFile(candidate.entry) || !archive.ReadFile(candidate.entry, bytes, kMaxGdtfSymbolEntryBytes)) {
            continue;
        }
        // A fresh symbol for each candidate keeps a half-parsed drawing from leaking into the next
        // one or into the caller's symbol.
        SvgSymbol read;
        read.path = candidate.entry;
        // The candidate's view, not the requested one: a Front request answered by the top entry
        // yields Top, with the top view's offsets.
        read.view = candidate.view;
        read.offsetX = ReadOffset(model, candidate.offsetXAttribute);
        read.offsetY = ReadOffset(model, candidate.offsetYAttribute);
        if (ParseSvgSymbolDocument(bytes.data(), bytes.size(), read)) {
            symbol = std::move(read);
            if (error) {
                error->clear();
            }
            return true;
        }
    }
    if (compatible) {
        return Fail(error, "No valid SVG symbol was found in GDTF archive: " + gdtfPath);
    }
    return Fail(error, "No compatible SVG symbol was found in GDTF archive (Editor is not Corvalume): " + gdtfPath);
}
