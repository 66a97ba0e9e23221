#include "core/symbols/symbol_inspection.h"

#include <string_view>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace {

using tinyxml2::XMLElement;

// The name the archive's symbol files carry: the model's File, else its
// Name, else "main"; empty without a model or for a name that is no plain
// file name.
std::string ModelFileName(const XMLElement* fixtureType) {
    const XMLElement* model = ChooseSymbolModel(fixtureType);
    if (!model) {
        return {};
    }
    const char* file = model->Attribute("File");
    const char* name = model->Attribute("Name");
    const std::string f = file && *file ? file : name && *name ? name : "main";
    return IsPlainModelFileName(f) ? f : std::string();
}

}  // namespace

bool InspectGdtfSymbolViews(const std::string& gdtfPath, FixtureSymbolInspection& inspection, std::string& error) {
    inspection.gdtfFound = true;
    inspection.writtenByCorvalume = false;
    inspection.hasCorvalumeViews = false;
    inspection.needsUpdate = false;
    inspection.makersOwn = false;
    inspection.makersPartViews = false;
    inspection.auditWarning.clear();
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        error = "Could not open fixture GDTF file for inspection.";
        return false;
    }
    const std::string description = ReadZipEntryText(archive, FindGdtfDescriptionEntry(archive));
    if (description.empty()) {
        return true;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(description.data(), description.size()) != tinyxml2::XML_SUCCESS) {
        return true;
    }
    const XMLElement* fixtureType = FindSymbolFixtureType(doc);
    if (!fixtureType) {
        return true;
    }
    const GdtfMutationAuditCheck audit = CheckGdtfMutationAudit(fixtureType);
    inspection.auditWarning = audit.warning;
    inspection.writtenByCorvalume = IsWrittenByCorvalume(fixtureType);
    const std::string f = ModelFileName(fixtureType);
    if (f.empty()) {
        error.clear();
        return true;
    }
    const auto holds = [&archive](const SymbolViewEntryNames& names, bool all) {
        const bool top = archive.HasFile(names.top);
        const bool side = archive.HasFile(names.side);
        const bool front = archive.HasFile(names.front);
        return all ? top && side && front : top || side || front || archive.HasFile(names.bottom);
    };
    const SymbolViewEntryNames own = MakeSymbolViewEntryNames(f);
    const SymbolViewEntryNames beside = MakeBesideMakersSymbolViewEntryNames(f);
    inspection.hasCorvalumeViews = inspection.writtenByCorvalume && (holds(own, true) || holds(beside, true));
    // Symbols in a file that carries no mark of this application are its
    // maker's, kept when they give the fixture a symbol this program draws;
    // views of single parts, or outlines it does not read, get views of
    // this application beside them. An audit element of ours that cannot be
    // read is no mark of a maker, and its views are written again.
    bool makersOwn = false;
    if (audit.status == GdtfMutationAuditStatus::Absent && !inspection.writtenByCorvalume && holds(own, false)) {
        SvgSymbol symbol;
        makersOwn = LoadCorvalumeSvgSymbolFromGdtf(gdtfPath, SymbolViewKind::Top, symbol);
        inspection.makersPartViews = !makersOwn;
    }
    inspection.makersOwn = makersOwn;
    inspection.needsUpdate = !inspection.hasCorvalumeViews && !makersOwn;
    return true;
}
