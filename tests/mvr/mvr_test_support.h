#pragma once
// Shared set-up of the MVR import tests: a private HOME for the whole
// program, a fresh TMPDIR per test (where the imports put their "cv_"
// folders), a recorder of the import's log lines and console lines, and
// builders of scene descriptions and MVR packages.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/base/path_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_importer.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace mvrtest {

struct LoggedLine {
    Logger::Level level;
    std::string text;
};

// Show files of the corpus (relative to it) that imports are compared over.
inline constexpr const char* kCorpusShowFiles[] = {
    "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr",
    "open-stage__python-mvr/tests/demo_show.mvr",
    "open-stage__python-mvr/tests/basic_fixture.mvr",
    "open-stage__python-mvr/generated/pymvr_minimal_written.mvr",
    "mvrdevelopment__libMVRgdtf/generated/testMvr.mvr",
    "mvrdevelopment__spec/proposal/mvr-update-for-gdtf12/basic_gdtf.mvr",
    "MomentFactory__Omniverse-MVR-GDTF-converter/resources/7xRobe.mvr",
    "MomentFactory__Omniverse-MVR-GDTF-converter/exts/mf.ov.mvr/sample/7-fixtures-sample.mvr",
};

// A scene description with the given AUXData and Layers contents.
inline std::string SceneXml(const std::string& layers, const std::string& aux = {},
                            const std::string& rootAttributes = R"(verMajor="1" verMinor="6")") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription " + rootAttributes + ">\n<Scene>\n" +
           (aux.empty() ? std::string() : "<AUXData>" + aux + "</AUXData>\n") + "<Layers>" + layers +
           "</Layers>\n</Scene>\n</GeneralSceneDescription>\n";
}

// A layer element holding the child list; `extra` goes before it.
inline std::string LayerXml(const std::string& name, const std::string& children, const std::string& uuid = {},
                            const std::string& extra = {}) {
    return "<Layer name=\"" + name + "\"" + (uuid.empty() ? std::string() : " uuid=\"" + uuid + "\"") + ">" + extra +
           "<ChildList>" + children + "</ChildList></Layer>";
}

// Log and console lines and the scene of one import, with the import's own
// folder written as "<scene>".
struct ImportRecord {
    bool ok = false;
    std::vector<std::string> log;
    std::vector<std::string> console;
    MvrScene scene;      // without its base path
    std::string folder;  // the scene's base path
};

inline std::string WithoutFolder(std::string text, const std::string& folder) {
    if (folder.empty())
        return text;
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
        text.replace(at, folder.size(), "<scene>");
    return text;
}

// The names of extraction folders in the lines of a record written alike
// (also of failed imports, whose folders are gone), and the folder in truss
// model paths (kept absolute).
inline void WithFolderNamesAlike(ImportRecord& record) {
    static const std::regex folderName("cv_[0-9A-Za-z]{10}");
    for (std::vector<std::string>* lines : {&record.log, &record.console}) {
        for (std::string& line : *lines)
            line = std::regex_replace(line, folderName, "cv_*");
    }
    for (auto& [uuid, truss] : record.scene.trusses)
        truss.modelFile = WithoutFolder(truss.modelFile, record.folder);
}

// Two imports gave the same result, lines and scene.
inline void ExpectSameRecords(const ImportRecord& actual, const ImportRecord& expected) {
    EXPECT_EQ(actual.ok, expected.ok);
    EXPECT_EQ(actual.log, expected.log);
    EXPECT_EQ(actual.console, expected.console);
    EXPECT_TRUE(actual.scene == expected.scene);
    EXPECT_EQ(actual.scene.fixtures.size(), expected.scene.fixtures.size());
}

class ImportTest : public ::testing::Test {
protected:
    ImportTest()
        : tmpEnv_("TMPDIR", PathToUtf8String(tmp_.path())),
          observer_([this](Logger::Level level, const std::string& text) {
              lines_.push_back({level, text});
          }),
          console_([this](const std::string& line) { consoleLines_.push_back(line); }) {}

    const std::filesystem::path& Tmp() const { return tmp_.path(); }
    const std::filesystem::path& Work() const { return work_.path(); }

    // Writes an MVR package with the description first and the extra
    // entries after it; returns its path.
    std::filesystem::path WriteMvr(const std::string& xml, std::vector<testsupport::RawZipEntry> extra = {},
                                   const std::string& fileName = "scene.mvr",
                                   const std::string& descriptionName = "GeneralSceneDescription.xml") {
        std::vector<testsupport::RawZipEntry> entries;
        entries.push_back({descriptionName, xml, true});
        for (auto& entry : extra)
            entries.push_back(std::move(entry));
        const std::filesystem::path path = work_.path() / fileName;
        EXPECT_TRUE(testsupport::WriteRawZip(path, entries));
        return path;
    }

    bool Import(const std::filesystem::path& path, MvrImporter::ProgressCallback progress = {}) {
        return MvrImporter::ImportFromFile(PathToUtf8String(path), false, true, std::move(progress));
    }

    MvrScene& Scene() { return ConfigManager::Get().GetScene(); }

    // Imports `path` with fresh line records and returns what it gave.
    ImportRecord RecordImport(const std::filesystem::path& path) {
        ClearLines();
        ImportRecord record;
        record.ok = Import(path);
        record.scene = Scene();
        const std::string folder = record.scene.basePath;
        record.folder = folder;
        record.scene.basePath.clear();
        for (const LoggedLine& line : lines_)
            record.log.push_back(std::to_string(line.level) + " " + WithoutFolder(line.text, folder));
        for (const std::string& line : consoleLines_)
            record.console.push_back(WithoutFolder(line, folder));
        return record;
    }

    // Lines logged at `level` that begin with `prefix`.
    std::vector<std::string> Lines(Logger::Level level, const std::string& prefix = {}) const {
        std::vector<std::string> found;
        for (const LoggedLine& line : lines_) {
            if (line.level == level && line.text.rfind(prefix, 0) == 0)
                found.push_back(line.text);
        }
        return found;
    }
    bool Logged(Logger::Level level, const std::string& text) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const LoggedLine& line) { return line.level == level && line.text == text; });
    }
    void ClearLines() {
        lines_.clear();
        consoleLines_.clear();
    }

    // The "cv_" folders in TMPDIR.
    std::vector<std::filesystem::path> ExtractionFolders() const {
        std::vector<std::filesystem::path> folders;
        for (const auto& item : std::filesystem::directory_iterator(tmp_.path())) {
            if (item.is_directory() && item.path().filename().string().rfind("cv_", 0) == 0)
                folders.push_back(item.path());
        }
        return folders;
    }

    std::vector<LoggedLine> lines_;
    std::vector<std::string> consoleLines_;

private:
    testsupport::TempDir tmp_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv tmpEnv_;
    ScopedImportLogObserver observer_;
    console_sink::ScopedHandler console_;
};

}  // namespace mvrtest
