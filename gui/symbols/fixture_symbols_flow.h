#pragma once
// The "Generate Fixture Symbols" flow: the user picks one of the project's
// fixture types, one instance of it (the smallest UUID) is captured in the
// offscreen 2D viewer, traced, calibrated onto its model and shown in the
// symbol preview, from which the views are stored in the GDTF. Every
// failure ends in a message box titled "Generate Fixture Symbols".

#include <string>
#include <unordered_map>
#include <vector>

#include <wx/dialog.h>

#include "core/scene/scene_types.h"
#include "gui/symbols/symbol_flow_host.h"

class wxListBox;
class SymbolPreviewWindow;

// The types of the scene's fixtures by label (the type name, or "Unnamed
// fixture"), in byte order of the labels.
std::vector<FixtureTypeEntry> BuildFixtureTypeList(const MvrScene& scene);
// Of the current project's scene.
std::vector<FixtureTypeEntry> BuildFixtureTypeList();

// By its normalised GDTF path, else by its type name.
bool FixtureMatchesTypeKeys(const Fixture& fixture, const std::vector<std::string>& keys);
// The smallest matching UUID (byte order, a prefix first); empty when none.
std::string FindLowestUuidFixture(const std::unordered_map<std::string, Fixture>& fixtures,
                                  const std::vector<std::string>& keys);

class GenerateFixtureSymbolsDialog : public wxDialog {
public:
    GenerateFixtureSymbolsDialog(wxWindow* parent, const std::vector<FixtureTypeEntry>& types);
    int GetSelection() const;
    wxListBox* GetList() const { return list_; }

private:
    wxListBox* list_ = nullptr;
};

// The menu's entry, with the main window as parent.
void GenerateFixtureSymbols(wxWindow* parent);
// The same with the renderer given; the preview shown, or null when the flow
// ended before it.
SymbolPreviewWindow* RunGenerateFixtureSymbols(wxWindow* parent, Viewer2DOffscreenRenderer* renderer);
