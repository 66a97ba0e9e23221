#pragma once
// The settings store keeps the layouts collection in step with its
// "layouts_collection" setting: once it has read the user settings at
// construction and after every undo and redo it lets the collection read the
// setting again, its Reset puts the collection back to the default layout,
// and a project save first lets the collection write its current text. The layouts code installs the two calls here;
// until it has, they do nothing.
//
// Both calls receive the store explicitly. They run from inside the store's
// constructor, so nothing reached from them may call ConfigManager::Get.

class ConfigManager;

struct LayoutsConfigHook {
    // Rebuilds the collection from the store's "layouts_collection" setting.
    void (*loadFromConfig)(ConfigManager& store) = nullptr;
    // Makes the collection its single default layout and stores its text.
    void (*resetToDefault)(ConfigManager& store) = nullptr;
    // Writes the collection's current text into the store's setting.
    void (*saveToConfig)(ConfigManager& store) = nullptr;
};

// Installs the hook (a default-constructed hook removes it) and returns the
// one installed before. Safe to call during static initialisation.
LayoutsConfigHook SetLayoutsConfigHook(const LayoutsConfigHook& hook);

// The installed hook.
LayoutsConfigHook GetLayoutsConfigHook();

// Runs the installed call, if any.
void RunLayoutsLoadFromConfig(ConfigManager& store);
void RunLayoutsResetToDefault(ConfigManager& store);
void RunLayoutsSaveToConfig(ConfigManager& store);
