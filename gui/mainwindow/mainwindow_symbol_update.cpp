// The fixture-symbol auto-update after a project load: the first fixture of
// every type is queued, and one type per turn of the event loop is
// inspected and, when its GDTF lacks this application's views, captured,
// calibrated and written back. Progress goes to status field 0 (cleared
// after a while unless replaced), the closing summary to the console too.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/process_memory.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "gui/console/console_panel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/symbols/fixture_symbol_services.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

constexpr const char* kPrefix = "Fixture symbol auto-update: ";
constexpr int kCaptureSize = 1200;
// The pause between two turns of a run: long enough for the window to draw
// a frame and take the user's input in between.
constexpr int kSymbolTurnGapMs = 30;

std::string FixtureAutoUpdateTypeKey(const Fixture& fixture) {
    if (!fixture.typeName.empty()) {
        return fixture.typeName;
    }
    if (!fixture.gdtfSpec.empty()) {
        return NormalizeModelPath(fixture.gdtfSpec);
    }
    return {};
}

}  // namespace

std::string FixtureAutoUpdateDisplayName(const Fixture& fixture) {
    if (!fixture.typeName.empty()) {
        return fixture.typeName;
    }
    if (!fixture.name.empty()) {
        return fixture.name;
    }
    if (!fixture.gdtfSpec.empty()) {
        return PathToUtf8String(PathFromUtf8(fixture.gdtfSpec).filename());
    }
    return "unknown fixture";
}

void ReportFixtureAutoUpdate(MainWindow& window, ConsolePanel* console, const std::string& message, bool toConsole) {
    window.ReportFixtureAutoUpdateStatus(console, message, toConsole);
}

void MainWindow::ReportFixtureAutoUpdateStatus(ConsolePanel* console, const std::string& message, bool toConsole) {
    if (!symbolStatusTimer_) {
        // An id of its own, so that no other timer of the window reaches the handler.
        static const int timerId = wxWindow::NewControlId();
        symbolStatusTimer_ = std::make_unique<wxTimer>(this, timerId);
        Bind(wxEVT_TIMER, &MainWindow::OnFixtureAutoUpdateStatusTimer, this, timerId);
    }
    const wxString text = wxString::FromUTF8(message);
    if (wxStatusBar* status = GetStatusBar()) {
        status->SetStatusText(text, 0);
    }
    lastAutoUpdateMessage_ = text;
    symbolStatusTimer_->StartOnce(symbolStatusPeriodMs_);
    if (toConsole && console) {
        console->AppendMessage(text);
    }
}

void MainWindow::OnFixtureAutoUpdateStatusTimer(wxTimerEvent&) {
    if (lastAutoUpdateMessage_) {
        wxStatusBar* status = GetStatusBar();
        if (status && status->GetStatusText(0) == *lastAutoUpdateMessage_) {
            status->SetStatusText(wxString(), 0);
        }
    }
    lastAutoUpdateMessage_.reset();
}

std::string MainWindow::BuildFixtureSymbolAutoUpdateSummary() const {
    std::string summary = "Fixture symbol auto-update summary:";
    if (symbolAutoUpdateGeneratedTypes_.empty()) {
        summary += " no fixture types generated.";
    } else {
        summary += " generated " + std::to_string(symbolAutoUpdateGeneratedTypes_.size()) + " fixture type(s): ";
        for (std::size_t i = 0; i < symbolAutoUpdateGeneratedTypes_.size(); ++i) {
            summary += (i > 0 ? ", " : "") + symbolAutoUpdateGeneratedTypes_[i];
        }
        summary += ".";
    }
    if (symbolAutoUpdateErrors_.empty()) {
        summary += " Errors: none.";
    } else {
        summary += " Errors (" + std::to_string(symbolAutoUpdateErrors_.size()) + "): ";
        for (std::size_t i = 0; i < symbolAutoUpdateErrors_.size() && i < 3; ++i) {
            summary += (i > 0 ? " | " : "") + symbolAutoUpdateErrors_[i];
        }
        if (symbolAutoUpdateErrors_.size() > 3) {
            summary += " | ...";
        }
        summary += ".";
    }
    return summary;
}

