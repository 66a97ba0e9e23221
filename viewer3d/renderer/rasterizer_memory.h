#pragma once
// What the software rasteriser keeps of a frame after it is drawn. Mesa's
// llvmpipe bins a frame's triangles into scenes of up to 36 MB and frees a
// scene's bins only when it takes that scene up again for later work: a
// large frame leaves everything it binned (tens of megabytes for a festival
// rig) with the driver until as many later flushes have come. A view that
// shows one still frame for a long time hands that memory back at once.

#include <cstddef>

// Whether the current context renders with the software rasteriser whose
// scenes behave so (llvmpipe); false with no current context.
bool CurrentContextBinsScenes();

// With llvmpipe current: a few tiny flushes into a private 1 x 1 target, so
// that the rasteriser takes up (and empties) the scenes the last frame
// filled, then waits for them. Leaves the bound framebuffer, viewport,
// scissor and clear colour as they were and draws nothing into them. Does
// nothing with any other driver. Returns the flushes made.
std::size_t ReleaseRasterizerFrameMemory();
