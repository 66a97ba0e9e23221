#include "core/symbols/symbol_inspection.h"

#include <string_view>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/symbols/corvalume_svg_symbol.h"

namespace {

using tinyxml2::XMLElement;

// "Corvalume", or "Corvalume " followed by anything (case-sensitive).
bool IsOwnMark(const char* text) {
    if (!text) {
        return false;
    }
    const std::string_view value(text);
    return value == "Corvalume" || value.substr(0, 10) == "Corvalume ";
}

bool HasOwnRevision(const XMLElement* fixtureType) {
    const XMLElement* revisions = fixtureType->FirstChildElement("Revisions");
    if (!revisions) {
        return false;
    }
    for (const XMLElement* revision = revisions->FirstChildElement("Revision"); revision;
         revision = revision->NextSiblingElement("Revision")) {
        if (IsOwnMark(revision->Attribute("ModifiedBy"))) {
            return true;
        }
    }
    return false;
}

// The name the archive's symbol files carry: the model's File, else its
// Name, else "main"; empty without a model.
std::string ModelFileName(const XMLElement* fixtureType) {
    const XMLElement* model = ChooseSymbolModel(fixtureType);
    if (!model) {
        return {};
    }
    const char* file = model->Attribute("File");
    if (file && *file) {
        return file;
    }
    const char* name = model->Attribute("Name");
    return name && *name ? name : "main";
}

}  // namespace

bool InspectGdtfSymbolViews(const std::string& gdtfPath, FixtureSymbolInspection& inspection, std::string& error) {
    inspection.gdtfFound = true;
    inspection.writtenByCorvalume = false;
    inspection.hasCorvalumeViews = false;
    inspection.needsUpdate = false;
    inspection.auditWarning.clear();
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        error = "Could not open fixture GDTF file for inspection.";
        return false;
    }
    std::string description;
    if (!archive.ReadFile("description.xml", description, kMaxGdtfSymbolEntryBytes) || description.empty()) {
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
    inspection.writtenByCorvalume =
        audit.status == GdtfMutationAuditStatus::Supported ||
        (audit.status == GdtfMutationAuditStatus::Absent &&
         (HasOwnRevision(fixtureType) || IsOwnMark(fixtureType->Attribute("Editor"))));
    const std::string f = ModelFileName(fixtureType);
    if (f.empty()) {
        error.clear();
        return true;
    }
    const bool top = archive.HasFile("models/svg/" + f + ".svg");
    const bool side = archive.HasFile("models/svg_side/" + f + ".svg");
    const bool front = archive.HasFile("models/svg_front/" + f + ".svg");
    const bool bottom = archive.HasFile("models/svg/" + f + "_bottom.svg");
    inspection.hasCorvalumeViews = inspection.writtenByCorvalume && top && side && front;
    const bool makersOwn = !inspection.writtenByCorvalume && (top || side || front || bottom);
    inspection.needsUpdate = !inspection.hasCorvalumeViews && !makersOwn;
    return true;
}
