// The fixture preview canvas on a shown frame: framing of loaded and
// missing models, turning by dragging, zooming, and the drawn pixels of the
// cube shown for a model that cannot be loaded.

#include <gtest/gtest.h>

#include <wx/frame.h>

#include "gui/tables/fixture_preview_panel.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// A box mesh from (x0, y0, z0) to (x1, y1, z1) millimetres.
GdtfModelPart Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    GdtfModelPart part;
    part.mesh = std::make_shared<Mesh>();
    for (float x : {x0, x1})
        for (float y : {y0, y1})
            for (float z : {z0, z1})
                part.mesh->vertices.insert(part.mesh->vertices.end(), {x, y, z});
    part.mesh->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return part;
}

class FixturePreviewTest : public ::testing::Test {
protected:
    wxFrame* frame = nullptr;
    FixturePreviewPanel* preview = nullptr;
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(300, 300));
        preview = new FixturePreviewPanel(frame);
        frame->Show();
        shelltest::Pump(10);
    }
    void TearDown() override {
        frame->Destroy();
        shelltest::Pump(3);
    }
    void Mouse(wxEventType type, int x, int y, bool leftDown) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(preview);
        preview->ProcessWindowEvent(event);
    }
};

TEST_F(FixturePreviewTest, FramesTheModelBox) {
    const OrbitCamera& camera = preview->GetCamera();
    EXPECT_FLOAT_EQ(camera.yaw, 45.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 30.0f);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 0.6f);

    struct Case {
        const char* label;
        std::vector<GdtfModelPart> parts;
        bool loaded;
        float target[3];
        float distance;
    };
    std::vector<GdtfModelPart> placed{Box(-50, -50, -50, 50, 50, 50)};
    placed[0].worldMatrix.o = {1.0f, 2.0f, 3.0f};
    const Case cases[] = {
        {"2 x 1 x 0.5 m box", {Box(-1000, -500, 0, 1000, 500, 500)}, true, {0, 0, 0.25f}, 3.0f},
        {"0.1 m box raised to the nearest distance", {Box(0, 0, 0, 100, 50, 50)}, true, {0.05f, 0.025f, 0.025f}, 0.5f},
        {"placement offsets in metres", placed, true, {1, 2, 3}, 0.5f},
        {"no vertices", {GdtfModelPart{std::make_shared<Mesh>()}}, true, {0, 0, 0}, 0.5f},
        {"not loaded: the 0.2 m cube", {}, false, {0, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        preview->SetModel(c.parts, c.loaded);
        EXPECT_NEAR(camera.targetX, c.target[0], 1e-5f);
        EXPECT_NEAR(camera.targetY, c.target[1], 1e-5f);
        EXPECT_NEAR(camera.targetZ, c.target[2], 1e-5f);
        EXPECT_NEAR(camera.currentTargetZ, c.target[2], 1e-5f);
        EXPECT_NEAR(camera.GetDistance(), c.distance, 1e-5f);
        EXPECT_FLOAT_EQ(camera.yaw, 45.0f);
    }
    preview->LoadModel("/no/such/file.gdtf");
    EXPECT_FALSE(preview->IsModelLoaded());
    EXPECT_FLOAT_EQ(preview->GetBoundsMax()[0], 0.1f);
}

TEST_F(FixturePreviewTest, DragTurnsAndWheelZooms) {
    const OrbitCamera& camera = preview->GetCamera();
    Mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    Mouse(wxEVT_MOTION, 70, 60, true);
    EXPECT_FLOAT_EQ(camera.yaw, 55.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 35.0f);
    Mouse(wxEVT_MOTION, 70, 200, true);
    EXPECT_FLOAT_EQ(camera.pitch, 89.0f);
    // Moving without a button held ends the drag.
    Mouse(wxEVT_MOTION, 80, 200, false);
    Mouse(wxEVT_MOTION, 120, 200, true);
    EXPECT_FLOAT_EQ(camera.yaw, 55.0f);
    EXPECT_FALSE(preview->HasCapture());

    preview->SetModel({Box(-1000, -500, 0, 1000, 500, 500)}, true);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    preview->ProcessWindowEvent(wheel);
    EXPECT_NEAR(camera.distance, 3.0f * 1.1015f, 1e-3f);  // one notch towards the user moves away
}

TEST_F(FixturePreviewTest, DrawsTheCubeForAModelThatCannotLoad) {
    preview->LoadModel("");
    ASSERT_TRUE(preview->PrepareContext());
    preview->Render();
    glFinish();
    const wxSize size = preview->GetClientSize();
    std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * size.y * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * size.x + x) * 4]; };
    // The background is (0.08, 0.08, 0.08); the lit cube fills the middle.
    const unsigned char* corner = at(2, 2);
    EXPECT_NEAR(corner[0], 20, 2);
    const unsigned char* middle = at(size.x / 2, size.y / 2);
    EXPECT_GT(middle[0], 40);
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 40 ? 1 : 0;
    EXPECT_GT(lit, pixels.size() / 4 / 10);

    // A loaded model is drawn lit with face normals and grey edges, also
    // with a triangle whose index lies past the vertex list.
    std::vector<GdtfModelPart> parts{Box(-100, -100, -100, 100, 100, 100)};
    parts[0].mesh->indices.insert(parts[0].mesh->indices.end(), {0, 1, 99});
    preview->SetModel(parts, true);
    ASSERT_TRUE(preview->PrepareContext());
    preview->Render();
    glFinish();
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_GT(at(size.x / 2, size.y / 2)[0], 40);
    size_t grey = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        grey += pixels[i] >= 70 && pixels[i] <= 84 ? 1 : 0;
    EXPECT_GT(grey, 10u);

    // A hidden canvas does not draw.
    frame->Hide();
    shelltest::Pump(3);
    EXPECT_FALSE(preview->PrepareContext());
}

}  // namespace
