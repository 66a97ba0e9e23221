#pragma once
// The application's whole working state: every named setting, the scene of
// the open project, the selection, the layer view state, the undo history and
// the dirty state. One object per process, reached by ConfigManager::Get and
// used on the GUI thread only (no lock); work on other threads receives
// copies of what it needs.
//
// Settings are texts in one flat map. Registered numeric ("float") settings
// are stored as their clamped value in "%f" form; reading one takes the
// whole trimmed text as a number or falls back to the registered default.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/scene/layer_state.h"
#include "core/config/project_session.h"
#include "core/scene/scene_types.h"
#include "core/scene/selection_state.h"
#include "core/config/undo_history.h"

// Registry entry of one numeric setting.
struct VariableDefinition {
    std::string type;  // "float" for every registered setting
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    // Older keys of the same setting, in the order they are tried.
    std::vector<std::string> aliases;
};

class ConfigManager {
public:
    // Progress of a project load: message, current step, total steps.
    using ProgressCallback = ProjectSession::ProgressCallback;

    // The one object of the process, created on first use.
    static ConfigManager& Get();

    // A store with the registered settings, the user settings file read and
    // the defaults filled in. The process uses the one of Get; tests build
    // their own.
    ConfigManager();
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    // --- Settings -------------------------------------------------------
    std::optional<std::string> GetValue(const std::string& key) const;
    // The stored text without a copy; null when the key is absent. Valid
    // until the key is set or removed next.
    const std::string* FindValue(const std::string& key) const;
    bool HasValue(const std::string& key) const;
    // Stores by the storing rule; marks the project modified when the stored
    // text changed. "gdtf_password" is never stored.
    void SetValue(const std::string& key, const std::string& value);
    // Erases the key; marks the project modified when it was present.
    void RemoveValue(const std::string& key);
    float GetFloat(const std::string& key) const;
    void SetFloat(const std::string& key, float value);
    void RegisterVariable(const std::string& key, const std::string& type, float defaultValue, float minValue,
                          float maxValue, std::vector<std::string> aliases = {});
    // The registry entry of a key, or null.
    const VariableDefinition* FindVariable(const std::string& key) const;
    const std::unordered_map<std::string, std::string>& GetAllValues() const { return values_; }

    // Writes the settings to "user_config.json"; true when the file was
    // written (the old file stays as it was otherwise).
    bool SaveUserConfig();
    // Reads "user_config.json" (construction only).
    bool LoadUserConfig();
    // Replaces the settings by a settings file (a project's "config.json"),
    // then seeds the print columns and normalises the numbers.
    bool LoadValuesFromJsonFile(const std::filesystem::path& path);
    bool SaveValuesToJsonFile(const std::filesystem::path& path) const;
    // Where "user_config.json" lives; empty when no folder is usable.
    static std::filesystem::path GetUserConfigPath();

    // The state of a new, empty project. Keeps no preference and the hidden
    // layers.
    void Reset();

    std::vector<std::string> GetFixturePrintColumns() const;
    std::vector<std::string> GetTrussPrintColumns() const;
    std::vector<std::string> GetSupportPrintColumns() const;
    std::vector<std::string> GetSceneObjectPrintColumns() const;
    // Store the keys joined by ',' and mark the project modified, whether or
    // not the text changed.
    void SetFixturePrintColumns(const std::vector<std::string>& columns);
    void SetTrussPrintColumns(const std::vector<std::string>& columns);
    void SetSupportPrintColumns(const std::vector<std::string>& columns);
    void SetSceneObjectPrintColumns(const std::vector<std::string>& columns);

    std::unordered_set<std::string> GetHiddenFixtureTypes() const;
    void SetHiddenFixtureTypes(const std::unordered_set<std::string>& types);
    bool IsFixtureTypeVisible(const std::string& typeName) const;

    // While an object lives, setting writes do not mark the project modified
    // (undo steps still do). The previous state comes back on every way out.
    class ScopedSuppressModified {
    public:
        explicit ScopedSuppressModified(ConfigManager& store);
        ~ScopedSuppressModified();
        ScopedSuppressModified(const ScopedSuppressModified&) = delete;
        ScopedSuppressModified& operator=(const ScopedSuppressModified&) = delete;

    private:
        ConfigManager& store_;
        bool previous_;
    };
    bool IsModifiedSuppressed() const { return suppressModified_; }

    // --- Scene, selection and layers ------------------------------------
    // The one scene; the object stays the same for the life of the store.
    MvrScene& GetScene() { return projectSession_.GetScene(); }
    const MvrScene& GetScene() const { return projectSession_.GetScene(); }
    ProjectSession& GetProjectSession() { return projectSession_; }

    const std::vector<std::string>& GetSelectedFixtures() const { return selection_.fixtures; }
    const std::vector<std::string>& GetSelectedTrusses() const { return selection_.trusses; }
    const std::vector<std::string>& GetSelectedSupports() const { return selection_.supports; }
    const std::vector<std::string>& GetSelectedSceneObjects() const { return selection_.sceneObjects; }
    void SetSelectedFixtures(const std::vector<std::string>& uuids);
    void SetSelectedTrusses(const std::vector<std::string>& uuids);
    void SetSelectedSupports(const std::vector<std::string>& uuids);
    void SetSelectedSceneObjects(const std::vector<std::string>& uuids);
    // The selection goes into the settings (which a project package keeps)
    // and comes back from them, without the UUIDs that name no item of the
    // scene. Neither is a change of the project.
    void StoreSelectionInSettings();
    void RestoreSelectionFromSettings();

