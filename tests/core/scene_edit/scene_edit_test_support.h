#pragma once
// A settings store of its own under a private HOME, and small scene builders
// for the tests of the scene commands.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/config/config_manager.h"
#include "scoped_wx_app.h"
#include "test_support.h"

namespace sceneedittest {

class SceneEditTest : public ::testing::Test {
protected:
    std::size_t UndoSteps() const { return config.GetHistory().UndoCount(); }

    Fixture& AddFixture(const std::string& uuid, const std::string& gdtf = {}, const std::string& mode = {},
                        const std::string& color = {}) {
        Fixture& fixture = config.GetScene().fixtures[uuid];
        fixture.uuid = uuid;
        fixture.name = "Fixture " + uuid;
        fixture.typeName = "Type " + gdtf;
        fixture.gdtfSpec = gdtf;
        fixture.gdtfMode = mode;
        fixture.color = color;
        return fixture;
    }

    testsupport::TempDir home_;
    testsupport::ScopedEnv homeEnv_{"HOME", home_.path().string()};
    testsupport::ScopedWxApp app_;
    ConfigManager config;
};

// "#RRGGBB" with upper-case digits.
inline bool IsMadeColor(const std::string& text) {
    static const std::regex pattern("^#[0-9A-F]{6}$");
    return std::regex_match(text, pattern);
}

}  // namespace sceneedittest