void MainWindow::ClearFixtureSymbolAutoUpdate() {
    symbolAutoUpdateQueue_.clear();
    symbolAutoUpdateSeenTypes_.clear();
    symbolAutoUpdateGeneratedTypes_.clear();
    symbolAutoUpdateGeneratedSet_.clear();
    symbolAutoUpdateErrors_.clear();
    symbolAutoUpdateRunning_ = false;
    symbolAutoUpdateAwaitingFrame_ = false;
    if (symbolStartTimer_) {
        symbolStartTimer_->Stop();
    }
}

void MainWindow::StartFixtureSymbolAutoUpdateAfterFirstFrame(int delayMs) {
    symbolAutoUpdateAwaitingFrame_ = true;
    const wxWeakRef<MainWindow> self(this);
    // The start-up splash goes as soon as the loaded scene is on screen;
    // the symbols are made behind it, in the window the user already sees.
    auto start = [self] {
        if (self) {
            self->CompleteStartupSplashInitialization();
        }
        if (self && self->symbolAutoUpdateAwaitingFrame_) {
            self->StartFixtureSymbolAutoUpdateForLoadedScene();
        }
    };
    // A frame that does not come (the window minimised, a dialog up) holds
    // the run back for a while only.
    if (!symbolStartTimer_) {
        symbolStartTimer_ = std::make_unique<wxTimer>();
        symbolStartTimer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            CompleteStartupSplashInitialization();
            if (symbolAutoUpdateAwaitingFrame_) {
                StartFixtureSymbolAutoUpdateForLoadedScene();
            }
        });
    }
    // With a delay the run begins that long after the frame, through the
    // same timer.
    const auto afterFrame = [self, start, delayMs] {
        if (!self) {
            return;
        }
        if (delayMs > 0) {
            self->symbolStartTimer_->StartOnce(delayMs);
        } else {
            self->CallAfter(start);
        }
    };
    if (!viewport3D_ || !viewport3D_->IsShownOnScreen()) {
        CallAfter(afterFrame);
        return;
    }
    viewport3D_->CallAfterCompleteFrame(afterFrame);
    symbolStartTimer_->StartOnce(3000 + std::max(delayMs, 0));
}

void MainWindow::StartFixtureSymbolAutoUpdateForLoadedScene() {
    ClearFixtureSymbolAutoUpdate();
    const MvrScene& scene = services_->GetConfigManager().GetScene();
    // A fixed order: the fixtures by key.
    std::vector<const std::pair<const std::string, Fixture>*> fixtures;
    fixtures.reserve(scene.fixtures.size());
    for (const auto& entry : scene.fixtures) {
        fixtures.push_back(&entry);
    }
    std::sort(fixtures.begin(), fixtures.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : fixtures) {
        const std::string key = FixtureAutoUpdateTypeKey(entry->second);
        if (!key.empty() && symbolAutoUpdateSeenTypes_.insert(key).second) {
            symbolAutoUpdateQueue_.push_back(entry->first);
        }
    }
    symbolAutoUpdateSeenTypes_.clear();
    if (symbolAutoUpdateQueue_.empty()) {
        ReportFixtureAutoUpdate(*this, consolePanel_, std::string(kPrefix) + "no fixtures queued.", false);
        ReportFixtureAutoUpdate(*this, consolePanel_, "Fixture symbol auto-update summary: no fixtures queued.", true);
        std::function<void()> callback = std::move(postLoadCallback_);
        postLoadCallback_ = {};
        if (callback) {
            callback();
        }
        return;
    }
    symbolAutoUpdateRunning_ = true;
    ReportFixtureAutoUpdate(*this, consolePanel_, std::string(kPrefix) + "started.", false);
    QueueNextFixtureSymbolAutoUpdate();
}

