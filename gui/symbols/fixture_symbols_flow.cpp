/*
 * Lists the scene's fixture types, lets the user choose one and ends in a preview of its captured
 * symbol views. BuildFixtureTypeList gives each type a set of keys, and FindLowestUuidFixture
 * later uses those keys to find one fixture that stands for the type. RunGenerateFixtureSymbols
 * then captures that fixture offscreen, calibrates the views and opens the preview; a failing step
 * shows a message and returns null. Questions and messages go through the asker, so the flow does
 * not depend on a particular dialog.
 */
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/symbols/fixture_symbols_flow.h"

#include <algorithm>
#include <map>
#include <set>

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/scene/fixture_type_name.h"
#include "gui/symbols/symbol_capture.h"
#include "gui/symbols/symbol_preview_window.h"
#include "viewer3d/resources/model_path_resolver.h"
#include "viewer3d/symbol_calibration.h"

namespace {

constexpr const char* kTitle = "Generate Fixture Symbols";

// The type a fixture is listed under, named and counted as the summary and
// the tables do (a fixture whose GDTF could not be read goes with its GDTF
// file's name); "Unnamed fixture" for one without either.
std::string TypeLabel(const Fixture& fixture) {
    const std::string_view shown = FixtureShownTypeName(fixture);
    return shown.empty() ? std::string("Unnamed fixture") : std::string(shown);
}

// Byte order over the shorter length; a prefix sorts first.
bool UuidLess(const std::string& a, const std::string& b) {
    // For "ab" and "abc" the first two bytes are equal, so the lengths decide: 2 < 3 puts "ab"
    // first. Equal strings give false, as a strict ordering must.
    const int c = a.compare(0, std::min(a.size(), b.size()), b, 0, std::min(a.size(), b.size()));
    return c != 0 ? c < 0 : a.size() < b.size();
}

ConfigManager& Config() { return ConfigManagerGuiConfigServices::Instance().GetConfigManager(); }

}  // namespace

std::vector<FixtureTypeEntry> BuildFixtureTypeList(const MvrScene& scene) {
    struct Tally {
        int count = 0;
        std::set<std::string> keys;
    };
    // The map sorts by label, so the list comes out in the same order whatever the order of
    // scene.fixtures.
    std::map<std::string, Tally> labels;
    for (const auto& [uuid, fixture] : scene.fixtures) {
        Tally& tally = labels[TypeLabel(fixture)];
        ++tally.count;
        if (!fixture.gdtfSpec.empty()) {
            // The set drops repeats: two fixtures with the same label, GDTF and type name count as
            // 2 but leave one path key and one name key. The path is normalized here and again in
            // FixtureMatchesTypeKeys; the two must stay alike or the keys no longer match.
            tally.keys.insert(NormalizeModelPath(fixture.gdtfSpec));
        }
        if (!fixture.typeName.empty()) {
            tally.keys.insert(fixture.typeName);
        }
    }
    std::vector<FixtureTypeEntry> list;
    for (const auto& [label, tally] : labels) {
        list.push_back({label + " (" + std::to_string(tally.count) + ")", {tally.keys.begin(), tally.keys.end()}});
    }
    return list;
}

std::vector<FixtureTypeEntry> BuildFixtureTypeList() { return BuildFixtureTypeList(Config().GetScene()); }

// Either key is enough, so a fixture with a different GDTF still matches through its type name.
// Empty fields are never looked up, and a fixture with neither field matches nothing.
bool FixtureMatchesTypeKeys(const Fixture& fixture, const std::vector<std::string>& keys) {
    const auto has = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    if (!fixture.gdtfSpec.empty() && has(NormalizeModelPath(fixture.gdtfSpec))) {
        return true;
    }
    return !fixture.typeName.empty() && has(fixture.typeName);
}

