/*
 * Turns JSON template files into layout definitions and writes a single layout back out as a
 * template. Loading a folder and importing one file share the strict parse, but a bad file is
 * skipped in the first case and reported as an error text in the second. Before layouts enter the
 * collection, their element ids are made unique and then their names. The default set is handed
 * over as a whole and saved explicitly, while an import is added as one more layout.
 */
#include "core/layouts/layout_templates.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_document.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/base/text_utils.h"

namespace fs = std::filesystem;

namespace layouts {

namespace {

constexpr const char* kDefaultLayoutsFolder = "default_layouts";

// Parses strictly (no comments); throws the JSON library's parse error.
nlohmann::json ParseStrict(const std::string& text) { return nlohmann::json::parse(text, nullptr, true, false); }

// The absolute, normalised form as UTF-8, or nothing.
std::optional<std::string> AbsoluteUtf8(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return std::nullopt;
    // Normalising works on the text alone, so "/a/b/../c.png" becomes "/a/c.png" without following
    // links or needing the file to exist.
    return PathToUtf8String(absolute.lexically_normal());
}

std::string NumberedName(const std::string& base, int number) { return base + " (" + std::to_string(number) + ")"; }

}  // namespace

bool IsJsonTemplatePath(const fs::path& path) { return ToLower(PathToUtf8String(path.extension())) == ".json"; }

std::string ResolveTemplateImagePath(const std::string& imagePath, const fs::path& templateFolder) {
    if (imagePath.empty())
        return imagePath;
    const fs::path path = PathFromUtf8(imagePath);
    // An absolute path is not checked for existence, and it stays as given if it cannot be
    // converted.
    if (path.is_absolute())
        return AbsoluteUtf8(path).value_or(imagePath);

    // Order is priority: the first existing candidate wins, so a picture beside the template hides
    // one of the same name in the resources folder.
    std::vector<fs::path> candidates{templateFolder / path};
    const fs::path resources = ProjectUtils::GetResourcesPath();
    if (!resources.empty()) {
        candidates.push_back(resources / path);
        // Ten is the length of "resources/". With that prefix, "resources/logo.png" is also tried
        // as "logo.png" inside the resources folder, which avoids a doubled folder name.
        if (imagePath.size() >= 10 &&
            (imagePath.compare(0, 10, "resources/") == 0 || imagePath.compare(0, 10, "resources\\") == 0))
            candidates.push_back(resources / PathFromUtf8(imagePath.substr(10)));
    }
    for (const auto& candidate : candidates) {
        if (!core::PathExists(candidate))
            continue;
        if (auto absolute = AbsoluteUtf8(candidate))
            return *absolute;
    }
    return imagePath;
}

std::vector<LayoutDefinition> LoadLayoutTemplatesFromFolder(const std::string& subfolder) {
    std::vector<LayoutDefinition> result;
    const std::string folderText = ProjectUtils::GetDefaultLibraryPath(subfolder);
    if (folderText.empty())
        return result;
    const fs::path folder = PathFromUtf8(folderText);
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || ec)
        return result;

    // An entry that cannot be listed or examined ends the listing; the
    // templates found so far are still read.
    std::vector<fs::path> files;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, which controls the loop, so a failed type check passes over this
        // entry only.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !typeError && IsJsonTemplatePath(it->path()))
            files.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting keeps the result, and the numbers given
    // to repeated names, the same from run to run.
    std::sort(files.begin(), files.end());

