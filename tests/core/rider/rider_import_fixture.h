/*
 * Sets up each rider import test on a temporary dictionary library and the shared configuration
 * singleton. The base class prepares the library before the logger is made inside it; teardown
 * runs in reverse. Scene, history and settings are cleared at both ends, because the singleton
 * outlives each test.
 */
#pragma once
// A rider import test with its own library, settings and logger: each test
// starts with an empty scene and history and the rider settings unset.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "../dictionaries/dictionary_test_library.h"
#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_importer.h"
#include "core/scene/scene_types.h"

namespace ridertest {

class RiderImportFixture : public dictionarytest::DictionaryLibraryTest {
protected:
    ConfigManager& config = ConfigManager::Get();
    std::FILE* errors = std::tmpfile();
    std::unique_ptr<Logger> log;

    void SetUp() override {
        DictionaryLibraryTest::SetUp();
        std::filesystem::create_directories(dir / "log");
        log = std::make_unique<Logger>(dir / "log", errors);
        ClearAll();
    }
    void TearDown() override {
        ClearAll();
        // The logger was given this stream, so it is shut down before the stream is closed.
        log->Shutdown();
        std::fclose(errors);
        DictionaryLibraryTest::TearDown();
    }
    void ClearAll() {
        config.GetScene().Clear();
        config.ClearHistory();
        for (const char* key : {"rider_layer_mode", "rider_autopatch", "ui_distance_unit_system"})
            config.RemoveValue(key);
    }
    MvrScene& Scene() { return config.GetScene(); }

    RiderImportReport Import(const std::string& text) {
        RiderImportReport report;
        // A failed import marks the test as failed but still returns the report, so later checks
        // run on whatever was filled in.
        EXPECT_TRUE(RiderImporter::ImportText(text, {}, *log, report));
        return report;
    }
};

}  // namespace ridertest
