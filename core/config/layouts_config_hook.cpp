/*
 * Holds the three installed layout calls in atomic pointers and forwards the store to them.
 * SetLayoutsConfigHook swaps in a whole set, null members included, and returns the old one, so a
 * caller can put it back later.
 */
#include "core/config/layouts_config_hook.h"

#include <atomic>

namespace {

// Plain function pointers, constant-initialised: installing from a static
// initialiser of another file works whatever the initialisation order.
constinit std::atomic<void (*)(ConfigManager&)> g_loadFromConfig{nullptr};
constinit std::atomic<void (*)(ConfigManager&)> g_resetToDefault{nullptr};
constinit std::atomic<void (*)(ConfigManager&)> g_saveToConfig{nullptr};

}  // namespace

LayoutsConfigHook SetLayoutsConfigHook(const LayoutsConfigHook& hook) {
    LayoutsConfigHook previous;
    previous.loadFromConfig = g_loadFromConfig.exchange(hook.loadFromConfig);
    previous.resetToDefault = g_resetToDefault.exchange(hook.resetToDefault);
    previous.saveToConfig = g_saveToConfig.exchange(hook.saveToConfig);
    return previous;
}

LayoutsConfigHook GetLayoutsConfigHook() {
    LayoutsConfigHook hook;
    hook.loadFromConfig = g_loadFromConfig.load();
    hook.resetToDefault = g_resetToDefault.load();
    hook.saveToConfig = g_saveToConfig.load();
    return hook;
}

void RunLayoutsLoadFromConfig(ConfigManager& store) {
    // The pointer is read once into a local, so the null test and the call use the same value even
    // when another thread swaps the hook in between.
    if (auto call = g_loadFromConfig.load())
        call(store);
}

void RunLayoutsResetToDefault(ConfigManager& store) {
    if (auto call = g_resetToDefault.load())
        call(store);
}

void RunLayoutsSaveToConfig(ConfigManager& store) {
    if (auto call = g_saveToConfig.load())
        call(store);
}
