// The fixture preview canvas on a shown frame: framing of loaded and
// missing models, turning by dragging, zooming, and the drawn pixels of the
// cube shown for a model that cannot be loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

// The same box with its own three vertices for every triangle, as models
// written face by face come.
GdtfModelPart SplitBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    const GdtfModelPart shared = Box(x0, y0, z0, x1, y1, z1);
    GdtfModelPart part;
    part.mesh = std::make_shared<Mesh>();
    for (const std::uint32_t index : shared.mesh->indices) {
        part.mesh->indices.push_back(static_cast<std::uint32_t>(part.mesh->vertices.size() / 3));
        for (int axis = 0; axis < 3; ++axis)
            part.mesh->vertices.push_back(shared.mesh->vertices[3 * index + axis]);
    }
    return part;
}

// How far out of the centre the box's corners appear in the preview's 45
// degree view of the given shape: the largest of |x| / half width and
// |y| / half height over the eight corners (1 = at the edge), and the
// nearest corner's depth in front of the eye.
struct CornerReach {
    float reach = 0.0f;
    float nearestDepth = 1e9f;
};
CornerReach ReachOfCorners(const OrbitCamera& camera, const float low[3], const float high[3], int width, int height) {
    const float pi = 3.1415927f;
    const float psi = camera.yaw * pi / 180.0f;
    const float theta = camera.pitch * pi / 180.0f;
    const float f[3] = {-std::sin(psi) * std::cos(theta), std::cos(psi) * std::cos(theta), -std::sin(theta)};
    const float r[3] = {std::cos(psi), std::sin(psi), 0.0f};
    const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const float eye[3] = {camera.targetX - camera.distance * f[0], camera.targetY - camera.distance * f[1],
                          camera.targetZ - camera.distance * f[2]};
    const float tanHalf = std::tan(22.5f * pi / 180.0f);
    CornerReach result;
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                            (corner & 4) ? high[2] : low[2]};
        const float v[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        const float depth = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
        const float x = (v[0] * r[0] + v[1] * r[1] + v[2] * r[2]) / (depth * tanHalf * width / height);
        const float y = (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / (depth * tanHalf);
        result.reach = std::max({result.reach, std::fabs(x), std::fabs(y)});
        result.nearestDepth = std::min(result.nearestDepth, depth);
    }
    return result;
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
    // Before any model the 0.2 m cube is framed, from the nearest distance.
    EXPECT_FLOAT_EQ(camera.GetDistance(), 0.5f);

    // The box in view with a small margin: every corner inside, the
    // outermost near the edge (a box too small for the nearest distance
    // stays smaller).
    struct Case {
        const char* label;
        std::vector<GdtfModelPart> parts;
        bool loaded;
        float target[3];
        float low[3], high[3];
        bool nearestDistance;
    };
    std::vector<GdtfModelPart> placed{Box(-500, -500, -500, 500, 500, 500)};
    placed[0].worldMatrix.o = {1.0f, 2.0f, 3.0f};
    const Case cases[] = {
        {"2 x 1 x 0.5 m box",
         {Box(-1000, -500, 0, 1000, 500, 500)},
         true,
         {0, 0, 0.25f},
         {-1, -0.5f, 0},
         {1, 0.5f, 0.5f},
         false},
        {"a tall 0.4 x 0.4 x 1.6 m head",
         {Box(-200, -200, 0, 200, 200, 1600)},
         true,
         {0, 0, 0.8f},
         {-0.2f, -0.2f, 0},
         {0.2f, 0.2f, 1.6f},
         false},
        {"0.1 m box raised to the nearest distance",
         {Box(0, 0, 0, 100, 50, 50)},
         true,
         {0.05f, 0.025f, 0.025f},
         {0, 0, 0},
         {0.1f, 0.05f, 0.05f},
         true},
        {"placement offsets in metres", placed, true, {1, 2, 3}, {0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}, false},
        {"no vertices",
         {GdtfModelPart{std::make_shared<Mesh>()}},
         true,
         {0, 0, 0},
         {-0.1f, -0.1f, -0.1f},
         {0.1f, 0.1f, 0.1f},
         true},
        {"not loaded: the 0.2 m cube", {}, false, {0, 0, 0}, {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, true},
    };
    const wxSize size = preview->GetClientSize();
    ASSERT_GT(size.x, 0);
    ASSERT_GT(size.y, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        preview->SetModel(c.parts, c.loaded);
        EXPECT_NEAR(camera.targetX, c.target[0], 1e-5f);
        EXPECT_NEAR(camera.targetY, c.target[1], 1e-5f);
        EXPECT_NEAR(camera.targetZ, c.target[2], 1e-5f);
        EXPECT_NEAR(camera.currentTargetZ, c.target[2], 1e-5f);
        const CornerReach reach = ReachOfCorners(camera, c.low, c.high, size.x, size.y);
        EXPECT_LE(reach.reach, 1.0f);
        EXPECT_GT(reach.nearestDepth, 0.0f);
        if (c.nearestDistance) {
            EXPECT_FLOAT_EQ(camera.GetDistance(), 0.5f);
        } else {
            EXPECT_GT(reach.reach, 0.9f) << "framed, not a speck";
        }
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
    const float framed = camera.distance;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    preview->ProcessWindowEvent(wheel);
    // One notch towards the user moves away.
    EXPECT_NEAR(camera.distance, framed * (1.1f + 0.1f * framed / 200.0f), 1e-3f);
    // A zoomed view is the user's: a new size does not frame it again.
    const float zoomed = camera.distance;
    frame->SetSize(wxSize(500, 260));
    shelltest::Pump(5);
    EXPECT_FLOAT_EQ(camera.distance, zoomed);
}

TEST_F(FixturePreviewTest, ANewCanvasShapeFramesTheModelAgain) {
    preview->SetModel({Box(-200, -200, 0, 200, 200, 1600)}, true);
    const float low[3] = {-0.2f, -0.2f, 0.0f};
    const float high[3] = {0.2f, 0.2f, 1.6f};
    for (const wxSize frameSize : {wxSize(600, 220), wxSize(220, 600)}) {
        frame->SetSize(frameSize);
        shelltest::Pump(5);
        const wxSize size = preview->GetClientSize();
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        const CornerReach reach = ReachOfCorners(preview->GetCamera(), low, high, size.x, size.y);
        EXPECT_LE(reach.reach, 1.0f);
        EXPECT_GT(reach.reach, 0.9f);
    }
}

TEST_F(FixturePreviewTest, OnlyOutlineEdgesAlsoForAModelWrittenFaceByFace) {
    // A box has 12 outline edges (the face diagonals lie in flat faces);
    // one open quad of two triangles has its 4 borders.
    GdtfModelPart quad;
    quad.mesh->vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.mesh->indices = {0, 1, 2, 3, 4, 5};
    // A round part faceted every 15 degrees (an open tube of 24 sides)
    // shows its two rims, not its 24 seams.
    GdtfModelPart tube;
    constexpr int kSides = 24;
    for (int side = 0; side < kSides; ++side) {
        const float angle = 2.0f * 3.1415927f * side / kSides;
        for (const float z : {0.0f, 200.0f})
            tube.mesh->vertices.insert(tube.mesh->vertices.end(), {100 * std::cos(angle), 100 * std::sin(angle), z});
    }
    for (std::uint32_t side = 0; side < kSides; ++side) {
        const std::uint32_t a = 2 * side, b = 2 * side + 1, c = 2 * ((side + 1) % kSides), d = c + 1;
        tube.mesh->indices.insert(tube.mesh->indices.end(), {a, c, d, a, d, b});
    }
    // A box with one face wound the other way still has its 12 edges.
    GdtfModelPart turned = Box(0, 0, 0, 100, 200, 300);
    std::swap(turned.mesh->indices[1], turned.mesh->indices[2]);
    std::swap(turned.mesh->indices[4], turned.mesh->indices[5]);
    struct Case {
        const char* label;
        GdtfModelPart part;
        std::size_t edges;
    };
    const Case cases[] = {
        {"box with shared corners", Box(0, 0, 0, 100, 200, 300), 12},
        {"box with a vertex list per face", SplitBox(0, 0, 0, 100, 200, 300), 12},
        {"box with a face wound the other way", turned, 12},
        {"quad with a vertex list per triangle", quad, 4},
        {"tube faceted every 15 degrees", tube, 2 * kSides},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint32_t> edges = PreviewOutlineEdges(*c.part.mesh);
        EXPECT_EQ(edges.size(), 2 * c.edges);
        for (const std::uint32_t index : edges)
            EXPECT_LT(index, c.part.mesh->vertices.size() / 3);
    }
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
