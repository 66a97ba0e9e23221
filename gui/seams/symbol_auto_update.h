#pragma once
// The main window's restart of the automatic fixture-symbol update, as the
// table editors call it: requests are counted, and passed on to the handler
// the main window installs (none until the update itself is built).

#include <functional>

namespace symbol_auto_update {

void RequestFixtureSymbolAutoUpdate();
void SetHandler(std::function<void()> handler);
int RequestCount();
void ClearRequests();

}  // namespace symbol_auto_update
