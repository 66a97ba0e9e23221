// The Edit menu's add commands (fixtures, trusses, scene objects and
// generated cubes, cylinders and spheres), the automatic colouring by
// fixture type and the two hoist commands of the Tools menu. What they do
// to the scene lives in core/scene_edit; here are their questions and the
// refreshes after them.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>

#include "core/scene/scene_view_refresh.h"
#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_loader.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene_edit/auto_color.h"
#include "core/scene_edit/hoist_commands.h"
#include "core/scene_edit/primitive_objects.h"
#include "core/scene_edit/scene_add.h"
#include "gui/dialogs/add_fixture_dialog.h"
#include "gui/dialogs/primitive_dialogs.h"
#include "gui/dialogs/type_choosers.h"
#include "gui/console/console_panel.h"
#include "gui/mainwindow/item_console_lines.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/child_windows.h"
#include "gui/shell/wx_utf8.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/rigging_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/tables/hoist_table_panel.h"

namespace {

constexpr const char* kDistributeCaption = "Distribute hoist weights";
constexpr const char* kConvertCaption = "Convert to Hoist";

// An information box without a parent window.
void ShowInformation(const std::string& message, const char* caption) {
    // Both texts are decoded as UTF-8. FromUTF8 gives an empty string for malformed bytes, so a
    // caller passing another encoding would get a box without text.
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION, nullptr);
}

// What one library file dialog needs. The pointers are not owned, so they must point at text that
// outlives the dialog, as the string literals below do. The subfolder is resolved under the
// writable library path when the dialog opens.
struct LibraryFile {
    const char* title;
    const char* subfolder;
    const char* wildcard;
};
constexpr LibraryFile kFixtureFile{"Select GDTF file", "fixtures", "*.gdtf"};
constexpr LibraryFile kSceneObjectFile{"Select Object file", "scene_objects", "*.*"};
// A wxWidgets wildcard is a list of description|pattern pairs. The truss extensions therefore
// stand twice, once for the user to read and once for the filter, and a new format has to be added
// in both places.
constexpr LibraryFile kTrussFile{"Select Truss file", "trusses",
                                 "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*"};

// Turns the table entry into a request and lets project_io::ChooseFile run the dialog. An empty
// result means no file was chosen. The file must already exist because the add commands work with
// the path straight after.
std::optional<std::string> ChooseLibraryFile(wxWindow* parent, const LibraryFile& file) {
    project_io::FileRequest request;
    request.title = wxString::FromUTF8(file.title);
    request.defaultDir = ProjectUtils::GetWritableLibraryPath(file.subfolder);
    request.wildcard = wxString::FromUTF8(file.wildcard);
    request.mustExist = true;
    return project_io::ChooseFile(parent, request);
}

// How a chooser ended: Cancel, "Add from file...", or OK with an index.
struct ChooserAnswer {
    // Cancel is the default, so an answer built with {} reads as a cancelled dialog.
    enum Kind { Cancel, FromFile, Entry } kind = Cancel;
    // Only an Entry answer sets the index. The default of -1 lies outside every list, so
    // ChooseTypeOrFile rejects it should it ever be read as an entry.
    int index = -1;
};

// A template because the fixture chooser and the name chooser are different dialog classes. All it
// needs from them is ShowModal and GetSelectedIndex.
template <typename Dialog>
ChooserAnswer RunChooser(Dialog& dialog) {
    const int code = dialog.ShowModal();
    if (code == wxID_OPEN) {
        return {ChooserAnswer::FromFile};
    }
    // The index is read while the dialog still exists and passed on unchecked; ChooseTypeOrFile
    // does the range check. Codes other than these two, such as that of the close box, end as
    // Cancel.
    if (code == wxID_OK) {
        return {ChooserAnswer::Entry, dialog.GetSelectedIndex()};
    }
    return {};
}

struct ChosenFile {
    std::string name;  // the list entry, or the file name without extension
    std::string path;  // UTF-8, relative list references joined with the base folder
    bool fromFile = false;
};

