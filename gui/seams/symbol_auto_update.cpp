/*
 * Counts requests and forwards each to the one installed handler.
 */
#include "gui/seams/symbol_auto_update.h"

namespace symbol_auto_update {
namespace {

std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}
int gRequests = 0;

}  // namespace

void RequestFixtureSymbolAutoUpdate() {
    // Counted before the handler check, so requests made with no handler still show in
    // RequestCount.
    ++gRequests;
    if (Handler()) {
        Handler()();
    }
}

void SetHandler(std::function<void()> handler) { Handler() = std::move(handler); }
int RequestCount() { return gRequests; }
void ClearRequests() { gRequests = 0; }

}  // namespace symbol_auto_update
