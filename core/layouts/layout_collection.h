#pragma once
// The process-wide collection of printable page layouts. It is never empty,
// keeps layout names unique and element ids and drawing order consistent,
// and after every change writes itself as a compact layout template document
// into the setting "layouts_collection" (once at the end of a batch).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/layouts/layout_document_text.h"
#include "core/layouts/layout_types.h"

class ConfigManager;

namespace layouts {

inline constexpr const char* kLayoutsCollectionKey = "layouts_collection";

class LayoutCollection {
public:
    // The collection of the process, created on first use with one default
    // layout.
    static LayoutCollection& Instance();

    // A collection holding one default layout (the process uses Instance;
    // tests build their own).
    LayoutCollection();

    const std::vector<LayoutDefinition>& GetLayouts() const { return layouts_; }

    // Refused (false) when the name is empty or already used.
    bool AddLayout(const LayoutDefinition& layout);
    // Refused for the last layout or an unknown name.
    bool RemoveLayout(const std::string& name);
    // Renames; refused for an empty new name, a name carried by another
    // layout, or an unknown current name.
    bool UpdateLayout(const std::string& currentName, const std::string& newName);
    bool SetLandscape(const std::string& name, bool landscape);

    // Insert or replace an element by id: an id below 1 gets the next free
    // one; a new element with zIndex 0 on a page with elements goes on top;
    // a replacing element keeps the old zIndex unless the new one lies
    // outside the page's current range.
    bool Update2DView(const std::string& layoutName, const Layout2DViewDefinition& view);
    bool UpdateLegend(const std::string& layoutName, const LayoutLegendDefinition& legend);
    bool UpdateEventTable(const std::string& layoutName, const LayoutEventTableDefinition& table);
    bool UpdateText(const std::string& layoutName, const LayoutTextDefinition& text);
    bool UpdateImage(const std::string& layoutName, const LayoutImageDefinition& image);

    bool Remove2DView(const std::string& layoutName, std::int32_t id);
    bool RemoveLegend(const std::string& layoutName, std::int32_t id);
    bool RemoveEventTable(const std::string& layoutName, std::int32_t id);
    bool RemoveText(const std::string& layoutName, std::int32_t id);
    bool RemoveImage(const std::string& layoutName, std::int32_t id);

    // Changes inside a batch are saved once, when the outermost batch ends.
    void BeginBatch();
    void EndBatch();

    void SaveToConfig(ConfigManager& settings) const;
    // Rebuilds the collection from the setting; falls back to the library's
    // default layouts, or writes the current collection back when there are
    // none. Never fails. A setting equal to the text the collection was last
    // rebuilt from, with no change made since, is not read again: it would
    // give the layouts the collection already holds.
    void LoadFromConfig(ConfigManager& settings);
    // One default layout, stored at once.
    void ResetToDefault(ConfigManager& settings);

    // Replaces the collection by the library's "default_layouts" and stores
    // it; false, with nothing changed, when none can be read.
    bool LoadDefaultLayouts(ConfigManager& settings);
    // Writes one layout as an indented template file.
    bool ExportTemplate(const std::string& layoutName, const std::string& path, std::string* error = nullptr) const;
    // Adds the first layout of a template file under a free name.
    bool ImportTemplate(const std::string& path, std::string* importedName = nullptr, std::string* error = nullptr);

    // base, base + " (2)", base + " (3)", ...: the first no layout carries.
    std::string MakeUniqueLayoutName(const LayoutDefinition& layout) const;
    bool IsLayoutNameTaken(const std::string& name, const std::string& exceptName) const;
    // Replaces the list; an empty list gives one default layout. Saves
    // nothing.
    void SetLayouts(std::vector<LayoutDefinition> layouts);

    std::int32_t GetBatchDepth() const { return batchDepth_; }
    bool IsDirty() const { return dirty_; }

private:
    LayoutDefinition* FindLayout(const std::string& name);
    // After a successful change: save now, or mark dirty inside a batch.
    void ApplySaveRule();
    template <typename Element>
    bool UpdateElement(const std::string& layoutName, std::vector<Element> LayoutDefinition::*list,
                       const Element& element);
    template <typename Element>
    bool RemoveElement(const std::string& layoutName, std::vector<Element> LayoutDefinition::*list, std::int32_t id);

    std::vector<LayoutDefinition> layouts_;
    // The setting the layouts were read from, while they are unchanged since.
    std::optional<std::string> readFromText_;
    std::int32_t batchDepth_ = 0;
    bool dirty_ = false;
    // The stored text, kept per layout and element so that a save
    // serialises only what changed since the last one.
    mutable LayoutDocumentTextWriter documentText_;
};

// The settings store the save rule writes to: ConfigManager::Get, or the
// store of a ScopedProcessSettingsStore. Must not be called while the
// process store is being built.
ConfigManager& ProcessSettingsStore();

// Makes the save rule write to `store` while the object lives (tests).
class ScopedProcessSettingsStore {
public:
    explicit ScopedProcessSettingsStore(ConfigManager& store);
    ~ScopedProcessSettingsStore();
    ScopedProcessSettingsStore(const ScopedProcessSettingsStore&) = delete;
    ScopedProcessSettingsStore& operator=(const ScopedProcessSettingsStore&) = delete;

private:
    ConfigManager* previous_;
};

// Lets the settings store's construction, Reset and undo/redo rebuild the
// process collection (LoadFromConfig, ResetToDefault). Installed when the
// program starts; calling it again is harmless.
void InstallLayoutsConfigHook();

// Opens a batch on the collection and closes it on every way out.
class ScopedLayoutBatch {
public:
    explicit ScopedLayoutBatch(LayoutCollection& collection) : collection_(collection) { collection_.BeginBatch(); }
    ~ScopedLayoutBatch() { collection_.EndBatch(); }
    ScopedLayoutBatch(const ScopedLayoutBatch&) = delete;
    ScopedLayoutBatch& operator=(const ScopedLayoutBatch&) = delete;

private:
    LayoutCollection& collection_;
};

}  // namespace layouts