// The scene's own types in a chooser when it has items of the kind, else
// (and on "Add from file...") the library file dialog. Nothing on any cancel
// or an index outside the list.
std::optional<ChosenFile> ChooseTypeOrFile(wxWindow* parent, bool sceneHasItems,
                                           const std::vector<SceneTypeChoice>& choices,
                                           const std::function<ChooserAnswer()>& runChooser, const LibraryFile& file,
                                           const std::string& baseFolder) {
    if (sceneHasItems) {
        // The dialog is built inside the callback, so it exists only when the scene has something
        // to list.
        const ChooserAnswer answer = runChooser();
        if (answer.kind == ChooserAnswer::Cancel) {
            return std::nullopt;
        }
        if (answer.kind == ChooserAnswer::Entry) {
            // With three choices, 0 to 2 pass, while -1 and 3 end the command as a cancel does.
            // The negative test has to come before the cast to size_t below, where -1 would become
            // a huge index.
            if (answer.index < 0 || answer.index >= static_cast<int>(choices.size())) {
                return std::nullopt;
            }
            const SceneTypeChoice& choice = choices[static_cast<std::size_t>(answer.index)];
            return ChosenFile{choice.name, ResolveStoredReference(baseFolder, choice.file), false};
        }
    }
    // Reached in two ways: the scene has no items of the kind, or the user asked for a file in the
    // chooser. Cancelling here ends the whole command and does not lead back to the chooser.
    const std::optional<std::string> path = ChooseLibraryFile(parent, file);
    if (!path) {
        return std::nullopt;
    }
    // The name goes through the path type and back to UTF-8 so that non-ASCII names survive. Only
    // the last extension is dropped: "beam.v2.gtruss" gives "beam.v2".
    return ChosenFile{PathToUtf8String(PathFromUtf8(*path).stem()), *path, true};
}

// "Add Scene Object" / "Add Truss": 1 to 1000, nothing on Cancel.
std::optional<int> AskQuantity(wxWindow* parent, const char* message, const char* caption) {
    wxNumberEntryDialog dialog(parent, wxString::FromUTF8(message), wxEmptyString, wxString::FromUTF8(caption), 1, 1,
                               1000);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // The entry's own value: what the user typed, read as its OK does.
    const wxSpinCtrl* spin = FindChildOfType<wxSpinCtrl>(&dialog);
    // Without a spin control among the dialog's children, the dialog's own value serves instead.
    const long value = spin ? spin->GetValue() : dialog.GetValue();
    // Anything below 1 counts as no answer, so callers can rely on a quantity of at least 1.
    if (value < 1) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// After an add: every view of the kind's items takes them in, and the
// console says what was added.
void RefreshAfterAdding(SceneItemKind kind, const item_lines::SceneItems& before, const MvrScene& scene) {
    // The items in before must have been collected ahead of the change, because the console line
    // comes from comparing them with the scene as it is now. An empty line means there is nothing
    // to report, and the console stays quiet.
    scene_views::Notify(scene_views::ItemsOf(kind));
    const std::string line = item_lines::AddedLine(before, item_lines::Collect(scene));
    if (!line.empty()) {
        AppendConsoleMessage(wxString::FromUTF8(line));
    }
}

// Runs dialog, undo state, change and refresh for one kind of primitive. Parameters is deduced
// from both function pointers, so show and add must take the same type or the call does not
// compile.
template <typename Parameters>
void AddPrimitives(MainWindow& window, ConfigManager& config, bool (*show)(wxWindow*, Parameters&),
                   void (*add)(ConfigManager&, const Parameters&), const char* undoDescription) {
    Parameters parameters;
    if (!show(&window, parameters)) {
        return;
    }
    // The order matters from here on. The dialog is already confirmed, so a cancel leaves no undo
    // entry; the item snapshot and the undo state must both be taken before add changes the scene.
    const item_lines::SceneItems before = item_lines::Collect(config.GetScene());
    config.PushUndoState(undoDescription);
    add(config, parameters);
    RefreshAfterAdding(SceneItemKind::SceneObject, before, config.GetScene());
}

}  // namespace

