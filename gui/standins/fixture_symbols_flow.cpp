/*
 * Logs each run of GenerateFixtureSymbols and keeps its latest parent window, both in statics that
 * callers can also change through the returned references.
 */
#include "gui/standins/fixture_symbols_flow.h"

namespace standin {

CallLog& FixtureSymbolFlowCalls() {
    static CallLog calls;
    return calls;
}

wxWindow*& FixtureSymbolFlowParent() {
    static wxWindow* parent = nullptr;
    return parent;
}

}  // namespace standin

void GenerateFixtureSymbols(wxWindow* parent) {
    standin::FixtureSymbolFlowCalls().Record("GenerateFixtureSymbols");
    standin::FixtureSymbolFlowParent() = parent;
}
