/*
 * Finds or creates the elements of a GDTF description that the writers need, and marks a changed
 * description with an audit element and a revision. The audit element is reused and overwritten,
 * so it tells of the latest change, while each revision is added after the earlier ones.
 * CheckGdtfMutationAudit reads the mark back and compares its schema number with the one written
 * here. All state lies in the document passed in.
 */
#include "core/gdtf/gdtf_revision.h"

#include <ctime>

#include <tinyxml2.h>

namespace {

constexpr const char* kVersionText = "1.0.0";
constexpr const char* kAuditElement = "CorvalumeMutationAudit";
// Both the number written and the only one the check accepts. If it were raised to 2, descriptions
// already marked 1 would be reported as Fallback.
constexpr int kAuditSchemaVersion = 1;

}  // namespace

tinyxml2::XMLElement* FindOrAppendGdtfChild(tinyxml2::XMLElement* parent, tinyxml2::XMLDocument& doc,
                                            const char* name) {
    // Only direct children are searched. parent must not be null and must belong to doc, because
    // tinyxml2 does not insert a node made by another document.
    if (tinyxml2::XMLElement* child = parent->FirstChildElement(name)) {
        return child;
    }
    tinyxml2::XMLElement* child = doc.NewElement(name);
    parent->InsertEndChild(child);
    return child;
}

const char* GdtfWriterVersionText() { return kVersionText; }

tinyxml2::XMLElement* EnsureGdtfFixtureTypeElement(tinyxml2::XMLDocument& doc) {
    // A top-level GDTF element wins even when it has no FixtureType yet; a FixtureType standing
    // beside it at the top is then not looked at.
    if (tinyxml2::XMLElement* gdtf = doc.FirstChildElement("GDTF")) {
        return FindOrAppendGdtfChild(gdtf, doc, "FixtureType");
    }
    if (tinyxml2::XMLElement* fixtureType = doc.FirstChildElement("FixtureType")) {
        return fixtureType;
    }
    tinyxml2::XMLElement* gdtf = doc.NewElement("GDTF");
    doc.InsertEndChild(gdtf);
    tinyxml2::XMLElement* fixtureType = doc.NewElement("FixtureType");
    gdtf->InsertEndChild(fixtureType);
    return fixtureType;
}

std::string FormatUtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Fills the local struct rather than a static one shared by all threads, as gmtime would.
    gmtime_r(&now, &utc);
    // With a four-digit year the text has 20 characters, so it fits with its terminating null.
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(buffer, n);
}

std::string MakeModifiedByLabel() { return std::string("Corvalume ") + kVersionText; }

void AppendGdtfRevision(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc, const std::string& text,
                        const std::string& modifiedBy, int userId, const std::string& date) {
    if (!fixtureType) {
        return;
    }
    tinyxml2::XMLElement* revisions = FindOrAppendGdtfChild(fixtureType, doc, "Revisions");
    tinyxml2::XMLElement* revision = doc.NewElement("Revision");
    // The temporary string lives until the call returns, and tinyxml2 keeps its own copy of the
    // value.
    revision->SetAttribute("Date", (date.empty() ? FormatUtcTimestamp() : date).c_str());
    revision->SetAttribute("ModifiedBy", (modifiedBy.empty() ? MakeModifiedByLabel() : modifiedBy).c_str());
    revision->SetAttribute("Text", text.c_str());
    revision->SetAttribute("UserID", userId);
    revisions->InsertEndChild(revision);
}

void WriteGdtfMutationAudit(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc) {
    if (!fixtureType) {
        return;
    }
    tinyxml2::XMLElement* audit = FindOrAppendGdtfChild(fixtureType, doc, kAuditElement);
    audit->SetAttribute("SchemaVersion", kAuditSchemaVersion);
    audit->SetAttribute("CorvalumeVersion", kVersionText);
    audit->SetAttribute("CorvalumeVersionDisplay", kVersionText);
    audit->SetAttribute("LastMutationDateUtc", FormatUtcTimestamp().c_str());
}

GdtfMutationAuditCheck CheckGdtfMutationAudit(const tinyxml2::XMLElement* fixtureType) {
    GdtfMutationAuditCheck check;
    const tinyxml2::XMLElement* audit = fixtureType ? fixtureType->FirstChildElement(kAuditElement) : nullptr;
    if (!audit) {
        return check;
    }
    int schema = 0;
    // Fails for an absent attribute as well as for one that is no integer, such as "abc", so the
    // initial 0 is never taken for a schema number.
    if (audit->QueryIntAttribute("SchemaVersion", &schema) != tinyxml2::XML_SUCCESS) {
        check.status = GdtfMutationAuditStatus::Fallback;
        check.warning =
            "CorvalumeMutationAudit metadata is present but SchemaVersion is missing or invalid. Using safe "
            "fallback compatibility mode.";
        return check;
    }
    if (schema == kAuditSchemaVersion) {
        check.status = GdtfMutationAuditStatus::Supported;
        return check;
    }
    // Lower and higher numbers are treated alike: 0 and 2 both end here, with the number named in
    // the warning.
    check.status = GdtfMutationAuditStatus::Fallback;
    check.warning = "CorvalumeMutationAudit SchemaVersion=" + std::to_string(schema) +
                    " is not supported by this Corvalume build. Using safe fallback compatibility mode.";
    return check;
}
