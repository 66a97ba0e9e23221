#pragma once
// The GUI framework's own folders, asked only while an application object
// exists (without one the framework's path calls crash).

#include <string>

namespace framework_paths {

// True while an application object of the GUI framework exists.
bool HasFrameworkApp();

// The framework's per-user application data folder as UTF-8 ("~/.Name" on
// Linux), without creating it; empty while no application object exists.
std::string UserDataDir();

// The running executable's path as the framework reports it; empty while no
// application object exists.
std::string ExecutablePath();

}  // namespace framework_paths
