/*
 * Runs one frame through the controller in a fixed order: prepare the visible set, draw the opaque
 * frame, draw the overlays, finish. The settings are copied first, so the passes read the
 * pipeline's own copy, and framePrepared_ marks the span in which FinishFrame is still owed.
 * Execute pays that debt on both the normal and the throwing path, and the destructor checks the
 * flag once more.
 */
#include "viewer3d/renderer/render_pipeline.h"

#include "core/base/logger.h"
#include "viewer3d/renderer/viewer3d_controller.h"

RenderPipeline::RenderPipeline(Viewer3DController& controller) : controller_(controller) {}

std::string RenderPipeline::TeardownMessage(bool visibleSetPrepared, const RenderFrameContext& context) {
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    return std::string("RenderPipeline teardown with pending frame [framePrepared=1, visibleSetPrepared=") +
           flag(visibleSetPrepared) + ", is2DViewer=" + flag(context.is2DViewer) +
           ", wireframe=" + flag(context.wireframe) + ", useFrustumCulling=" + flag(context.culling) +
           ", hiddenLayers=" + std::to_string(context.hiddenLayers.size()) + "]";
}

RenderPipeline::~RenderPipeline() {
    if (framePrepared_) {
        Logger::Instance().Log(Logger::WARN, TeardownMessage(visibleSet_ != nullptr, context_));
        controller_.FinishFrame();
        framePrepared_ = false;
    }
}

void RenderPipeline::Execute(const RenderFrameContext& context) {
    context_ = context;
    framePrepared_ = true;
    // Its destructor runs while an exception from a pass unwinds, so the controller's frame is
    // finished before the caller sees the exception.
    struct Guard {
        RenderPipeline& pipeline;
        bool armed = true;
        ~Guard() {
            if (armed) {
                pipeline.controller_.FinishFrame();
                pipeline.visibleSet_ = nullptr;
                pipeline.framePrepared_ = false;
            }
        }
    } guard{*this};
    // The set is kept in a member, so visibleSet_ points at storage that outlives this call's
    // locals.
    ownedSet_ = controller_.PrepareVisibleSet(context_, matrices_);
    visibleSet_ = &ownedSet_;
    controller_.RenderOpaqueFrame(context_, *visibleSet_);
    controller_.RenderOverlays(context_, *visibleSet_);
    if (framePrepared_) {
        controller_.FinishFrame();
        visibleSet_ = nullptr;
        framePrepared_ = false;
    }
    guard.armed = false;
}
