#pragma once
// Automatic categories for the selected fixtures: the name hints of each
// fixture's type name, its GDTF file when the names say nothing, and a hint
// from the channels of its DMX mode that turns an undecided or hybrid result
// into "Wash" when the mode has pan and tilt but no gobo. All changes of one
// run form one undo step. GUI thread only.

#include <cstddef>
#include <string>

class ConfigManager;

inline constexpr const char* kAutoAssignCategoriesTitle = "Auto-assign fixture categories";
inline constexpr const char* kAutoAssignCategoriesUndoLabel = "auto assign fixture categories";
// Category source of every category written here.
inline constexpr const char* kCategorySourceAuto = "AutoFallback";

// What a category run shows and refreshes. The main window installs one that
// shows information boxes parented to it and runs its RefreshAll; tests
// install one that records.
class FixtureCategoryUi {
public:
    virtual ~FixtureCategoryUi() = default;
    // An information box with an OK button.
    virtual void ShowInformation(const std::string& message, const std::string& title) = 0;
    // Reloads the tables and repaints the viewers so changed fields show.
    virtual void RefreshAll() = 0;
};

// Installs the process-wide UI (null restores the default, which writes the
// message to the log and refreshes nothing); returns the previous one (null
// for the default).
FixtureCategoryUi* SetFixtureCategoryUi(FixtureCategoryUi* ui);
FixtureCategoryUi& GetFixtureCategoryUi();

struct CategoryAssignmentCounts {
    std::size_t changedCount = 0;    // fixtures whose category, source or reason was written
    std::size_t undecidedCount = 0;  // processed fixtures that ended "Unknown", changed or not

    bool operator==(const CategoryAssignmentCounts&) const = default;
};

// Categorises the selected fixtures of the store. An empty selection shows
// "Select at least one fixture first."; otherwise the fixtures are written,
// at most one undo step "auto assign fixture categories" is pushed (before
// the first change), and the UI refreshes and reports the counts, or says
// that the fixtures are already up to date. A file-system error while
// resolving a GDTF path propagates; the pushed undo step restores what was
// written before it.
CategoryAssignmentCounts AutoAssignFixtureCategories(ConfigManager& config, FixtureCategoryUi& ui);
// The same on the process's store through the installed UI.
CategoryAssignmentCounts AutoAssignFixtureCategories();

// The path of an existing GDTF file for a fixture's reference: the absolute
// reference, else the reference joined to the base folder, else the reference
// as given (relative to the working folder); empty when none exists.
std::string ResolveSceneGdtfPath(const std::string& basePath, const std::string& gdtfReference);

struct ModeChannelHint {
    bool hasChannels = false;         // the mode has at least one channel record
    bool panTiltWithoutGobo = false;  // some label holds "pan", some "tilt", none "gobo"
};

// The hint from the channel labels of one mode of a GDTF file.
ModeChannelHint EvaluateModeChannelHint(const std::string& gdtfPath, const std::string& modeName);

// The hint of the fixture's mode when that mode has channels; otherwise true
// when any mode of the file has pan and tilt without gobo.
bool HasPanTiltWithoutGoboHint(const std::string& gdtfPath, const std::string& modeName);