    for (const auto& file : files) {
        const std::optional<std::string> text = core::ReadWholeFile(file);
        if (!text)
            continue;
        // Fresh for each file, so whatever a failed parse left behind is never added to the
        // result.
        std::vector<LayoutDefinition> layouts;
        try {
            if (!ParseLayoutTemplateDocument(ParseStrict(*text), layouts))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        const fs::path templateFolder = file.parent_path();
        for (auto& layout : layouts) {
            for (auto& image : layout.imageViews)
                image.imagePath = ResolveTemplateImagePath(image.imagePath, templateFolder);
            result.push_back(std::move(layout));
        }
    }
    return result;
}

// Tries the plain name first, then counts up from 2: with "Stage" and "Stage (2)" taken, the
// result is "Stage (3)".
std::string LayoutCollection::MakeUniqueLayoutName(const LayoutDefinition& layout) const {
    const std::string& base = layout.name;
    std::string candidate = base;
    int number = 2;
    while (IsLayoutNameTaken(candidate, std::string()))
        candidate = NumberedName(base, number++);
    return candidate;
}

bool LayoutCollection::LoadDefaultLayouts(ConfigManager& settings) {
    std::vector<LayoutDefinition> layouts = LoadLayoutTemplatesFromFolder(kDefaultLayoutsFolder);
    // With no templates found, the current collection and the saved settings stay untouched.
    if (layouts.empty())
        return false;
    // Holds the next number to try for each base name, while the set below holds every name
    // already handed out in this load.
    std::map<std::string, int> countPerBase;
    std::set<std::string> given;
    for (auto& layout : layouts) {
        EnsureUniqueElementIds(layout);
        const std::string base = layout.name;
        const auto counted = countPerBase.find(base);
        int n = counted == countPerBase.end() ? 0 : counted->second;
        // Three layouts named "A" become "A", "A (2)" and "A (3)", as the stored count goes from
        // none to 2, 3 and 4.
        std::string candidate = n < 2 ? base : NumberedName(base, n);
        // Catches a clash between different bases: after "A", "A" and then a layout really named
        // "A (2)", the third starts at 0, finds its name given and becomes "A (2) (1)".
        while (given.count(candidate) != 0) {
            ++n;
            candidate = NumberedName(base, n);
        }
        countPerBase[base] = n > 1 ? n + 1 : 2;
        given.insert(candidate);
        layout.name = candidate;
    }
    SetLayouts(std::move(layouts));
    SaveToConfig(settings);
    return true;
}

bool LayoutCollection::ExportTemplate(const std::string& layoutName, const std::string& path,
                                      std::string* error) const {
    auto fail = [&](const char* text) {
        if (error)
            *error = text;
        return false;
    };
    const auto it = std::find_if(layouts_.begin(), layouts_.end(),
                                 [&](const LayoutDefinition& layout) { return layout.name == layoutName; });
    if (it == layouts_.end())
        return fail("Layout not found.");
    // The document format takes a list, so the one layout is wrapped in braces.
    const std::string text = DumpIndentedJson(LayoutTemplateDocumentToJson({*it}));
    // Written beside the destination first and then renamed over it, so a
    // failed export leaves an existing file whole.
    switch (WriteFileAtomicallyWithStatus(PathFromUtf8(path), text)) {
    case AtomicWriteStatus::Ok:
        return true;
    case AtomicWriteStatus::OpenFailed:
        return fail("Could not open destination file.");
    default:
        return fail("Could not write template file.");
    }
}

bool LayoutCollection::ImportTemplate(const std::string& path, std::string* importedName, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    const std::optional<std::string> text = core::ReadWholeFile(PathFromUtf8(path));
    if (!text)
        return fail("Could not open template file.");
    std::vector<LayoutDefinition> layouts;
    // Two kinds of failure end here: malformed JSON throws, while a document the parser rejects
    // returns false with its own message.
    try {
        std::string parseError;
        if (!ParseLayoutTemplateDocument(ParseStrict(*text), layouts, nullptr, &parseError))
            return fail(parseError);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (layouts.empty())
        return fail("Template does not contain any layouts.");
    // Only the first layout of the file is imported; further ones are dropped.
    LayoutDefinition layout = std::move(layouts.front());
    EnsureUniqueElementIds(layout);
    // Must come before AddLayout, so that a template whose name is already in use arrives under a
    // numbered name.
    layout.name = MakeUniqueLayoutName(layout);
    const std::string name = layout.name;
    if (!AddLayout(layout))  // saves by the save rule
        return fail("Could not add imported layout.");
    // Written only on success, so after a failure the caller's string keeps its old value.
    if (importedName)
        *importedName = name;
    return true;
}

}  // namespace layouts
