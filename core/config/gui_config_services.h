#pragma once
// The narrow views through which windows reach the settings store: settings,
// the open project, the selection, the undo history and the layers. The one
// implementation forwards every call to the process-wide ConfigManager; tests
// and tools may hand windows a substitute instead.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/scene/scene_types.h"

class ConfigManager;

class IGuiPreferencesService {
public:
    virtual ~IGuiPreferencesService() = default;
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> GetValue(const std::string& key) const = 0;
    virtual void RemoveValue(const std::string& key) = 0;
    virtual bool SaveUserConfig() = 0;
    virtual float GetFloat(const std::string& key) const = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
};

class IGuiProjectSessionService {
public:
    virtual ~IGuiProjectSessionService() = default;
    virtual bool SaveProject(const std::string& path) = 0;
    // Loads without reporting progress.
    virtual bool LoadProject(const std::string& path) = 0;
    virtual const MvrScene& GetScene() const = 0;
    virtual MvrScene& GetScene() = 0;
    virtual void Reset() = 0;
    virtual bool IsDirty() const = 0;
    virtual void MarkSaved() = 0;
};

class IGuiSelectionService {
public:
    virtual ~IGuiSelectionService() = default;
    virtual const std::vector<std::string>& GetSelectedFixtures() const = 0;
    virtual void SetSelectedFixtures(const std::vector<std::string>& uuids) = 0;
    virtual const std::vector<std::string>& GetSelectedTrusses() const = 0;
    virtual void SetSelectedTrusses(const std::vector<std::string>& uuids) = 0;
    virtual const std::vector<std::string>& GetSelectedSupports() const = 0;
    virtual void SetSelectedSupports(const std::vector<std::string>& uuids) = 0;
    virtual const std::vector<std::string>& GetSelectedSceneObjects() const = 0;
    virtual void SetSelectedSceneObjects(const std::vector<std::string>& uuids) = 0;
};

class IGuiHistoryService {
public:
    virtual ~IGuiHistoryService() = default;
    virtual void PushUndoState(const std::string& description) = 0;
    // An undo step that changes only what is selected: the project's
    // content, and so whether it has unsaved changes, stays as it was.
    virtual void PushSelectionUndoState(const std::string& description) { PushUndoState(description); }
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual std::string Undo() = 0;
    virtual std::string Redo() = 0;
    virtual void ClearHistory() = 0;
};

class IGuiLayerService {
public:
    virtual ~IGuiLayerService() = default;
    virtual std::unordered_set<std::string> GetHiddenLayers() const = 0;
    virtual void SetHiddenLayers(const std::unordered_set<std::string>& layers) = 0;
    virtual bool IsLayerVisible(const std::string& layer) const = 0;
    virtual void SetLayerColor(const std::string& layer, const std::string& color) = 0;
    virtual std::optional<std::string> GetLayerColor(const std::string& layer) const = 0;
    virtual std::vector<std::string> GetLayerNames() const = 0;
    virtual const std::string& GetCurrentLayer() const = 0;
    virtual void SetCurrentLayer(const std::string& layer) = 0;
};

class IGuiConfigServices {
public:
    virtual ~IGuiConfigServices() = default;
    virtual IGuiPreferencesService& GetPreferences() = 0;
    virtual const IGuiPreferencesService& GetPreferences() const = 0;
    virtual IGuiProjectSessionService& GetProjectSession() = 0;
    virtual const IGuiProjectSessionService& GetProjectSession() const = 0;
    virtual IGuiSelectionService& GetSelection() = 0;
    virtual const IGuiSelectionService& GetSelection() const = 0;
    virtual IGuiHistoryService& GetHistory() = 0;
    virtual const IGuiHistoryService& GetHistory() const = 0;
    virtual IGuiLayerService& GetLayers() = 0;
    virtual const IGuiLayerService& GetLayers() const = 0;
    // The store behind the services, for what the five parts do not cover.
    virtual ConfigManager& GetConfigManager() = 0;
    virtual const ConfigManager& GetConfigManager() const = 0;
};

// The services over the process-wide ConfigManager.
class ConfigManagerGuiConfigServices {
public:
    // The one services object (created on first call, which also creates the
    // ConfigManager when needed); it lives to the end of the process.
    static IGuiConfigServices& Instance();
};
