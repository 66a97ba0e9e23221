#pragma once
// What the fixture-symbol windows need of the main window, installed by it:
// the offscreen 2D renderer of a parent window; and the seam through which
// the flow and the preview ask the user (message boxes, the type choice, the
// SVG file name), which tests replace. The views hear of new symbols through
// the scene notice.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxWindow;
class Viewer2DOffscreenRenderer;

struct FixtureTypeEntry {
    std::string displayText;        // "Spot 600 (12)"
    std::vector<std::string> keys;  // ascending, no duplicates
};

struct FixtureSymbolFlowHost {
    std::function<Viewer2DOffscreenRenderer*(wxWindow* parent)> renderer;
};
void SetFixtureSymbolFlowHost(FixtureSymbolFlowHost host);
const FixtureSymbolFlowHost& GetFixtureSymbolFlowHost();

enum class SymbolMessageIcon { Information, Error };

class FixtureSymbolAsker {
public:
    virtual ~FixtureSymbolAsker() = default;
    virtual void ShowMessage(wxWindow* parent, const std::string& title, const std::string& text,
                             SymbolMessageIcon icon);
    // The chosen entry's index, or -1 when the dialog was cancelled.
    virtual int ChooseFixtureType(wxWindow* parent, const std::vector<FixtureTypeEntry>& types);
    // The chosen path (UTF-8), nothing when cancelled.
    virtual std::optional<std::string> AskSvgExportPath(wxWindow* parent, const std::string& proposedName);
};
FixtureSymbolAsker& GetFixtureSymbolAsker();
// Null restores the real dialogs.
void SetFixtureSymbolAsker(std::shared_ptr<FixtureSymbolAsker> asker);
