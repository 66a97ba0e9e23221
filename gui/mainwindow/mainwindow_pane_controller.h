#pragma once
// The View menu's pane toggles: each shows its pane when hidden and hides it
// when shown, creating the viewport panes on first use.

#include <string>

class MainWindow;

class MainWindowPaneController {
public:
    explicit MainWindowPaneController(MainWindow* frame) : frame_(frame) {}

    void ToggleConsole();
    void ToggleDataNotebook();
    void Toggle3DViewport();
    void Toggle2DViewport();
    void Toggle2DRenderOptions();
    void ToggleLayerPanel();
    void ToggleLayoutPanel();
    void ToggleSummaryPanel();
    void ToggleRiggingPanel();

    // The toggle of one pane by its name.
    void TogglePane(const std::string& paneName);

private:
    MainWindow* frame_;
};