// One turn posted at a time: a run started while a turn of an earlier run
// is still posted goes on with that turn. Each turn is a timer of its own a
// moment after the one before, not a queued call: queued calls all run in
// one pass of the toolkit's loop, so a run of captures would hold the
// window's frames and the user's input back until its end.
void MainWindow::QueueNextFixtureSymbolAutoUpdate() {
    if (symbolAutoUpdateTurnPosted_) {
        return;
    }
    symbolAutoUpdateTurnPosted_ = true;
    if (!symbolTurnTimer_) {
        static const int timerId = wxWindow::NewControlId();
        symbolTurnTimer_ = std::make_unique<wxTimer>(this, timerId);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { ProcessNextFixtureSymbolAutoUpdate(); }, timerId);
    }
    symbolTurnTimer_->StartOnce(kSymbolTurnGapMs);
}

// The summary and the post-load callback of a run that ended.
void MainWindow::FinishFixtureSymbolAutoUpdate() {
    ReportFixtureAutoUpdate(*this, consolePanel_, BuildFixtureSymbolAutoUpdateSummary(), true);
    // The captures are over: their context goes now, not when the panel
    // has been idle for a while.
    if (offscreenRenderer_ && offscreenRenderer_->GetViewer()) {
        offscreenRenderer_->GetViewer()->ReleaseContextWhileHidden();
    }
    // What the run freed (its captures, that context and the driver's
    // memory of it) goes back to the system instead of staying with the
    // allocator.
    ReturnFreedMemoryToSystem();
    std::function<void()> callback = std::move(postLoadCallback_);
    postLoadCallback_ = {};
    if (callback) {
        callback();
    }
}

