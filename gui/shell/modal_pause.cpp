/*
 * Counts nested pauses in one shared state and tells the installed handler only when the count
 * leaves zero or returns to it.
 */
#include "gui/shell/modal_pause.h"

#include <utility>

namespace modal_pause {
namespace {

struct State {
    const void* owner = nullptr;
    Handler handler;
    int depth = 0;
};

State& TheState() {
    static State state;
    return state;
}

void Tell(bool paused) {
    // A copy: the handler may uninstall itself while it runs.
    const Handler handler = TheState().handler;
    if (handler) {
        handler(paused);
    }
}

}  // namespace

void Install(const void* owner, Handler handler) {
    State& state = TheState();
    // The replaced handler gets no call, so it is not told to resume.
    state.owner = owner;
    state.handler = std::move(handler);
    if (state.depth > 0) {
        Tell(true);
    }
}

void Uninstall(const void* owner) {
    State& state = TheState();
    if (state.owner == owner) {
        state.owner = nullptr;
        state.handler = nullptr;
    }
}

bool IsInstalled() { return static_cast<bool>(TheState().handler); }

bool IsPaused() { return TheState().depth > 0; }

ModalPause::ModalPause() {
    // The count changes before the handler runs, here and in the destructor, so IsPaused already
    // agrees with the value the handler receives.
    if (TheState().depth++ == 0) {
        Tell(true);
    }
}

ModalPause::~ModalPause() {
    if (--TheState().depth == 0) {
        Tell(false);
    }
}

}  // namespace modal_pause
