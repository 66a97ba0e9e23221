#pragma once
// Least form of the "Generate Fixture Symbols" flow (choose a fixture type,
// capture, calibrate, preview and store its symbols): it records each run
// with its parent window.

#include "gui/standins/standin_calls.h"

class wxWindow;

void GenerateFixtureSymbols(wxWindow* parent);

namespace standin {
// The runs of GenerateFixtureSymbols ("GenerateFixtureSymbols" each).
CallLog& FixtureSymbolFlowCalls();
// The parent window of the last run.
wxWindow*& FixtureSymbolFlowParent();
}  // namespace standin