    // The folder a kind of file dialog last chose a file in (empty when
    // none), kept with the user's settings, never in a project.
    std::string RememberedFolder(const std::string& kind) const;
    void RememberFolder(const std::string& kind, const std::string& folder);

    std::unordered_set<std::string> GetHiddenLayers() const { return layerState_.hiddenLayers; }
    void SetHiddenLayers(const std::unordered_set<std::string>& layers);
    bool IsLayerVisible(const std::string& layer) const;
    const std::string& GetCurrentLayer() const { return layerState_.currentLayer; }
    void SetCurrentLayer(const std::string& layer);
    std::optional<std::string> GetLayerColor(const std::string& layer) const;
    void SetLayerColor(const std::string& layer, const std::string& color);
    std::vector<std::string> GetLayerNames() const;

    // --- Undo history and dirty state -----------------------------------
    void PushUndoState(const std::string& description);
    // An undo step of a selection alone: undoable like any step, but the
    // project keeps its revision (a click on a row is no unsaved change).
    void PushSelectionUndoState(const std::string& description);
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    std::string Undo();
    std::string Redo();
    // Takes back the newest undo step of a command that changed nothing the
    // user asked for: the scene, the selection and the modified state are
    // those from before the step, and no step is left behind to redo. False
    // when there is no step.
    bool RevertNewestUndoState();
    void ClearHistory() { history_.Clear(); }
    const UndoHistory& GetHistory() const { return history_; }
    bool IsDirty() const { return projectSession_.IsDirty(); }
    void MarkSaved() { projectSession_.MarkSaved(); }
    // The project has changes to save (a change made outside the undo steps:
    // it stays dirty until saved, whatever is undone).
    void MarkModified() { projectSession_.MarkChangedOutsideHistory(); }
    // Grows whenever the project's content is replaced wholesale (Reset, a
    // settings file read in): a load that failed without changing it was
    // refused before anything of the open project was touched.
    std::uint64_t ContentGeneration() const { return contentGeneration_; }

    // --- Project package --------------------------------------------------
    // The scene is read and written by what SetProjectSceneIo installed
    // (core/project_scene_io.h); without it both return false.
    //
    // Opens a project package, an MVR file or a settings file (UTF-8 path):
    // the scene first, then the settings. The user's GDTF Share credentials
    // and dictionary locations stay whatever the file holds, and so does
    // "view2d_dark_mode" when it was set. On success the hidden layers come
    // from "view_hidden_layers", the history and the selection are empty and
    // the project is clean; on failure the settings and the scene stay as
    // far as the loading got.
    bool LoadProject(const std::string& path, const ProgressCallback& progress = {});
    // Why the last LoadProject failed, for the user: one sentence about the
    // file, then (on the next line) the scene import's own reason when the
    // scene was what failed. Empty after a success.
    const std::string& LastProjectLoadFailure() const { return projectLoadFailure_; }
    // Stores the layouts, the hidden layers and the hidden fixture types in
    // the settings and writes the project package (UTF-8 path): its
    // "config.json" holds the settings without the credentials and
    // dictionary locations. On success the project is clean; on failure an
    // existing file stays as it was.
    bool SaveProject(const std::string& path);
    // Why the last SaveProject failed, in plain words; empty after a success.
    const std::string& LastSaveError() const { return projectSession_.LastSaveError(); }
    // What was said when "user_config.json" was refused at start (which file,
    // why, where its copy is kept), once: the second call gives nothing.
    std::optional<std::string> TakeRefusedSettingsNotice();

private:
    class MachineSettingsKeeper;
    class DarkModeKeeper;
    enum class ReadOutcome { Loaded, Unreadable, Refused };
    struct ReadResult {
        ReadOutcome outcome = ReadOutcome::Unreadable;
        std::string reason;                                       // why a file was refused
        std::optional<std::string> password;                      // a "gdtf_password" member
        std::unordered_map<std::string, std::string> fileValues;  // as read
    };
    ReadResult ReadSettingsFile(const std::filesystem::path& path);
    std::optional<std::string> refusedNotice_;

    // Stores by the storing rule; true when the key's presence or text changed.
    bool StoreValue(const std::string& key, const std::string& value);
    // Marks the change of the setting `key` (unless suppressed).
    void MarkModifiedUnlessSuppressed(const std::string& key);
    void RegisterDefaultVariables();
    void SeedTextDefaults(bool includeConstructionOnly);
    void SeedPrintColumns();
    void NormalizeRegisteredNumbers();
    std::vector<std::string> GetColumns(const char* key) const;
    void SetColumns(const char* key, const std::vector<std::string>& columns);
    // Undo (true) or redo: marks the project modified, swaps the snapshot in
    // and puts its layouts text back.
    std::string StepHistory(bool undo);

    std::unordered_map<std::string, std::string> values_;
    std::uint64_t contentGeneration_ = 0;
    std::unordered_map<std::string, VariableDefinition> variables_;
    std::vector<std::string> variableOrder_;  // registration order
    ProjectSession projectSession_;
    SelectionState selection_;
    UndoHistory history_;
    LayerState layerState_;
    bool suppressModified_ = false;
    std::string projectLoadFailure_;
};

// Reading a setting's text as a number: the whole text, trimmed of white
// space, must be one floating-point number (not a hexadecimal form, no
// leading '+', no not-a-number, within the float range).
bool ReadWholeFloat(const std::string& text, float& value);
// The printf "%f" form of a number in the classic locale.
std::string FormatSettingFloat(float value);
// Settings as the JSON text of a settings file: one object of string
// members, sorted, four-space indent, no final line end. No value when a
// text is not valid UTF-8. "gdtf_password" is left out.
std::optional<std::string> SettingsToJsonText(const std::unordered_map<std::string, std::string>& values);