void MainWindow::OnAddFixture(wxCommandEvent&) {
    ConfigManager& config = services_->GetConfigManager();
    const MvrScene& scene = config.GetScene();
    // The chooser lists ChoiceNames(choices) and its index is looked up in this same vector, so
    // names and choices have to keep the same order.
    const std::vector<SceneTypeChoice> choices = BuildFixtureTypeChoices(scene);
    const std::optional<ChosenFile> chosen = ChooseTypeOrFile(
        this, !scene.fixtures.empty(), choices,
        [&] {
            SelectFixtureTypeDialog dialog(this, ChoiceNames(choices));
            return RunChooser(dialog);
        },
        kFixtureFile, scene.basePath);
    if (!chosen) {
        return;
    }
    std::string typeName = chosen->name;
    // A scene entry already carries its type name. For a file the name inside the GDTF counts, and
    // the file name without extension stays only when that is empty.
    if (chosen->fromFile) {
        typeName = GetGdtfFixtureTypeName(chosen->path);
        if (typeName.empty()) {
            typeName = chosen->name;
        }
    }

    // The id field offers the id the units would get if left alone: the one
    // after the largest in use.
    AddFixtureDialog dialog(this, wxString::FromUTF8(typeName), GetGdtfModeNames(chosen->path),
                            ProposedFirstFixtureId(scene, 0));
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    NewFixtures request;
    // On failure both values are set to zero, so nothing half read gets into the new fixtures.
    if (!GetGdtfPhysicalProperties(chosen->path, request.weightKg, request.powerW)) {
        request.weightKg = 0.0f;
        request.powerW = 0.0f;
    }
    request.color = GetGdtfModelColor(chosen->path);
    // The dictionary colour wins over the GDTF model's colour. The lookup goes by type name, and
    // an entry without a colour leaves the model's colour in place.
    if (const std::optional<FixtureDictionaryEntry> entry = LookupFixtureDictionaryEntry(typeName);
        entry && !entry->color.empty()) {
        request.color = entry->color;
    }
    request.typeName = typeName;
    request.gdtfPath = chosen->path;
    request.unitCount = dialog.GetUnitCount();
    request.name = dialog.GetFixtureName();
    request.requestedId = dialog.GetFixtureId();
    request.mode = dialog.GetMode();

    const item_lines::SceneItems before = item_lines::Collect(config.GetScene());
    const AddResult added = AddFixtures(config, request, ReadCommandClock());
    // An error ends the command with a box and no refresh. An empty list without an error means
    // nothing was added, so the views are not notified either.
    if (!added.error.empty()) {
        wxMessageBox(wxString::FromUTF8(added.error), "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    if (!added.uuids.empty()) {
        RefreshAfterAdding(SceneItemKind::Fixture, before, config.GetScene());
    }
}

void MainWindow::OnAddSceneObject(wxCommandEvent&) {
    ConfigManager& config = services_->GetConfigManager();
    const MvrScene& scene = config.GetScene();
    const std::vector<SceneTypeChoice> choices = BuildSceneObjectChoices(scene);
    const std::optional<ChosenFile> chosen = ChooseTypeOrFile(
        this, !scene.sceneObjects.empty(), choices,
        [&] {
            SelectNameDialog dialog(this, ChoiceNames(choices), "Select Scene Object", "Choose an object:");
            return RunChooser(dialog);
        },
        kSceneObjectFile, scene.basePath);
    if (!chosen) {
        return;
    }
    const std::optional<int> quantity = AskQuantity(this, "Enter object quantity:", "Add Scene Object");
    if (!quantity) {
        return;
    }
    // Collected after the last question and right before the add, so the comparison covers just
    // this command's change.
    const item_lines::SceneItems before = item_lines::Collect(config.GetScene());
    if (!AddSceneObjects(config, chosen->name, chosen->path, *quantity, ReadCommandClock()).uuids.empty()) {
        RefreshAfterAdding(SceneItemKind::SceneObject, before, config.GetScene());
    }
}

void MainWindow::OnAddTruss(wxCommandEvent&) {
    ConfigManager& config = services_->GetConfigManager();
    const MvrScene& scene = config.GetScene();
    const std::vector<SceneTypeChoice> choices = BuildTrussChoices(scene);
    const std::optional<ChosenFile> chosen = ChooseTypeOrFile(
        this, !scene.trusses.empty(), choices,
        [&] {
            SelectNameDialog dialog(this, ChoiceNames(choices), "Select Truss", "Choose a truss:");
            return RunChooser(dialog);
        },
        kTrussFile, scene.basePath);
    if (!chosen) {
        return;
    }
    Truss truss;
    // The definition is read before the quantity is asked for, so an unreadable file ends the
    // command without a needless question. Trusses picked from the scene take this path too.
    if (!LoadTrussDefinition(chosen->path, truss)) {
        wxMessageBox("Failed to read truss file.", "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    // The name in the definition comes first. If "beam.gtruss" holds none, the trusses are added
    // under "beam".
    const std::string name = truss.name.empty() ? chosen->name : truss.name;
    const std::optional<int> quantity = AskQuantity(this, "Enter truss quantity:", "Add Truss");
    if (!quantity) {
        return;
    }
    const item_lines::SceneItems before = item_lines::Collect(config.GetScene());
    if (!AddTrusses(config, truss, name, *quantity, ReadCommandClock()).uuids.empty()) {
        RefreshAfterAdding(SceneItemKind::Truss, before, config.GetScene());
    }
}

void MainWindow::OnAddCube(wxCommandEvent&) {
    AddPrimitives(*this, services_->GetConfigManager(), &scene_object_primitives::ShowAddCubeDialog,
                  &scene_object_primitives::AddCubes, "add primitive cube");
}

void MainWindow::OnAddCylinder(wxCommandEvent&) {
    AddPrimitives(*this, services_->GetConfigManager(), &scene_object_primitives::ShowAddCylinderDialog,
                  &scene_object_primitives::AddCylinders, "add primitive cylinder");
}

void MainWindow::OnAddSphere(wxCommandEvent&) {
    AddPrimitives(*this, services_->GetConfigManager(), &scene_object_primitives::ShowAddSphereDialog,
                  &scene_object_primitives::AddSpheres, "add primitive sphere");
}

void MainWindow::OnAutoColor(wxCommandEvent&) {
    // The layer colours are stored; every view reads them on the notice.
    AutoColorScene(services_->GetConfigManager(), &FindFixtureDictionaryColors,
                   [](const std::string&, const std::string&) {});
    // Both flags are needed, since the command colours fixtures and layers alike.
    scene_views::Notify(scene_views::kFixturesChanged | scene_views::kLayersChanged);
}

void MainWindow::OnConvertToHoist(wxCommandEvent&) {
    ConfigManager& config = services_->GetConfigManager();
    if (config.GetSelectedFixtures().empty()) {
        ShowInformation("Please select fixtures to convert first.", kConvertCaption);
        return;
    }
    const std::size_t converted = ConvertSelectedFixturesToHoists(config, ReadCommandClock());
    // Sent even when the count is 0. The rigging panel gets its own refresh below.
    scene_views::Notify(scene_views::kFixturesChanged | scene_views::kSelectionChanged);
    RefreshRigging();
    char message[96];
    // The fixed text takes 32 characters and a 64-bit count at most 20, so the 96 bytes always
    // hold the whole message.
    std::snprintf(message, sizeof(message), "Converted %zu fixture(s) to hoists.", converted);
    ShowInformation(message, kConvertCaption);
}

void MainWindow::OnDistributeHoistWeights(wxCommandEvent&) {
    // Comes before the scene is read, so that the positions and loads used below include what was
    // still being edited.
    ApplyPendingEdits();
    ConfigManager& config = services_->GetConfigManager();
    const MvrScene& scene = config.GetScene();
    if (scene.supports.empty()) {
        ShowInformation("No hoists available for weight distribution.", kDistributeCaption);
        return;
    }
    wxArrayString choices;
    // The entry for all positions stands first, which is why selection 0 below preselects it. The
    // chosen text, not its index, goes to HoistsAtChosenPosition.
    choices.Add(kAllHangPositions);
    for (const std::string& position : CollectHoistPositions(scene)) {
        choices.Add(wxString::FromUTF8(position));
    }
    wxSingleChoiceDialog dialog(this, "Select hang position(s) to distribute hoist weights.", kDistributeCaption,
                                choices, nullptr, wxCHOICEDLG_STYLE | wxRESIZE_BORDER);
    dialog.SetSelection(0);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // The list's own selection, read as its OK does.
    const wxListBox* list = FindChildOfType<wxListBox>(&dialog);
    const int selection = list ? list->GetSelection() : dialog.GetSelection();
    // wxNOT_FOUND is negative and must be caught before the cast to an array index.
    if (selection == wxNOT_FOUND) {
        return;
    }
    const std::vector<std::string> hoists =
        HoistsAtChosenPosition(scene, WxToUtf8(choices[static_cast<std::size_t>(selection)]));
    if (hoists.empty()) {
        ShowInformation("No hoists found for the selected position.", kDistributeCaption);
        return;
    }
    const std::vector<HoistDistribution> done = DistributeHoistLoads(config, hoists);
    RefreshRigging();
    // Per position what it shared out, in the console; in short in the
    // status bar.
    std::size_t shared = 0;
    for (const HoistDistribution& position : done) {
        AppendConsoleMessage(
            wxString::FromUTF8("[INFO] Distribute hoist weights: " + DescribeHoistDistribution(position)));
        // Only positions with a load to share count. Totals of 500, 0 and 250 kg give "at 2 of 3
        // positions" in the status bar, while the console still gets a line for each of the three.
        if (position.totalKg > 0.0f) {
            ++shared;
        }
    }
    std::string status;
    if (done.size() == 1) {
        status = DescribeHoistDistribution(done.front());
    } else {
        status = "Distributed hoist weights at " + std::to_string(shared) + " of " + std::to_string(done.size()) +
                 " positions.";
    }
    // A frame without a status bar returns null here, and the short report is then left out.
    if (wxStatusBar* bar = GetStatusBar()) {
        bar->SetStatusText(wxString::FromUTF8(status), 0);
    }
}
