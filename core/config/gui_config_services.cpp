/*
 * Lets the GUI reach the configuration through narrow interfaces for preferences, project session,
 * selection, history and layers. One adapter object implements all of them: a caller gets it from
 * Instance, asks it for the interface it needs, and the calls go on to the process's
 * ConfigManager. The adapter holds only a pointer, so settings, scene, selection and undo history
 * are shared with code that uses ConfigManager directly. The store's rules therefore apply here as
 * well, including its use on the GUI thread only.
 */
#include "core/config/gui_config_services.h"

#include "core/config/config_manager.h"

namespace {

// Forwards every operation to its ConfigManager unchanged: no locking, no
// events, no caching, no checks.
class ForwardingGuiConfigServices final : public IGuiConfigServices,
                                          public IGuiPreferencesService,
                                          public IGuiProjectSessionService,
                                          public IGuiSelectionService,
                                          public IGuiHistoryService,
                                          public IGuiLayerService {
public:
    // Borrows the store, which must outlive this object; nothing here deletes it.
    explicit ForwardingGuiConfigServices(ConfigManager& store) : store_(&store) {}

    // These getters return this same object seen as another of its bases, so the references stay
    // valid as long as the adapter does.
    IGuiPreferencesService& GetPreferences() override { return *this; }
    const IGuiPreferencesService& GetPreferences() const override { return *this; }
    IGuiProjectSessionService& GetProjectSession() override { return *this; }
    const IGuiProjectSessionService& GetProjectSession() const override { return *this; }
    IGuiSelectionService& GetSelection() override { return *this; }
    const IGuiSelectionService& GetSelection() const override { return *this; }
    IGuiHistoryService& GetHistory() override { return *this; }
    const IGuiHistoryService& GetHistory() const override { return *this; }
    IGuiLayerService& GetLayers() override { return *this; }
    const IGuiLayerService& GetLayers() const override { return *this; }
    // The way to what the adapter does not forward, such as RevertNewestUndoState or a load with
    // progress.
    ConfigManager& GetConfigManager() override { return *store_; }
    const ConfigManager& GetConfigManager() const override { return *store_; }

    // Preferences
    void SetValue(const std::string& key, const std::string& value) override { store_->SetValue(key, value); }
    std::optional<std::string> GetValue(const std::string& key) const override { return store_->GetValue(key); }
    void RemoveValue(const std::string& key) override { store_->RemoveValue(key); }
    bool SaveUserConfig() override { return store_->SaveUserConfig(); }
    float GetFloat(const std::string& key) const override { return store_->GetFloat(key); }
    // The store keeps a registered setting clamped to its range, so GetFloat can give back another
    // number than the one passed here.
    void SetFloat(const std::string& key, float value) override { store_->SetFloat(key, value); }

    // Project session
    bool SaveProject(const std::string& path) override { return store_->SaveProject(path); }
    // The empty braces stand for no progress callback, so a load started here reports no steps.
    bool LoadProject(const std::string& path) override { return store_->LoadProject(path, {}); }
    const MvrScene& GetScene() const override { return store_->GetScene(); }
    // Writing through this reference goes past the store's setters, so the caller needs
    // PushUndoState, or MarkModified on the store, for the project to count as changed.
    MvrScene& GetScene() override { return store_->GetScene(); }
    void Reset() override { store_->Reset(); }
    bool IsDirty() const override { return store_->IsDirty(); }
    void MarkSaved() override { store_->MarkSaved(); }

    // Selection
    const std::vector<std::string>& GetSelectedFixtures() const override { return store_->GetSelectedFixtures(); }
    void SetSelectedFixtures(const std::vector<std::string>& u) override { store_->SetSelectedFixtures(u); }
    // The reference is to the store's own list, so a later change of the selection shows through
    // it; copy the list to keep the old one.
    const std::vector<std::string>& GetSelectedTrusses() const override { return store_->GetSelectedTrusses(); }
    void SetSelectedTrusses(const std::vector<std::string>& u) override { store_->SetSelectedTrusses(u); }
    const std::vector<std::string>& GetSelectedSupports() const override { return store_->GetSelectedSupports(); }
    void SetSelectedSupports(const std::vector<std::string>& u) override { store_->SetSelectedSupports(u); }
    const std::vector<std::string>& GetSelectedSceneObjects() const override {
        return store_->GetSelectedSceneObjects();
    }
    void SetSelectedSceneObjects(const std::vector<std::string>& u) override { store_->SetSelectedSceneObjects(u); }

    // History
    void PushUndoState(const std::string& description) override { store_->PushUndoState(description); }
    void PushSelectionUndoState(const std::string& description) override {
        store_->PushSelectionUndoState(description);
    }
    bool CanUndo() const override { return store_->CanUndo(); }
    bool CanRedo() const override { return store_->CanRedo(); }
    std::string Undo() override { return store_->Undo(); }
    std::string Redo() override { return store_->Redo(); }
    void ClearHistory() override { store_->ClearHistory(); }

    // Layers
    std::unordered_set<std::string> GetHiddenLayers() const override { return store_->GetHiddenLayers(); }
    // GetHiddenLayers returns a copy, so an edited set takes effect only once it is passed back
    // here.
    void SetHiddenLayers(const std::unordered_set<std::string>& l) override { store_->SetHiddenLayers(l); }
    bool IsLayerVisible(const std::string& layer) const override { return store_->IsLayerVisible(layer); }
    void SetLayerColor(const std::string& layer, const std::string& color) override {
        store_->SetLayerColor(layer, color);
    }
    std::optional<std::string> GetLayerColor(const std::string& layer) const override {
        return store_->GetLayerColor(layer);
    }
    std::vector<std::string> GetLayerNames() const override { return store_->GetLayerNames(); }
    const std::string& GetCurrentLayer() const override { return store_->GetCurrentLayer(); }
    void SetCurrentLayer(const std::string& layer) override { store_->SetCurrentLayer(layer); }

private:
    ConfigManager* store_;
};

}  // namespace

IGuiConfigServices& ConfigManagerGuiConfigServices::Instance() {
    // Built once, on the first call; Get runs inside the initializer, so the store exists before
    // the adapter points to it.
    static ForwardingGuiConfigServices services(ConfigManager::Get());
    return services;
}
