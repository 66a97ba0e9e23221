#pragma once
// One frame of a viewer: copies the frame settings, prepares the visible
// set, draws the opaque frame and the overlays and finishes the frame, also
// when a pass throws (the exception goes on to the caller).

#include <string>

#include "viewer3d/renderer/render_frame.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

class Viewer3DController;

class RenderPipeline {
public:
    explicit RenderPipeline(Viewer3DController& controller);
    // A frame still prepared here is finished with a WARN line.
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    void Execute(const RenderFrameContext& context);

    const RenderFrameContext& Context() const { return context_; }
    const ViewMatrices& Matrices() const { return matrices_; }
    bool FramePrepared() const { return framePrepared_; }

    // The teardown line for a frame left prepared.
    static std::string TeardownMessage(bool visibleSetPrepared, const RenderFrameContext& context);

private:
    Viewer3DController& controller_;
    RenderFrameContext context_;
    ViewMatrices matrices_;
    const Viewer3DVisibleSet* visibleSet_ = nullptr;
    Viewer3DVisibleSet ownedSet_;
    bool framePrepared_ = false;
};
