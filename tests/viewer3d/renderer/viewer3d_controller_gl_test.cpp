// The renderer core's colour reaches OpenGL: black drawing shows white on
// the dark wireframe plan and stays black in the other modes.
#include <gtest/gtest.h>

#include "gl_test_fixture.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// A 32 x 32 pixel quad in the middle of a 64 x 64 target, in the controller's
// colour for black.
testsupport::RgbaImage DrawBlackQuad(testsupport::GlTestContext& gl, Viewer3DController& controller) {
    gl.Clear(0.1f, 0.1f, 0.1f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    controller.SetColor(-0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(16, 16);
    glVertex2f(48, 16);
    glVertex2f(48, 48);
    glVertex2f(16, 48);
    glEnd();
    return gl.ReadPixels();
}

TEST(Viewer3DControllerGl, BlackTurnsWhiteOnlyAfterADarkWireframeFrame) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    const testsupport::Rgba clear{26, 26, 26, 255};
    Viewer3DController controller;
    controller.SetDarkMode(true);

    controller.SetFrameRenderMode(Viewer2DRenderMode::Wireframe);
    const testsupport::RgbaImage wireframe = DrawBlackQuad(gl, controller);
    EXPECT_EQ(wireframe.At(32, 32), (testsupport::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(wireframe.At(4, 4), clear);
    EXPECT_NEAR(static_cast<double>(wireframe.CountOffColor(clear)), 1024.0, 32.0);

    controller.SetFrameRenderMode(Viewer2DRenderMode::ByDeviceType);
    const testsupport::RgbaImage byType = DrawBlackQuad(gl, controller);
    EXPECT_EQ(byType.At(32, 32), (testsupport::Rgba{0, 0, 0, 255}));
    EXPECT_NEAR(static_cast<double>(byType.CountOffColor(clear)), 1024.0, 32.0);

    controller.SetDarkMode(false);
    controller.SetFrameRenderMode(Viewer2DRenderMode::Wireframe);
    EXPECT_EQ(DrawBlackQuad(gl, controller).At(32, 32), (testsupport::Rgba{0, 0, 0, 255}));
}

}  // namespace
