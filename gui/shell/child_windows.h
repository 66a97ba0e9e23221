#pragma once
// Finding windows of a type below a window (depth first, in child order):
// the controls inside a framework dialog that offers no accessor for them.

#include <vector>

#include <wx/window.h>

template <typename Child>
void CollectChildrenOfType(wxWindow* window, std::vector<Child*>& found) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* match = dynamic_cast<Child*>(child)) {
            found.push_back(match);
        }
        CollectChildrenOfType<Child>(child, found);
    }
}

template <typename Child>
std::vector<Child*> ChildrenOfType(wxWindow* window) {
    std::vector<Child*> found;
    CollectChildrenOfType<Child>(window, found);
    return found;
}

// The first one, or null.
template <typename Child>
Child* FindChildOfType(wxWindow* window) {
    const std::vector<Child*> found = ChildrenOfType<Child>(window);
    return found.empty() ? nullptr : found.front();
}
