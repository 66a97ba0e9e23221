/*
 * Converts 2D viewer settings to and from a layout's 2D view element, and applies such settings
 * for the length of a scope. The two Make functions mirror each other field by field, so a setting
 * added to one has to be added to the other or it is lost on a round trip. ScopedViewer2DState
 * captures the source's settings, applies the new ones to the target, and on Restore or
 * destruction applies the captured ones to the source.
 */
#include "gui/standins/viewer2d_settings_scope.h"

#include <algorithm>

#include "core/config/config_manager.h"

namespace viewer2d {

Viewer2DSettings MakeViewer2DSettings(const layouts::Layout2DViewDefinition& view) {
    Viewer2DSettings s;
    s.viewState.offsetX = view.camera.offsetPixelsX;
    s.viewState.offsetY = view.camera.offsetPixelsY;
    s.viewState.zoom = view.camera.zoom;
    s.viewState.viewportWidth = view.camera.viewportWidth;
    s.viewState.viewportHeight = view.camera.viewportHeight;
    s.viewState.view = view.camera.view;
    const layouts::LayoutRenderOptions& o = view.renderOptions;
    s.renderMode = o.renderMode;
    s.darkMode = o.darkMode;
    s.topFixturesInverted = o.forceBottomViewForTopFixtures;
    s.showGrid = o.showGrid;
    s.gridStyle = o.gridStyle;
    s.gridColorR = o.gridColorR;
    s.gridColorG = o.gridColorG;
    s.gridColorB = o.gridColorB;
    s.gridDrawAbove = o.gridDrawAbove;
    s.showRulers = o.showRuler;
    // Ruler colours and label switches are packed in groups of three by channel or label kind, not
    // by index: for i = 1 the red, green and blue of ruler colour 1 go to slots 1, 4 and 7.
    // MakeLayout2DViewDefinition unpacks with the same offsets, so both loops must change
    // together.
    for (int i = 0; i < 3; ++i) {
        s.rulerColors[i] = o.rulerColorR[i];
        s.rulerColors[3 + i] = o.rulerColorG[i];
        s.rulerColors[6 + i] = o.rulerColorB[i];
        s.labelSwitches[i] = o.showLabelName[i];
        s.labelSwitches[3 + i] = o.showLabelId[i];
        s.labelSwitches[6 + i] = o.showLabelDmx[i];
        s.labelOffsetDistance[i] = o.labelOffsetDistance[i];
        s.labelOffsetAngle[i] = o.labelOffsetAngle[i];
    }
    s.labelFontSizeName = o.labelFontSizeName;
    s.labelFontSizeId = o.labelFontSizeId;
    s.labelFontSizeDmx = o.labelFontSizeDmx;
    s.hiddenLayers = view.hiddenLayers;
    s.hiddenFixtureTypes = view.hiddenFixtureTypes;
    return s;
}

layouts::Layout2DViewDefinition MakeLayout2DViewDefinition(const Viewer2DSettings& s,
                                                           const layouts::LayoutFrame& frame) {
    layouts::Layout2DViewDefinition view;
    view.frame = frame;
    view.camera.offsetPixelsX = s.viewState.offsetX;
    view.camera.offsetPixelsY = s.viewState.offsetY;
    view.camera.zoom = s.viewState.zoom;
    // Each axis falls back on its own: a stored viewport of 0 x 600 with a 400 x 300 frame gives a
    // camera of 400 x 600.
    view.camera.viewportWidth = s.viewState.viewportWidth > 0 ? s.viewState.viewportWidth : frame.width;
    view.camera.viewportHeight = s.viewState.viewportHeight > 0 ? s.viewState.viewportHeight : frame.height;
    view.camera.view = s.viewState.view;
    layouts::LayoutRenderOptions& o = view.renderOptions;
    o.renderMode = s.renderMode;
    o.darkMode = s.darkMode;
    o.forceBottomViewForTopFixtures = s.topFixturesInverted;
    o.showGrid = s.showGrid;
    o.gridStyle = s.gridStyle;
    o.gridColorR = s.gridColorR;
    o.gridColorG = s.gridColorG;
    o.gridColorB = s.gridColorB;
    o.gridDrawAbove = s.gridDrawAbove;
    o.showRuler = s.showRulers;
    for (int i = 0; i < 3; ++i) {
        o.rulerColorR[i] = s.rulerColors[i];
        o.rulerColorG[i] = s.rulerColors[3 + i];
        o.rulerColorB[i] = s.rulerColors[6 + i];
        o.showLabelName[i] = s.labelSwitches[i];
        o.showLabelId[i] = s.labelSwitches[3 + i];
        o.showLabelDmx[i] = s.labelSwitches[6 + i];
        o.labelOffsetDistance[i] = s.labelOffsetDistance[i];
        o.labelOffsetAngle[i] = s.labelOffsetAngle[i];
    }
    o.labelFontSizeName = s.labelFontSizeName;
    o.labelFontSizeId = s.labelFontSizeId;
    o.labelFontSizeDmx = s.labelFontSizeDmx;
    view.hiddenLayers = s.hiddenLayers;
    view.hiddenFixtureTypes = s.hiddenFixtureTypes;
    return view;
}

layouts::Layout2DViewDefinition CaptureLayout2DViewDefinition(const Viewer2DPanel* viewer,
                                                              const ConfigManager& config,
                                                              const layouts::LayoutFrame& frame) {
    Viewer2DSettings settings = CaptureViewer2DSettings(viewer, config);
    settings.ResolveTopFixturesInverted(config);
    layouts::LayoutFrame used = frame;
    // One bad dimension replaces both, so a 400 x 0 frame does not keep its 400. Otherwise the
    // frame's size overwrites the viewport's. Either way the frame and the settings go on with the
    // same size.
    if (used.width <= 0 || used.height <= 0) {
        used.width = settings.viewState.viewportWidth;
        used.height = settings.viewState.viewportHeight;
    } else {
        settings.viewState.viewportWidth = used.width;
        settings.viewState.viewportHeight = used.height;
    }
    return MakeLayout2DViewDefinition(settings, used);
}

// previous_ is filled in the initializer list, before the body overwrites the configuration;
// capturing any later would save the new settings as the old ones. The configuration is held by
// reference and must outlive this object.
ScopedViewer2DState::ScopedViewer2DState(Viewer2DPanel* target, Viewer2DRenderPanel* targetOptions,
                                         ConfigManager& config, const Viewer2DSettings& settings,
                                         Viewer2DPanel* source, Viewer2DRenderPanel* sourceOptions,
                                         bool writeViewToConfig)
    : source_(source),
      sourceOptions_(sourceOptions),
      config_(config),
      previous_(CaptureViewer2DSettings(source, config)),
      writeViewToConfig_(writeViewToConfig) {
    ApplyViewer2DSettings(target, targetOptions, config, settings, writeViewToConfig, true);
}

ScopedViewer2DState::~ScopedViewer2DState() { Restore(); }

void ScopedViewer2DState::Restore() {
    if (restored_) {
        return;
    }
    // Set before applying, so a call that comes back here while the panels update returns at once,
    // and the destructor does nothing after an explicit Restore.
    restored_ = true;
    // The weak references give null once a panel has been destroyed. ApplyViewer2DSettings then
    // skips that panel but still writes the configuration.
    ApplyViewer2DSettings(source_.get(), sourceOptions_.get(), config_, previous_, writeViewToConfig_, true);
}

}  // namespace viewer2d
