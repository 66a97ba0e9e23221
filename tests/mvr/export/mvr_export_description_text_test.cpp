// The description an export writes is the text tinyxml2's printer gives for
// the same document, byte for byte: over every corpus show file and over a
// generated rig of many fixtures on corpus GDTF types.

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "raw_zip_writer.h"
#include "mvr_export_driver_test_support.h"

namespace {

namespace fs = std::filesystem;

// An element whose text is empty is written "<X></X>", as tinyxml2 prints
// an empty text node; a parse drops empty texts, so its printing gives
// "<X/>". The edit test of the records covers the empty text itself.
std::string WithEmptyTextsClosed(const std::string& text) {
    static const std::regex emptyText(R"(<([A-Za-z_][A-Za-z0-9_.:-]*)([^<>]*)></\1>)");
    return std::regex_replace(text, emptyText, "<$1$2/>");
}

std::string PrintedByTinyxml(const std::string& text) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return "(does not parse)";
    }
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

class DescriptionTextTest : public mvrtest::ExportDriverTest {
protected:
    // Imports the file, exports it and compares the written description
    // with tinyxml2's printing of it.
    void ExpectPrintedForm(const fs::path& file) {
        SCOPED_TRACE(file.string());
        ConfigManager::Get().Reset();
        ASSERT_TRUE(Import(file));
        ASSERT_TRUE(Export());
        ASSERT_FALSE(Listing().contents.empty());
        ASSERT_EQ(Listing().names[0], "GeneralSceneDescription.xml");
        const std::string written = WithEmptyTextsClosed(Listing().contents[0]);
        const std::string printed = PrintedByTinyxml(written);
        if (written != printed) {
            const auto differ = std::mismatch(written.begin(), written.end(), printed.begin(), printed.end());
            const std::size_t at = static_cast<std::size_t>(differ.first - written.begin());
            const std::size_t from = at > 80 ? at - 80 : 0;
            ADD_FAILURE() << "first difference at byte " << at << "\nwritten: " << written.substr(from, 160)
                          << "\nprinted: " << printed.substr(from, 160);
        }
    }
};

TEST_F(DescriptionTextTest, CorpusShowFiles) {
    const auto root = testsupport::CorpusRoot();
    if (!root) {
        GTEST_SKIP() << "corpus not available";
    }
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(*root)) {
        if (item.is_regular_file() && item.path().extension() == ".mvr") {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        GTEST_SKIP() << "no MVR file in the corpus";
    }
    for (const fs::path& file : files) {
        ExpectPrintedForm(file);
    }
}

TEST_F(DescriptionTextTest, GeneratedRigOnCorpusTypes) {
    const char* const types[] = {
        "michaelhugi__gdtf_parser/test/ACME@ACME_AE-610_BEAM@ACME_AE-610_BEAM.gdtf",
        "michaelhugi__gdtf_parser/test/Robe_Lighting@Robin_Viva_CMY@13042021.gdtf",
        "michaelhugi__gdtf_parser/test/SGM_Light@G-7_Spot@Rev_A.gdtf",
    };
    std::vector<testsupport::RawZipEntry> entries(1);
    std::vector<std::string> names;
    for (const char* relative : types) {
        const auto file = testsupport::CorpusFile(relative);
        if (!file) {
            GTEST_SKIP() << "corpus file not available: " << relative;
        }
        names.push_back(file->filename().string());
        entries.push_back({names.back(), testsupport::ReadFileBytes(*file)});
    }
    // Fixtures in rows on a position, with names and ids that need escaping
    // and one without address.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\" "
        "provider=\"test\" providerVersion=\"1\"><Scene><AUXData><Position uuid=\"8a1c7d1e-0000-4000-8000-"
        "000000000001\" name=\"Truss &amp; 1\"/></AUXData><Layers><Layer name=\"Rig &lt;A&gt;\" "
        "uuid=\"8a1c7d1e-0000-4000-8000-000000000002\"><ChildList>";
    char line[1024];
    for (int i = 0; i < 120; ++i) {
        const std::string& type = names[static_cast<std::size_t>(i) % names.size()];
        const std::string address =
            i == 7 ? std::string()
                   : "<Addresses><Address break=\"0\">" + std::to_string(i * 40 + 1) + "</Address></Addresses>";
        std::snprintf(
            line, sizeof line,
            "<Fixture name=\"Fixture &quot;%d&quot; &amp; co&apos;s\" uuid=\"6f1d0000-%04x-4000-8000-000000000000\">"
            "<Matrix>{1,0,0}{0,1,0}{0,0,1}{%d,%d,6000}</Matrix><GDTFSpec>%s</GDTFSpec>"
            "<Position>8a1c7d1e-0000-4000-8000-000000000001</Position><FixtureID>%d</FixtureID>"
            "%s<Color>0.3127,0.3290,100.0</Color></Fixture>",
            i + 1, i, (i % 10) * 500, (i / 10) * 500, type.c_str(), i + 1, address.c_str());
        xml += line;
    }
    xml += "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>\n";
    entries[0] = {"GeneralSceneDescription.xml", xml};
    const fs::path file = Work() / "rig.mvr";
    ASSERT_TRUE(testsupport::WriteRawZip(file, entries));
    ExpectPrintedForm(file);
}

}  // namespace
