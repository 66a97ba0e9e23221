/*
 * Holds the process's list of layouts, edits it by layout name and keeps it as one text in a
 * settings store. Successful edits end in ApplySaveRule, which saves at once or, inside a batch,
 * leaves a mark for the outermost EndBatch. LoadFromConfig replaces the list from the stored text
 * and remembers that text, so that loading it again costs one comparison; changing the list
 * forgets it. The settings store reaches the single collection through the installed hook, and
 * edits find their store through ProcessSettingsStore.
 */
#include "core/layouts/layout_collection.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/config/config_manager.h"
#include "core/layouts/layout_document.h"
#include "core/config/layouts_config_hook.h"

namespace layouts {

namespace {

// Null selects ConfigManager::Get(). Not owned; ScopedProcessSettingsStore sets and restores it.
ConfigManager* g_processStoreOverride = nullptr;

// Instance() is reached only when the hook runs, so installing the hook does not build the
// collection.
void LoadProcessCollection(ConfigManager& store) { LayoutCollection::Instance().LoadFromConfig(store); }

void ResetProcessCollection(ConfigManager& store) { LayoutCollection::Instance().ResetToDefault(store); }

void SaveProcessCollection(ConfigManager& store) { LayoutCollection::Instance().SaveToConfig(store); }

// The settings store may be built before main; install the hook as soon as
// this part of the program is loaded.
const bool g_hookInstalled = (InstallLayoutsConfigHook(), true);

}  // namespace

void InstallLayoutsConfigHook() {
    SetLayoutsConfigHook(LayoutsConfigHook{&LoadProcessCollection, &ResetProcessCollection, &SaveProcessCollection});
}

ConfigManager& ProcessSettingsStore() {
    return g_processStoreOverride ? *g_processStoreOverride : ConfigManager::Get();
}

// Remembers the store in force before, so scopes can nest. The given store must outlive this
// object, and nested scopes must end in reverse order.
ScopedProcessSettingsStore::ScopedProcessSettingsStore(ConfigManager& store) : previous_(g_processStoreOverride) {
    g_processStoreOverride = &store;
}

ScopedProcessSettingsStore::~ScopedProcessSettingsStore() { g_processStoreOverride = previous_; }

LayoutCollection& LayoutCollection::Instance() {
    // Built on first use, because the hook may call in before main, when a global of this file
    // might not exist yet.
    static LayoutCollection instance;
    return instance;
}

// Starts with one default layout, so the list is not empty even before anything is loaded.
LayoutCollection::LayoutCollection() : layouts_{MakeDefaultLayout()} {}

// The pointer points into `layouts_`; adding, removing or replacing layouts makes it invalid.
LayoutDefinition* LayoutCollection::FindLayout(const std::string& name) {
    const auto it = std::find_if(layouts_.begin(), layouts_.end(),
                                 [&](const LayoutDefinition& layout) { return layout.name == name; });
    return it == layouts_.end() ? nullptr : &*it;
}

bool LayoutCollection::IsLayoutNameTaken(const std::string& name, const std::string& exceptName) const {
    // Lets UpdateLayout keep a layout's own name. AddLayout passes an empty exception, which
    // cannot match because it refuses empty names first.
    if (name == exceptName)
        return false;
    return std::any_of(layouts_.begin(), layouts_.end(),
                       [&](const LayoutDefinition& layout) { return layout.name == name; });
}

void LayoutCollection::ApplySaveRule() {
    // The list no longer matches the text it was read from. If an undo put that text back while it
    // was still remembered, LoadFromConfig would return early and keep the edited list.
    readFromText_.reset();
    if (batchDepth_ < 1) {
        dirty_ = false;
        SaveToConfig(ProcessSettingsStore());
    } else {
        dirty_ = true;
    }
}

bool LayoutCollection::AddLayout(const LayoutDefinition& layout) {
    if (layout.name.empty() || IsLayoutNameTaken(layout.name, std::string()))
        return false;
    layouts_.push_back(layout);
    ApplySaveRule();
    return true;
}

bool LayoutCollection::RemoveLayout(const std::string& name) {
    // The last layout cannot be removed, whatever its name.
    if (layouts_.size() < 2)
        return false;
    const auto it = std::find_if(layouts_.begin(), layouts_.end(),
                                 [&](const LayoutDefinition& layout) { return layout.name == name; });
    if (it == layouts_.end())
        return false;
    layouts_.erase(it);
    ApplySaveRule();
    return true;
}

bool LayoutCollection::UpdateLayout(const std::string& currentName, const std::string& newName) {
    if (newName.empty() || IsLayoutNameTaken(newName, currentName))
        return false;
    LayoutDefinition* layout = FindLayout(currentName);
    if (!layout)
        return false;
    layout->name = newName;
    ApplySaveRule();
    return true;
}

bool LayoutCollection::SetLandscape(const std::string& name, bool landscape) {
    LayoutDefinition* layout = FindLayout(name);
    if (!layout)
        return false;
    layout->landscape = landscape;
    ApplySaveRule();
    return true;
}

// The member pointer picks the list, so all five kinds share the same id and zIndex rules.
template <typename Element>
bool LayoutCollection::UpdateElement(const std::string& layoutName, std::vector<Element> LayoutDefinition::*list,
                                     const Element& element) {
    LayoutDefinition* layout = FindLayout(layoutName);
    if (!layout)
        return false;
    std::vector<Element>& elements = layout->*list;
    Element e = element;
    // An id below 1 asks for a new one, the highest plus 1: ids 1 and 4 give 5. It is counted in
    // 64 bits so that the highest 32-bit id plus 1 does not overflow.
    if (e.id < 1) {
        std::int64_t next = 1;
        for (const auto& existing : elements)
            if (existing.id >= 1)
                next = std::max<std::int64_t>(next, std::int64_t{existing.id} + 1);
        if (next > std::numeric_limits<std::int32_t>::max()) {
            // The highest id is taken: use the lowest free one instead of
            // replacing that element.
            next = 1;
            // Ids 1, 2 and 2147483647 give 3. The search ends because the list is finite.
            while (std::any_of(elements.begin(), elements.end(), [&](const Element& x) { return x.id == next; }))
                ++next;
        }
        e.id = static_cast<std::int32_t>(next);
    }
    // A fresh id matches nothing and is added; a positive id that is not in the list is added
    // under that id.
    const auto same = std::find_if(elements.begin(), elements.end(), [&](const Element& x) { return x.id == e.id; });
    if (same == elements.end()) {
        // For a new element, zIndex 0 means "not chosen" once the page has elements: with a top of
        // 4 it gets 5. At the largest value it shares the top instead of overflowing. On an empty
        // page 0 stays.
        if (e.zIndex == 0 && layout->HasElements()) {
            const std::int32_t top = layout->MaxZIndex();
            e.zIndex = top < std::numeric_limits<std::int32_t>::max() ? top + 1 : top;
        }
        elements.push_back(std::move(e));
    } else {
        // A replacement changes its place only by leaving the layout's present range. With a range
        // of 0 to 5 and the element at 2, a 4 is put back to 2, while 6 or -1 is taken as a move
        // to the front or back.
        if (e.zIndex != same->zIndex && e.zIndex >= layout->MinZIndex() && e.zIndex <= layout->MaxZIndex())
            e.zIndex = same->zIndex;
        *same = std::move(e);
    }
    ApplySaveRule();
    return true;
}

template <typename Element>
bool LayoutCollection::RemoveElement(const std::string& layoutName, std::vector<Element> LayoutDefinition::*list,
                                     std::int32_t id) {
    LayoutDefinition* layout = FindLayout(layoutName);
    if (!layout)
        return false;
    std::vector<Element>& elements = layout->*list;
    // Removes every element with the id, whereas UpdateElement replaces just the first. Without a
    // match nothing is saved.
    const auto removed = std::erase_if(elements, [&](const Element& e) { return e.id == id; });
    if (removed == 0)
        return false;
    ApplySaveRule();
    return true;
}

// These wrappers tie each element type to its list. The templates are defined in this file, so a
// new kind needs its own update and remove wrapper here.
bool LayoutCollection::Update2DView(const std::string& layoutName, const Layout2DViewDefinition& view) {
    return UpdateElement(layoutName, &LayoutDefinition::view2dViews, view);
}
bool LayoutCollection::UpdateLegend(const std::string& layoutName, const LayoutLegendDefinition& legend) {
    return UpdateElement(layoutName, &LayoutDefinition::legendViews, legend);
}
bool LayoutCollection::UpdateEventTable(const std::string& layoutName, const LayoutEventTableDefinition& table) {
    return UpdateElement(layoutName, &LayoutDefinition::eventTables, table);
}
bool LayoutCollection::UpdateText(const std::string& layoutName, const LayoutTextDefinition& text) {
    return UpdateElement(layoutName, &LayoutDefinition::textViews, text);
}
bool LayoutCollection::UpdateImage(const std::string& layoutName, const LayoutImageDefinition& image) {
    return UpdateElement(layoutName, &LayoutDefinition::imageViews, image);
}

bool LayoutCollection::Remove2DView(const std::string& layoutName, std::int32_t id) {
    return RemoveElement(layoutName, &LayoutDefinition::view2dViews, id);
}
bool LayoutCollection::RemoveLegend(const std::string& layoutName, std::int32_t id) {
    return RemoveElement(layoutName, &LayoutDefinition::legendViews, id);
}
bool LayoutCollection::RemoveEventTable(const std::string& layoutName, std::int32_t id) {
    return RemoveElement(layoutName, &LayoutDefinition::eventTables, id);
}
bool LayoutCollection::RemoveText(const std::string& layoutName, std::int32_t id) {
    return RemoveElement(layoutName, &LayoutDefinition::textViews, id);
}
bool LayoutCollection::RemoveImage(const std::string& layoutName, std::int32_t id) {
    return RemoveElement(layoutName, &LayoutDefinition::imageViews, id);
}

void LayoutCollection::BeginBatch() { ++batchDepth_; }

void LayoutCollection::EndBatch() {
    // An EndBatch without a BeginBatch is ignored, so the depth does not go below 0.
    if (batchDepth_ < 1)
        return;
    --batchDepth_;
    // Only the outermost end saves, and only after an edit: three edits in nested batches make one
    // save.
    if (batchDepth_ == 0 && dirty_) {
        dirty_ = false;
        SaveToConfig(ProcessSettingsStore());
    }
}

// Replaces the list without saving it; an empty one becomes a single default layout.
void LayoutCollection::SetLayouts(std::vector<LayoutDefinition> layouts) {
    readFromText_.reset();
    layouts_ = std::move(layouts);
    if (layouts_.empty())
        layouts_.push_back(MakeDefaultLayout());
}

// Leaves the batch mark and the remembered text alone; those are the callers' concern.
void LayoutCollection::SaveToConfig(ConfigManager& settings) const {
    settings.SetValue(kLayoutsCollectionKey, documentText_.Write(layouts_));
}

void LayoutCollection::LoadFromConfig(ConfigManager& settings) {
    // Made once, and the text compared where it is stored: an undo step
    // loads the same text again on every step.
    static const std::string key = kLayoutsCollectionKey;
    const std::string* stored = settings.FindValue(key);
    if (stored && readFromText_ && *stored == *readFromText_)
        return;
    std::optional<std::string> text;
    if (stored)
        text = *stored;
    std::vector<LayoutDefinition> read;
    if (text) {
        try {
            // The arguments after the text mean no callback, exceptions on and comments not
            // accepted, so malformed text lands in the catch below.
            if (!ParseLayoutTemplateDocument(nlohmann::json::parse(*text, nullptr, true, false), read))
                read.clear();
        } catch (const std::exception&) {
            // Drops whatever was read before the failure, so a broken document counts as none at
            // all.
            read.clear();
        }
    }
    if (read.empty()) {
        // Reached for missing, unreadable and empty documents alike. If no defaults are loaded,
        // the list as it then stands is written to the store.
        if (!LoadDefaultLayouts(settings))
            SaveToConfig(settings);
        return;
    }
    // Lookups and updates go by id and stop at the first match, so duplicates have to be settled
    // before the list is taken over.
    for (auto& layout : read)
        EnsureUniqueElementIds(layout);
    SetLayouts(std::move(read));
    // Must follow SetLayouts, which clears the remembered text.
    readFromText_ = std::move(text);
}

void LayoutCollection::ResetToDefault(ConfigManager& settings) {
    readFromText_.reset();
    // Saved straight to the given store, even inside a batch.
    layouts_.assign(1, MakeDefaultLayout());
    SaveToConfig(settings);
}

}  // namespace layouts
