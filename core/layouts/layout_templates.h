#pragma once
// Template files of single layouts and the library's default layouts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/layouts/layout_types.h"

namespace layouts {

// Every layout of every template file directly in the library subfolder, in
// ascending path order and document order, image paths resolved against the
// file's folder and the resources folder. Unreadable, non-JSON and empty
// files are skipped.
std::vector<LayoutDefinition> LoadLayoutTemplatesFromFolder(const std::string& subfolder);

// True when the extension, in lower case, is ".json".
bool IsJsonTemplatePath(const std::filesystem::path& path);

// An image path of a default layout: absolute paths normalised; relative
// ones tried beside the template, in the resources folder, and with a
// leading "resources/" taken as the resources folder; unchanged when found
// nowhere.
std::string ResolveTemplateImagePath(const std::string& imagePath, const std::filesystem::path& templateFolder);

}  // namespace layouts
