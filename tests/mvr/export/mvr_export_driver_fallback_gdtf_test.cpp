// The one-channel fixture type the export gives fixtures without a GDTF file
// ("Dummy 1ch.gdtf" in the library's fixtures folder). This file also
// generates it: with CORVALUME_WRITE_DUMMY_GDTF set to a path, the test
// writes the archive there (commit the result as
// resources/library/fixtures/Dummy 1ch.gdtf).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <wx/datetime.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/gdtf/gdtf_cache.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "mvr/export/mvr_export_writers.h"
#include "mvr_export_test_support.h"
#include "test_support.h"

namespace {

using tinyxml2::XMLElement;

// Appends a child and returns it, so calls can be nested to build a path: the inner call makes the
// container, the outer one its child. Elements and attributes keep the order in which they are
// added, and that order ends up in the compared text.
XMLElement* Add(XMLElement* parent, const char* name,
                std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
    XMLElement* element = parent->InsertNewChildElement(name);
    for (const auto& [key, value] : attributes) {
        element->SetAttribute(key, value);
    }
    return element;
}

// The GDTF 1.2 description of a fixture type with one mode "1ch" holding one
// 8-bit dimmer channel.
std::string BuildDummyDescription() {
    // Any change to the elements, attributes or their order below changes the printed text, and
    // CommittedFileIsTheGeneratedOne then fails until the archive in the library is generated
    // again.
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\""));
    XMLElement* gdtf = doc.NewElement("GDTF");
    gdtf->SetAttribute("DataVersion", "1.2");
    doc.InsertEndChild(gdtf);
    XMLElement* type = Add(gdtf, "FixtureType",
                           {{"Name", "Dummy 1ch"},
                            {"ShortName", "Dummy 1ch"},
                            {"LongName", "Dummy one-channel fixture"},
                            {"Manufacturer", "Generic"},
                            {"Description", "One dimmer channel; stands in for a fixture without a GDTF file"},
                            {"FixtureTypeID", "8E1A6F44-3E0B-5C53-9A2D-6B1E0C7F5A10"},
                            {"Thumbnail", ""},
                            {"RefFT", ""},
                            {"CanHaveChildren", "Yes"}});
    XMLElement* definitions = Add(type, "AttributeDefinitions");
    Add(definitions, "ActivationGroups");
    // Read from the inside out: FeatureGroups holds FeatureGroup "Dimmer", which holds Feature
    // "Dimmer". The attribute below refers to this pair as "Dimmer.Dimmer", group first.
    Add(Add(Add(definitions, "FeatureGroups"), "FeatureGroup", {{"Name", "Dimmer"}, {"Pretty", "Dimmer"}}), "Feature",
        {{"Name", "Dimmer"}});
    Add(Add(definitions, "Attributes"), "Attribute",
        {{"Name", "Dimmer"}, {"Pretty", "Dim"}, {"Feature", "Dimmer.Dimmer"}, {"PhysicalUnit", "LuminousIntensity"}});
    Add(type, "Wheels");
    Add(type, "PhysicalDescriptions");
    // A cube with 0.2 m edges, as GDTF gives model sizes in metres.
    Add(Add(type, "Models"), "Model",
        {{"Name", "Body"},
         {"Length", "0.200000"},
         {"Width", "0.200000"},
         {"Height", "0.200000"},
         {"PrimitiveType", "Cube"}});
    // The name "Body" ties the parts together: the geometry takes its shape from the model of that
    // name, and the mode and its channel refer to the geometry. Renaming one means renaming all of
    // them. The matrix is the identity, so the body sits at the origin.
    Add(Add(type, "Geometries"), "Geometry",
        {{"Name", "Body"}, {"Model", "Body"}, {"Position", "{1,0,0,0}{0,1,0,0}{0,0,1,0}{0,0,0,1}"}});
    XMLElement* mode = Add(Add(type, "DMXModes"), "DMXMode", {{"Name", "1ch"}, {"Geometry", "Body"}});
    // InitialFunction is a path of channel, logical channel and function: "Body_Dimmer" joins
    // geometry and attribute, "Dimmer" is the logical channel's attribute, "Dimmer 1" the
    // function's name below. DMX values are written as value/byte count, so "255/1" is full in one
    // byte.
    XMLElement* channel = Add(Add(mode, "DMXChannels"), "DMXChannel",
                              {{"DMXBreak", "1"},
                               {"Offset", "1"},
                               {"InitialFunction", "Body_Dimmer.Dimmer.Dimmer 1"},
                               {"Highlight", "255/1"},
                               {"Geometry", "Body"}});
    XMLElement* logical = Add(channel, "LogicalChannel",
                              {{"Attribute", "Dimmer"},
                               {"Snap", "No"},
                               {"Master", "Grand"},
                               {"MibFade", "0.000000"},
                               {"DMXChangeTimeLimit", "0.000000"}});
    // The function starts at DMX 0 and, being the only one, covers the whole channel, mapped to
    // physical 0 to 1. Its default of 0 leaves the dimmer closed.
    Add(logical, "ChannelFunction",
        {{"Name", "Dimmer 1"},
         {"Attribute", "Dimmer"},
         {"OriginalAttribute", ""},
         {"DMXFrom", "0/1"},
         {"Default", "0/1"},
         {"PhysicalFrom", "0.000000"},
         {"PhysicalTo", "1.000000"},
         {"RealFade", "0.000000"},
         {"RealAcceleration", "0.000000"}});
    Add(mode, "Relations");
    Add(mode, "FTMacros");
    // Fixed values instead of the current time, so that repeated runs print identical text.
    Add(Add(type, "Revisions"), "Revision",
        {{"Date", "2026-12-22T00:00:00"},
         {"Text", "Created by Corvalume"},
         {"UserID", "0"},
         {"ModifiedBy", "Corvalume 1.0.0"}});
    Add(type, "FTPresets");
    Add(type, "Protocols");
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // The conversion to std::string copies the text before the printer that owns it is destroyed.
    return printer.CStr();
}

