/*
 * Maps a 3D render style between its setting text, its enum value, its background and the 2D
 * render mode, and loads the fixed-function light and material state. The style functions are
 * plain lookups, apart from the one that reads the configuration. The lighting functions share one
 * clamp of the occlusion strength, and ApplySceneLighting takes its ambient grey from
 * SceneAmbientLevel, so a caller who asks for the level gets the value the light model receives.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/render_frame.h"

#include <algorithm>

#include "core/config/config_manager.h"

namespace {
// The position in this table is the enum value, and the lookups cast between the two: table, enum
// and the bounds 8 and 7 below have to change together.
const char* const kStyleNames[] = {"standard",  "white",          "white_model", "textured",
                                   "wireframe", "by_device_type", "by_layer",    "by_universe"};

float AmbientStrength(bool ambientOcclusion, float strength) {
    // The negated comparison sends NaN to 0 together with zero and negative strengths; a strength
    // of 1.7 comes back as 1.
    if (!ambientOcclusion || !(strength > 0.0f)) {
        return 0.0f;
    }
    return std::min(strength, 1.0f);
}
}  // namespace

Viewer3DRenderStyle RenderStyleFromText(const std::string& text) {
    for (int i = 0; i < 8; ++i) {
        if (text == kStyleNames[i]) {
            return static_cast<Viewer3DRenderStyle>(i);
        }
    }
    return Viewer3DRenderStyle::Standard;
}

Viewer3DRenderStyle ReadRenderStyleSetting() {
    const std::optional<std::string> text = ConfigManager::Get().GetValue("viewer3d_render_style");
    return text ? RenderStyleFromText(*text) : Viewer3DRenderStyle::Standard;
}

std::string RenderStyleName(Viewer3DRenderStyle style) {
    const int value = static_cast<int>(style);
    return value >= 1 && value <= 7 ? kStyleNames[value] : "standard";
}

bool IsLightBackgroundStyle(Viewer3DRenderStyle style) {
    switch (style) {
    case Viewer3DRenderStyle::White:
    case Viewer3DRenderStyle::WhiteModel:
    case Viewer3DRenderStyle::ByDeviceType:
    case Viewer3DRenderStyle::ByLayer:
    case Viewer3DRenderStyle::ByUniverse:
        return true;
    default:
        return false;
    }
}

bool IsTexturedRenderStyle(Viewer3DRenderStyle style) { return style == Viewer3DRenderStyle::Textured; }

Viewer2DRenderMode RenderModeForStyle(Viewer3DRenderStyle style) {
    switch (style) {
    case Viewer3DRenderStyle::Wireframe:
        return Viewer2DRenderMode::Wireframe;
    case Viewer3DRenderStyle::ByDeviceType:
        return Viewer2DRenderMode::ByDeviceType;
    case Viewer3DRenderStyle::ByLayer:
        return Viewer2DRenderMode::ByLayer;
    case Viewer3DRenderStyle::ByUniverse:
        return Viewer2DRenderMode::ByUniverse;
    default:
        return Viewer2DRenderMode::White;
    }
}

float SceneAmbientLevel(bool ambientOcclusion, float strength, bool lightBackground) {
    const float a = AmbientStrength(ambientOcclusion, strength);
    // Stronger occlusion lowers the flat ambient: on a dark background strength 0 gives 0.14, 0.5
    // gives 0.085 and 1 gives 0.03.
    return lightBackground ? 0.12f - 0.10f * a : 0.14f - 0.11f * a;
}

void ApplySceneLighting(bool ambientOcclusion, float strength, bool light) {
    const float a = AmbientStrength(ambientOcclusion, strength);
    glEnable(GL_LIGHTING);
    // Mesh draws scale the model-view, which would change the length of the normals and so the
    // brightness; GL_NORMALIZE brings them back to unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);

    const float c = SceneAmbientLevel(ambientOcclusion, strength, light);
    const GLfloat modelAmbient[4] = {c, c, c, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    // Two-sided lighting shades a back face with its reversed normal, which matters for meshes
    // drawn with culling off.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);

    const float keyAmbient = light ? 0.05f : 0.08f;
    const float keyDiffuse = light ? 0.9f : 0.78f;
    const float keySpecular = light ? 0.28f : 0.35f;
    const GLfloat ka[4] = {keyAmbient, keyAmbient, keyAmbient, 1.0f};
    const GLfloat kd[4] = {keyDiffuse, keyDiffuse, keyDiffuse, 1.0f};
    const GLfloat ks[4] = {keySpecular, keySpecular, keySpecular, 1.0f};
    // A w of 0 makes the light directional. OpenGL transforms this vector by the model-view
    // current at the call, not at the draw.
    const GLfloat keyPosition[4] = {2.0f, -4.0f, 5.0f, 0.0f};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ka);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kd);
    glLightfv(GL_LIGHT0, GL_SPECULAR, ks);
    glLightfv(GL_LIGHT0, GL_POSITION, keyPosition);

    // The fill light fades with occlusion as well: at full strength 0.22 falls to 0.06 and 0.32 to
    // 0.12.
    const float g = light ? 0.22f - 0.16f * a : 0.32f - 0.2f * a;
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat fd[4] = {g, g, g + 0.04f, 1.0f};
    const GLfloat fillPosition[4] = {-1.5f, 2.0f, 1.0f, 0.0f};
    glEnable(GL_LIGHT1);
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, fd);
    glLightfv(GL_LIGHT1, GL_POSITION, fillPosition);

    glEnable(GL_COLOR_MATERIAL);
    // From here glColor supplies the ambient and diffuse material, so callers colour lit meshes
    // with the plain current colour.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const float spec = light ? 0.1f : 0.18f;
    const GLfloat ms[4] = {spec, spec, spec, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ms);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, light ? 12.0f : 24.0f);
    glShadeModel(GL_SMOOTH);
}

int SymbolViewKindForView(Viewer2DView view) {
    switch (view) {
    case Viewer2DView::Top:
        return 0;
    case Viewer2DView::Front:
        return 4;
    case Viewer2DView::Side:
        return 2;
    default:
        return 1;
    }
}
