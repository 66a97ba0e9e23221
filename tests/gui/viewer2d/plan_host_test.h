#pragma once
// A shown frame to hold plan panels, an offscreen plan renderer made on
// demand, a temporary folder for model files, and the configuration's scene
// put back after each test.

#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include "core/config/config_manager.h"
#include "test_support.h"
#include "gui/viewer2d/viewer2d_panel.h"

class PlanHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = config.GetScene();
        host = new wxFrame(nullptr, wxID_ANY, "plan", wxDefaultPosition, wxSize(320, 240));
    }
    void TearDown() override {
        renderer.reset();
        host->Destroy();
        wxTheApp->Yield(true);
        config.GetScene() = scene_;
    }

    Viewer2DPanel* Offscreen() {
        renderer = std::make_unique<Viewer2DOffscreenRenderer>(host);
        return renderer->GetViewer();
    }

    ConfigManager& config = ConfigManager::Get();
    testsupport::TempDir dir;
    wxFrame* host = nullptr;
    std::unique_ptr<Viewer2DOffscreenRenderer> renderer;

private:
    MvrScene scene_;
};
