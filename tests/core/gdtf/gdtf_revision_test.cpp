// Revision entries, the mutation audit element and its check.

#include <gtest/gtest.h>

#include <regex>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_revision.h"
#include "gdtf_test_archives.h"

namespace {

using gdtftest::CountChildren;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// These tests build small XML documents in memory with tinyxml2, pass them to the revision and
// audit functions, and read the resulting elements back. Most start from
// EnsureGdtfFixtureTypeElement, because the append and write functions need the element it returns
// as the place to put their children. The document must outlive the element pointers, since
// tinyxml2 nodes belong to it. The last test goes the other way and parses ready-made audit
// elements to see how a reader classifies them. This helper checks only the shape of a timestamp,
// so the tests hold whatever the current time is.
bool IsUtcTimestamp(const char* text) {
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
    // Attribute() gives null for an absent attribute, so null is tested before the regex sees it.
    // regex_match must cover the whole text; only digit positions are checked, not ranges, so
    // month 99 would also match.
    return text && std::regex_match(text, pattern);
}

TEST(GdtfFixtureTypeElement, FindsOrCreatesTheStructure) {
    XMLDocument empty;
    XMLElement* created = EnsureGdtfFixtureTypeElement(empty);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(empty.RootElement()->Name(), "GDTF");
    EXPECT_EQ(created->Parent(), empty.RootElement());
    EXPECT_EQ(created->FirstAttribute(), nullptr);
    EXPECT_EQ(empty.RootElement()->FirstAttribute(), nullptr);

    XMLDocument wrapper;
    // The wrapper already has another child, which shows that the new FixtureType is appended
    // after existing content instead of replacing it.
    wrapper.Parse("<GDTF DataVersion=\"1.2\"><Other/></GDTF>");
    XMLElement* added = EnsureGdtfFixtureTypeElement(wrapper);
    EXPECT_EQ(added, wrapper.RootElement()->LastChildElement());
    EXPECT_STREQ(added->Name(), "FixtureType");
    // Asking again must give the same pointer: the element is looked up before one is created, so
    // repeated calls add no duplicates.
    EXPECT_EQ(EnsureGdtfFixtureTypeElement(wrapper), added);

    XMLDocument bare;
    bare.Parse("<FixtureType Name=\"Bare\"/>");
    // A document whose root is already a FixtureType is used as it stands. No GDTF element is
    // wrapped around it.
    XMLElement* found = EnsureGdtfFixtureTypeElement(bare);
    EXPECT_EQ(found, bare.RootElement());
    EXPECT_EQ(bare.FirstChildElement("GDTF"), nullptr);
}

TEST(GdtfRevision, AppendsInCallOrderWithDefaults) {
    XMLDocument doc;
    XMLElement* fixtureType = EnsureGdtfFixtureTypeElement(doc);
    AppendGdtfRevision(fixtureType, doc, "first", "Tool 2", 7, "2024-05-01T12:30:45Z");
    // Empty strings and a user id of 0 select the defaults: the current time for the date and the
    // program label for ModifiedBy. The text has no default and stays empty.
    AppendGdtfRevision(fixtureType, doc, "", "", 0, "");
    // A null parent is ignored without a crash; the count of two entries below confirms that
    // nothing was added for it.
    AppendGdtfRevision(nullptr, doc, "ignored", "", 0, "");

    ASSERT_EQ(CountChildren(fixtureType, "Revisions"), 1);
    const XMLElement* revisions = fixtureType->FirstChildElement("Revisions");
    ASSERT_EQ(CountChildren(revisions, "Revision"), 2);
    const XMLElement* first = revisions->FirstChildElement("Revision");
    const XMLElement* second = first->NextSiblingElement("Revision");

    // tinyxml2 keeps attributes in the order they were first set, so walking the list checks the
    // order in which they will be written to the file.
    const char* order[] = {"Date", "ModifiedBy", "Text", "UserID"};
    const tinyxml2::XMLAttribute* attribute = first->FirstAttribute();
    for (const char* name : order) {
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->Name(), name);
        attribute = attribute->Next();
    }
    EXPECT_STREQ(first->Attribute("Date"), "2024-05-01T12:30:45Z");
    EXPECT_STREQ(first->Attribute("ModifiedBy"), "Tool 2");
    EXPECT_STREQ(first->Attribute("Text"), "first");
    EXPECT_STREQ(first->Attribute("UserID"), "7");