std::string FindLowestUuidFixture(const std::unordered_map<std::string, Fixture>& fixtures,
                                  const std::vector<std::string>& keys) {
    std::string lowest;
    for (const auto& [uuid, fixture] : fixtures) {
        // An empty string means that none has been found yet. The map has no fixed order, so
        // taking the lowest uuid makes the choice repeatable for the same scene.
        if (FixtureMatchesTypeKeys(fixture, keys) && (lowest.empty() || UuidLess(uuid, lowest))) {
            lowest = uuid;
        }
    }
    return lowest;
}

GenerateFixtureSymbolsDialog::GenerateFixtureSymbolsDialog(wxWindow* parent, const std::vector<FixtureTypeEntry>& types)
    : wxDialog(parent, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Select fixture type to generate symbols:"), 0, wxALL, 8);
    wxArrayString items;
    for (const FixtureTypeEntry& type : types) {
        items.Add(wxString::FromUTF8(type.displayText));
    }
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(460, 240), items, wxLB_SINGLE);
    // Preselects the first type so that OK works at once; an empty list has no item 0 to select.
    if (!types.empty()) {
        list_->SetSelection(0);
    }
    sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // The button sizer can be null on platforms that do not place dialog buttons this way.
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL)) {
        sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    }
    SetSizerAndFit(sizer);
}

int GenerateFixtureSymbolsDialog::GetSelection() const { return list_ ? list_->GetSelection() : -1; }

SymbolPreviewWindow* RunGenerateFixtureSymbols(wxWindow* parent, Viewer2DOffscreenRenderer* renderer) {
    FixtureSymbolAsker& asker = GetFixtureSymbolAsker();
    const std::vector<FixtureTypeEntry> types = BuildFixtureTypeList();
    if (types.empty()) {
        asker.ShowMessage(parent, kTitle, "No fixtures available in this project.", SymbolMessageIcon::Information);
        return nullptr;
    }
    const int index = asker.ChooseFixtureType(parent, types);
    // The index refers to the types list built above. A value outside it, such as the -1 of a list
    // without a selection, ends the flow without a message.
    if (index < 0 || index >= static_cast<int>(types.size())) {
        return nullptr;
    }
    // Checked only after the choice, so an empty project or a cancelled dialog never leads to a
    // renderer message.
    if (!renderer) {
        asker.ShowMessage(parent, kTitle, "Could not prepare offscreen renderer.", SymbolMessageIcon::Error);
        return nullptr;
    }
    ConfigManager& config = Config();
    const std::string uuid = FindLowestUuidFixture(config.GetScene().fixtures, types[index].keys);
    // A type whose fixtures have neither a GDTF path nor a type name has no keys, so no fixture
    // matches it and the flow stops here.
    if (uuid.empty()) {
        asker.ShowMessage(parent, kTitle, "Could not isolate a fixture instance for this fixture type.",
                          SymbolMessageIcon::Error);
        return nullptr;
    }
    // Square-on views: the calibration fits them to the unrotated model.
    SymbolCaptureOptions options;
    options.stripRotation = true;
    options.captureColor = "#3FA9F5";
    options.colorize = true;
    options.width = 1200;
    options.height = 1200;
    SymbolCaptureResult capture = CaptureFixtureSymbolViews(*renderer, config, SymbolCaptureTarget{0, uuid}, options);
    if (!capture.success) {
        asker.ShowMessage(parent, kTitle, capture.error, SymbolMessageIcon::Error);
        return nullptr;
    }
    std::string error;
    // Calibration works on capture.views in place, so it must come before the views are moved into
    // the preview window.
    if (!CalibrateSymbolViews(config, uuid, capture.views, error)) {
        asker.ShowMessage(parent, kTitle, error, SymbolMessageIcon::Error);
        return nullptr;
    }
    auto* preview = new SymbolPreviewWindow(parent, std::move(capture.views), uuid);
    preview->Show();
    return preview;
}

void GenerateFixtureSymbols(wxWindow* parent) {
    const FixtureSymbolFlowHost& host = GetFixtureSymbolFlowHost();
    // The host's renderer function is called before the type list is built, even if the project
    // turns out to have no fixtures. A host without one passes null, which is reported after the
    // choice.
    RunGenerateFixtureSymbols(parent, host.renderer ? host.renderer(parent) : nullptr);
}