// The archive: "description.xml" alone, deflated, with a fixed time stamp so
// that the generated file is the same on every run.
bool WriteDummyGdtf(const std::filesystem::path& path, const std::string& description) {
    wxFFileOutputStream file(wxString::FromUTF8(PathToUtf8String(path).c_str()), "wb");
    if (!file.IsOk()) {
        return false;
    }
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    // The ZIP stream takes ownership of the entry in PutNextEntry, so it is not deleted here.
    auto* entry = new wxZipEntry("description.xml", wxDateTime(1, wxDateTime::Jan, 2026, 0, 0, 0));
    // Each step runs only if the one before it succeeded. Closing the ZIP stream writes the
    // central directory, so it must come before the file is closed, and both results count because
    // buffered data may fail only then.
    return zip.PutNextEntry(entry) && zip.Write(description.data(), description.size()).IsOk() && zip.Close() &&
           file.Close();
}

std::filesystem::path CommittedDummyGdtf() {
    return testsupport::SourceRoot() / "resources" / "library" / "fixtures" / "Dummy 1ch.gdtf";
}

TEST(DummyFixtureGdtf, CommittedFileIsTheGeneratedOne) {
    const std::string description = BuildDummyDescription();
    // Writes only when the variable is set, so a normal run changes nothing. The comparison below
    // still reads the library's copy, so writing to another path does not make an outdated copy
    // pass.
    if (const char* target = std::getenv("CORVALUME_WRITE_DUMMY_GDTF")) {
        ASSERT_TRUE(WriteDummyGdtf(PathFromUtf8(target), description));
    }
    const mvrtest::ZipListing listing = mvrtest::ReadZip(CommittedDummyGdtf());
    ASSERT_TRUE(listing.opened);
    // Also guards the contents[0] access. The text inside is compared rather than the archive's
    // bytes, so a different deflate result alone does not fail the test.
    ASSERT_EQ(listing.names, std::vector<std::string>{"description.xml"});
    EXPECT_EQ(listing.contents[0], description);
}

TEST(DummyFixtureGdtf, ReadsAsOneModeWithOneChannel) {
    const std::string path = PathToUtf8String(CommittedDummyGdtf());
    // Reads the file through the program's own GDTF functions, which shows that the export can use
    // the type: the mode name found here is the one the channel count is asked for.
    EXPECT_EQ(GetGdtfFixtureTypeName(path), "Dummy 1ch");
    EXPECT_EQ(GetGdtfModeNames(path), std::vector<std::string>{"1ch"});
    EXPECT_EQ(GetGdtfModeChannelCount(path, "1ch"), 1);
}

TEST(DummyFixtureGdtf, ValidatesAgainstTheGdtfSchema) {
    const mvrtest::SchemaCheck schema("gdtf.xsd");
    // A non-empty reason means the schema check cannot run here, and the test is skipped rather
    // than failed.
    if (const std::string reason = schema.SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testsupport::TempDir dir;
    // The check takes a file path, so the freshly built text is written out first. It is the
    // generated description that is validated, not the committed archive.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "description.xml", BuildDummyDescription()));
    EXPECT_EQ(schema.Problems(dir / "description.xml"), "");
}

TEST(DummyFixtureGdtf, IsTheExportFallbackOfTheInstalledLibrary) {
    // Found once per process: the sources' library, or the build tree's copy
    // of it when an earlier export in this process looked first.
    const std::string fallback = mvrtest::UseSourceLibraryFallbackGdtf();
    EXPECT_EQ(PathFromUtf8(fallback).filename(), "Dummy 1ch.gdtf");
    // Compares name and bytes rather than the full path, since either copy of the library may have
    // been found.
    EXPECT_EQ(testsupport::ReadFileBytes(PathFromUtf8(fallback)), testsupport::ReadFileBytes(CommittedDummyGdtf()));
}

}  // namespace
