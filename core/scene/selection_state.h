#pragma once
// The current selection: the UUIDs of the selected items of each kind, in the
// order their setter received them. Nothing checks that a UUID exists in the
// scene or occurs only once; an empty list means nothing of that kind is
// selected.

#include <string>
#include <vector>

struct SelectionState {
    std::vector<std::string> fixtures;
    std::vector<std::string> trusses;
    std::vector<std::string> supports;
    std::vector<std::string> sceneObjects;

    void Clear() {
        fixtures.clear();
        trusses.clear();
        supports.clear();
        sceneObjects.clear();
    }

    bool operator==(const SelectionState&) const = default;
};
