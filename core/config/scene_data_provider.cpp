/*
 * Hands out mutable references straight into the scene ConfigManager currently holds, so a write
 * through a returned map changes that scene itself; nothing is copied or announced here.
 */
#include "core/config/scene_data_provider.h"

#include "core/config/config_manager.h"

SceneDataProvider& SceneDataProvider::Instance() {
    static SceneDataProvider provider;
    return provider;
}

std::unordered_map<std::string, Fixture>& SceneDataProvider::GetFixtures() {
    return ConfigManager::Get().GetScene().fixtures;
}

std::unordered_map<std::string, SceneObject>& SceneDataProvider::GetSceneObjects() {
    return ConfigManager::Get().GetScene().sceneObjects;
}

std::unordered_map<std::string, Truss>& SceneDataProvider::GetTrusses() {
    return ConfigManager::Get().GetScene().trusses;
}