    EXPECT_TRUE(IsUtcTimestamp(second->Attribute("Date"))) << second->Attribute("Date");
    EXPECT_STREQ(second->Attribute("ModifiedBy"), "Corvalume 1.0.0");
    // An empty text must still be written as an attribute. Null here would mean it was left out,
    // which a reader could tell apart from an empty one.
    ASSERT_NE(second->Attribute("Text"), nullptr);
    EXPECT_STREQ(second->Attribute("Text"), "");
    EXPECT_EQ(MakeModifiedByLabel(), "Corvalume 1.0.0");
    EXPECT_TRUE(IsUtcTimestamp(FormatUtcTimestamp().c_str()));
}

TEST(GdtfMutationAudit, WritesOneElementAndKeepsOtherAttributes) {
    XMLDocument doc;
    XMLElement* fixtureType = EnsureGdtfFixtureTypeElement(doc);
    WriteGdtfMutationAudit(fixtureType, doc);
    AppendGdtfRevision(fixtureType, doc, "x", "", 0, "");
    // A new audit element comes before the Revisions created after it.
    EXPECT_STREQ(fixtureType->FirstChildElement()->Name(), "CorvalumeMutationAudit");

    XMLElement* audit = fixtureType->FirstChildElement("CorvalumeMutationAudit");
    audit->SetAttribute("Extra", "kept");
    // One attribute the writer owns gets a stale value and one it doesn't know is added, so the
    // second write must refresh the first and leave the other alone.
    audit->SetAttribute("LastMutationDateUtc", "old");
    // The audit pointer taken before this call is read after it, which works only because the
    // existing element is updated in place and not deleted and rebuilt.
    WriteGdtfMutationAudit(fixtureType, doc);
    WriteGdtfMutationAudit(nullptr, doc);
    EXPECT_EQ(CountChildren(fixtureType, "CorvalumeMutationAudit"), 1);
    EXPECT_STREQ(audit->Attribute("SchemaVersion"), "1");
    EXPECT_STREQ(audit->Attribute("CorvalumeVersion"), "1.0.0");
    EXPECT_STREQ(audit->Attribute("CorvalumeVersionDisplay"), "1.0.0");
    EXPECT_TRUE(IsUtcTimestamp(audit->Attribute("LastMutationDateUtc")));
    EXPECT_STREQ(audit->Attribute("Extra"), "kept");
    EXPECT_EQ(CheckGdtfMutationAudit(fixtureType).status, GdtfMutationAuditStatus::Supported);
}

TEST(GdtfMutationAudit, CheckTellsSchemaVersions) {
    const std::string missing =
        "CorvalumeMutationAudit metadata is present but SchemaVersion is missing or invalid. Using safe fallback "
        "compatibility mode.";
    struct Case {
        const char* content;
        GdtfMutationAuditStatus status;
        std::string warning;
    };
    // An absent element is normal and gives no warning. Any integer other than 1, here 2 and -3,
    // is named in the warning, while a value that is no number and a missing attribute share one
    // text.
    const Case cases[] = {
        {"", GdtfMutationAuditStatus::Absent, ""},
        {"<CorvalumeMutationAudit SchemaVersion=\"1\"/>", GdtfMutationAuditStatus::Supported, ""},
        {"<CorvalumeMutationAudit SchemaVersion=\"2\" CorvalumeVersion=\"1.0.0\"/>", GdtfMutationAuditStatus::Fallback,
         "CorvalumeMutationAudit SchemaVersion=2 is not supported by this Corvalume build. Using safe fallback "
         "compatibility mode."},
        {"<CorvalumeMutationAudit SchemaVersion=\"-3\"/>", GdtfMutationAuditStatus::Fallback,
         "CorvalumeMutationAudit SchemaVersion=-3 is not supported by this Corvalume build. Using safe fallback "
         "compatibility mode."},
        {"<CorvalumeMutationAudit SchemaVersion=\"abc\"/>", GdtfMutationAuditStatus::Fallback, missing},
        {"<CorvalumeMutationAudit CorvalumeVersion=\"1.0.0\"/>", GdtfMutationAuditStatus::Fallback, missing},
    };
    for (const Case& c : cases) {
        XMLDocument doc;
        const std::string xml = std::string("<FixtureType>") + c.content + "</FixtureType>";
        ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        const GdtfMutationAuditCheck check = CheckGdtfMutationAudit(doc.RootElement());
        EXPECT_EQ(check.status, c.status) << c.content;
        EXPECT_EQ(check.warning, c.warning) << c.content;
    }
    EXPECT_EQ(CheckGdtfMutationAudit(nullptr).status, GdtfMutationAuditStatus::Absent);
    // The numeric value is pinned, so inserting or reordering enumerators fails here.
    EXPECT_EQ(static_cast<int>(GdtfMutationAuditStatus::Fallback), 2);
}

}  // namespace