void MainWindow::ProcessNextFixtureSymbolAutoUpdate() {
    symbolAutoUpdateTurnPosted_ = false;
    if (!symbolAutoUpdateRunning_) {
        return;
    }
    // A load or an import under way lets the loop turn for its progress
    // while it walks the scene; a capture then would take the scene's
    // items from under it. The run waits until the views are back.
    if (viewerSuspensionCount_ > 0) {
        QueueNextFixtureSymbolAutoUpdate();
        return;
    }
    if (symbolAutoUpdateQueue_.empty()) {
        symbolAutoUpdateRunning_ = false;
        ReportFixtureAutoUpdate(*this, consolePanel_, std::string(kPrefix) + "completed.", false);
        FinishFixtureSymbolAutoUpdate();
        return;
    }
    const std::string uuid = symbolAutoUpdateQueue_.back();
    symbolAutoUpdateQueue_.pop_back();
    const MvrScene& scene = services_->GetConfigManager().GetScene();
    const auto found = scene.fixtures.find(uuid);
    if (found == scene.fixtures.end()) {
        QueueNextFixtureSymbolAutoUpdate();
        return;
    }
    const Fixture fixture = found->second;
    const std::string name = FixtureAutoUpdateDisplayName(fixture);
    const std::string key = FixtureAutoUpdateTypeKey(fixture);
    if (key.empty() || !symbolAutoUpdateSeenTypes_.insert(key).second) {
        QueueNextFixtureSymbolAutoUpdate();
        return;
    }
    auto report = [this](const std::string& message) {
        ReportFixtureAutoUpdate(*this, consolePanel_, std::string(kPrefix) + message, false);
    };

    FixtureSymbolServices& symbols = GetFixtureSymbolServices();
    FixtureSymbolInspection inspection;
    std::string error;
    if (!symbols.InspectFixtureSymbolViews(fixture, scene, inspection, error)) {
        if (!error.empty()) {
            report("skipped '" + name + "' (inspection error: " + error + ").");
            symbolAutoUpdateErrors_.push_back("Skipped '" + name + "': " + error);
        }
        QueueNextFixtureSymbolAutoUpdate();
        return;
    }
    if (!inspection.auditWarning.empty()) {
        report("warning for '" + name + "' (" + inspection.auditWarning + ").");
    }
    if (!inspection.gdtfFound || !inspection.needsUpdate) {
        // A type that gets no symbol of this application is named, with the
        // reason, so that an empty plan symbol is explained.
        const char* reason = !inspection.gdtfFound ? "its GDTF file was not found"
                             : inspection.makersOwn
                                 ? "its GDTF carries its maker's own symbol files, which are kept as they are"
                                 : nullptr;
        if (reason != nullptr) {
            const std::string line = std::string(kPrefix) + "no symbols generated for '" + name + "': " + reason + ".";
            Logger::Instance().Log(Logger::WARN, line);
            ReportFixtureAutoUpdate(*this, consolePanel_, line, true);
        }
        QueueNextFixtureSymbolAutoUpdate();
        return;
    }
    report("generating symbols for '" + name + "'.");
    // The symbols are the program's own upkeep of the scene, made again at
    // every load: their capture and their files are no change of the
    // user's, so a project without unsaved changes stays without them.
    struct KeepClean {
        ConfigManager& config;
        bool wasClean;
        ~KeepClean() {
            if (wasClean) {
                config.MarkSaved();
            }
        }
    } keepClean{services_->GetConfigManager(), !services_->GetConfigManager().IsDirty()};

    // A type whose file, mode and scale were captured before in this
    // session gets the views it had then.
    const std::string& gdtfPath = !inspection.scenePath.empty() ? inspection.scenePath : inspection.libraryPath;
    const std::optional<std::string> memoKey = SymbolViewsMemo::KeyFor(gdtfPath, fixture);
    std::vector<TracedSymbolView> views;
    if (const std::vector<TracedSymbolView>* known = memoKey ? symbolViewsMemo_.Find(*memoKey) : nullptr) {
        views = *known;
    } else {
        Viewer2DOffscreenRenderer* renderer = GetViewer2DOffscreenRenderer();
        if (!renderer) {
            symbolAutoUpdateRunning_ = false;
            report("stopped (offscreen renderer unavailable).");
            symbolAutoUpdateErrors_.push_back("Stopped: offscreen renderer unavailable");
            FinishFixtureSymbolAutoUpdate();
            return;
        }
        SymbolCaptureRequest request;
        request.fixtureUuid = uuid;
        request.highlightColor = "#3FA9F5";
        request.width = kCaptureSize;
        request.height = kCaptureSize;
        request.stripRotation = true;
        error.clear();
        if (!symbols.CaptureFixtureSymbolViews(*renderer, request, views, error)) {
            report("failed to capture symbols for '" + name + "' (" +
                   (error.empty() ? "unknown capture error" : error) + ").");
            symbolAutoUpdateErrors_.push_back("Capture failed for '" + name + "'");
            QueueNextFixtureSymbolAutoUpdate();
            return;
        }
        error.clear();
        if (!symbols.CalibrateSymbolViews(views, uuid, error)) {
            report("failed to calibrate symbols for '" + name + "' (" +
                   (error.empty() ? "unknown calibration error" : error) + ").");
            symbolAutoUpdateErrors_.push_back("Calibration failed for '" + name + "'");
            QueueNextFixtureSymbolAutoUpdate();
            return;
        }
        if (memoKey) {
            symbolViewsMemo_.Remember(*memoKey, views);
        }
    }
    SymbolApplyOptions options;
    options.writeSceneCopy = true;
    options.updateLibrary = true;
    error.clear();
    if (symbols.ApplySymbolViewsToFixtureGdtf(views, uuid, error, options)) {
        const char* place = inspection.libraryPath.empty() ? "scene"
                            : inspection.scenePath.empty() ? "library"
                                                           : "scene and library";
        report("symbols generated for '" + name + "' and " + place + " GDTF updated.");
        if (symbolAutoUpdateGeneratedSet_.insert(name).second) {
            symbolAutoUpdateGeneratedTypes_.push_back(name);
        }
        RefreshAfterSymbolUpdate();
    } else {
        report("failed to apply symbols for '" + name + "' (" + (error.empty() ? "unknown apply error" : error) + ").");
        symbolAutoUpdateErrors_.push_back("Apply failed for '" + name + "'");
    }
    QueueNextFixtureSymbolAutoUpdate();
}
