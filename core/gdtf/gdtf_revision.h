#pragma once
// The marks the application leaves in a GDTF description it changes: a GDTF
// Revision entry and the CorvalumeMutationAudit element. These functions only
// edit the document they are given; the caller saves it.
//
// Order used by every writer: change the values, WriteGdtfMutationAudit,
// AppendGdtfRevision, then save.

#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

enum class GdtfMutationAuditStatus {
    Absent = 0,     // no FixtureType given, or it has no audit element
    Supported = 1,  // audit element with SchemaVersion 1
    Fallback = 2,   // audit element with a missing, invalid or unknown SchemaVersion
};

struct GdtfMutationAuditCheck {
    GdtfMutationAuditStatus status = GdtfMutationAuditStatus::Absent;
    std::string warning;  // empty, or a warning for the reader to log
};

// The first child element of that name, or a new one appended as the last
// child of parent.
tinyxml2::XMLElement* FindOrAppendGdtfChild(tinyxml2::XMLElement* parent, tinyxml2::XMLDocument& doc, const char* name);

// The application version written into revisions and the audit element.
const char* GdtfWriterVersionText();

// The FixtureType element of the document: the first FixtureType child of a
// top-level GDTF element (created when missing), else a top-level FixtureType,
// else a new GDTF element holding a new FixtureType, appended to the document.
tinyxml2::XMLElement* EnsureGdtfFixtureTypeElement(tinyxml2::XMLDocument& doc);

// The current UTC time in whole seconds as "%Y-%m-%dT%H:%M:%SZ".
std::string FormatUtcTimestamp();

// "Corvalume " followed by the application version.
std::string MakeModifiedByLabel();

// Appends one Revision (Date, ModifiedBy, Text, UserID) to the first Revisions
// child of fixtureType, creating Revisions when missing. An empty date means
// now; an empty label means MakeModifiedByLabel(). Nothing when fixtureType is
// null.
void AppendGdtfRevision(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc, const std::string& text,
                        const std::string& modifiedBy, int userId, const std::string& date);

// Creates or updates the first CorvalumeMutationAudit child of fixtureType
// (schema 1, version, time of this change). Nothing when fixtureType is null.
void WriteGdtfMutationAudit(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc);

// Tells whether the description carries an audit element of a schema this
// build understands. Changes nothing.
GdtfMutationAuditCheck CheckGdtfMutationAudit(const tinyxml2::XMLElement* fixtureType);
