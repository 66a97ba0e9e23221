// The right-click cell editors of the fixtures table: every confirmed edit
// is written into the rows of the working set and applied at once.

#include <algorithm>
#include <optional>
#include <set>

#include <wx/msgdlg.h>

#include "core/base/path_utils.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/dmx_patch.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/tables/fixture_multi_edit.h"
#include "core/tables/fixture_patch.h"
#include "core/tables/fixture_table_edit.h"
#include "gui/dialogs/address_dialog.h"
#include "gui/shell/color_text.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/modal_pause.h"
#include "gui/shell/wx_utf8.h"
#include "gui/seams/symbol_auto_update.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_edit_dialog.h"
#include "gui/tables/fixture_table_panel.h"
#include "gui/tables/table_asker.h"

namespace {

using namespace fixture_table;

using gui::FromUtf8;

// A single-choice dialog; the chosen text or nothing.
std::optional<std::string> ChooseOne(wxWindow* parent, const char* message, const char* caption,
                                     const std::vector<std::string>& texts, int preselect = -1) {
    const std::optional<int> chosen = table_asker::Get().ChooseOne(parent, message, caption, texts, preselect);
    // An answer outside the list counts as a cancelled dialog, so callers need only one check.
    if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= texts.size())
        return std::nullopt;
    return texts[*chosen];
}

}  // namespace

// The dialog starts in the writable fixtures library and accepts only existing files, because the
// path is read right after the choice.
file_chooser::FileRequest GdtfFileRequest() {
    file_chooser::FileRequest request;
    request.title = "Select GDTF file";
    request.defaultDir = ProjectUtils::GetWritableLibraryPath("fixtures");
    request.wildcard = "*.gdtf";
    request.mustExist = true;
    return request;
}

// Brings the other rows of the same fixture types in line with the working rows. The values are
// read back from the cells, so the working rows must be written before this is called. Columns
// that do not belong to the type are left alone.
void FixtureTablePanel::PropagateValueByType(const std::vector<int>& workingRows, int column) {
    if (!SpreadsByType(column))
        return;
    const auto writes = SpreadValueByType(
        workingRows, static_cast<int>(store_->GetItemCount()), [this](int row) { return CellText(row, kType); },
        [this, column](int row) { return CellText(row, column); });
    for (const auto& [row, text] : writes) {
        // Cells that already show the text are not written again.
        if (CellText(row, column) != text)
            WriteCell(row, column, text);
    }
}

// Closes an edit once its cells are written. The UUIDs identify the edited rows independently of
// their position, and recolouring comes last so that it sees the applied values.
void FixtureTablePanel::FinishCellEdit(const std::vector<std::string>& workingUuids) {
    // The rows kept their places.
    ReorderRowData({}, workingUuids);
    // The write-back says what changed; the viewers follow that notice.
    ApplyEdits(true);
    RecolourRows();
}

// Edits the selected rows, or the clicked row when nothing is selected; a clicked row outside the
// selection does not join it. Each branch asks first and writes afterwards. The clicked row
// supplies the initial value for the prompts that show one.
void FixtureTablePanel::EditColumn(int clickedRow, int column) {
    const bool clickedHasRow = clickedRow >= 0 && static_cast<size_t>(clickedRow) < GetRows().size();

    std::vector<int> workingRows = SelectedRows();
    if (workingRows.empty() && clickedHasRow)
        workingRows.push_back(clickedRow);
    // Collected before any cell changes, and handed to FinishCellEdit once the edit is confirmed.
    std::vector<std::string> workingUuids;
    for (int row : workingRows)
        workingUuids.push_back(GetRows()[row].uuid);
    auto finish = [&] { FinishCellEdit(workingUuids); };

    switch (column) {
    case kModelFile:
        EditModelFileCells(workingRows);
        finish();
        // Comes after finish, when the rows have already been applied.
        symbol_auto_update::RequestFixtureSymbolAutoUpdate();
        return;
    case kMode:
        // EditModeCells calls FinishCellEdit itself, so finish is not called here.
        if (clickedHasRow)
            EditModeCells(clickedRow, workingRows);
        return;
    case kLayer: {
        const auto chosen = ChooseOne(this, "Select layer", "Layer", GetServices().GetConfigManager().GetLayerNames());
        if (!chosen)
            return;
        // The entry "No Layer" is stored as an empty cell.
        const std::string layer = *chosen == "No Layer" ? std::string() : *chosen;
        for (int row : workingRows)
            WriteCell(row, kLayer, layer);
        finish();
        return;
    }
    case kChannel:
        // A false result means that the dialog was cancelled and no cell was written, so there is
        // nothing to apply.
        if (clickedHasRow && EditChannelCells(clickedRow, workingRows))
            finish();
        return;
    case kCategory: {
        std::vector<std::string> names(std::begin(kFixtureCategoryNames), std::end(kFixtureCategoryNames));
        const std::string current = CellText(clickedRow, kCategory);
        const auto at = std::find(names.begin(), names.end(), current);
        // A blank or unknown category preselects nothing, which is -1.
        const int preselect = !current.empty() && at != names.end() ? static_cast<int>(at - names.begin()) : -1;
        const auto chosen = ChooseOne(this, "Select category", "Category", names, preselect);
        if (!chosen)
            return;
        // The types of the edited rows, needed below to find every row that shares the new
        // category, selected or not.
        std::set<std::string> types;
        for (int row : workingRows) {
            WriteCell(row, kCategory, *chosen);
            types.insert(CellText(row, kType));
        }
        PropagateValueByType(workingRows, kCategory);
        // The write-back records these categories as chosen by hand.
        for (unsigned int row = 0; row < store_->GetItemCount() && row < GetRows().size(); ++row) {
            // The mark has to be set before finish, whose write-back reads it.
            if (types.count(CellText(static_cast<int>(row), kType)))
                RowAt(static_cast<int>(row)).categoryByHand = true;
        }
        finish();
        return;
    }
    case kColor: {
        // A cell without a readable colour opens the chooser on white.
        const wxColour start = gui::ColourFromText(CellText(clickedRow, kColor)).value_or(*wxWHITE);
        const auto chosen = colour_chooser::ChooseColour(this, start);
        if (!chosen || !chosen->IsOk())
            return;
        const std::string text = gui::ColourText(*chosen);
        for (int row : workingRows)
            WriteCell(row, kColor, text);
        finish();
        return;
    }
    default:
        if (clickedHasRow && EditTextPromptCells(clickedRow, column, workingRows))
            finish();
        return;
    }
}

// Gives the working rows a new GDTF file, and with it the type name, power, weight and, if the
// dictionary has one, the colour. Rows outside the selection that had one of the replaced types
// follow, so a type does not end up split between two files.
void FixtureTablePanel::EditModelFileCells(const std::vector<int>& workingRows) {
    const auto chosen = file_chooser::ChooseFile(this, GdtfFileRequest());
    if (!chosen)
        return;
    const std::string& path = *chosen;
    float weightKg = 0.0f;
    float powerW = 0.0f;
    // A failed read may leave one of the values filled, so both go back to zero.
    if (!GetGdtfPhysicalProperties(path, weightKg, powerW)) {
        weightKg = 0.0f;
        powerW = 0.0f;
    }
    std::string typeName = GetGdtfFixtureTypeName(path);
    const std::filesystem::path file = PathFromUtf8(path);
    // A file that names no type is called after itself: Spot.gdtf becomes Spot.
    if (typeName.empty())
        typeName = PathToUtf8String(file.stem());
    const std::string fileName = PathToUtf8String(file.filename());
    const std::optional<FixtureDictionaryEntry> entry = LookupFixtureDictionaryEntry(typeName);
    // Without a dictionary colour the text stays empty, and writeRow leaves the existing swatches
    // as they are.
    const std::string colour = entry && !entry->color.empty() ? entry->color : std::string();
    const std::string power = FormatFixed(powerW, 1);
    const std::string weight = FormatWeight(
        weightKg, ConfigManagerSceneAdapter::WeightUnits(GetServices().GetConfigManager()), UnitPrecision::Standard);

    // The list keeps the order of the rows, since its first entry decides the preferred mode. The
    // set leaves out blank types, so that rows without a type are not all taken for the same one.
    std::vector<std::string> previousTypes;
    std::set<std::string> previousSet;
    auto writeRow = [&](int row) {
        // The row data holds the full path, while the cell shows only the file name.
        RowAt(row).gdtfPath = path;
        WriteCell(row, kModelFile, fileName);
        WriteCell(row, kType, typeName);
        WriteCell(row, kPower, power);
        WriteCell(row, kWeight, weight);
        if (!colour.empty())
            SetColorSwatchCell(table_, row, colour);
    };
    for (int row : workingRows) {
        // The old type has to be read before writeRow replaces it.
        const std::string previous = CellText(row, kType);
        previousTypes.push_back(previous);
        if (!previous.empty())
            previousSet.insert(previous);
        writeRow(row);
    }
    // If one of four Spot rows was edited, the other three still say Spot and are rewritten here.
    for (unsigned int row = 0; row < store_->GetItemCount(); ++row) {
        if (previousSet.count(CellText(static_cast<int>(row), kType)))
            writeRow(static_cast<int>(row));
    }
    PropagateValueByType(workingRows, kPower);
    PropagateValueByType(workingRows, kWeight);
    std::string preferredMode;
    // The mode recorded for the first replaced type is offered as the preferred one for the new
    // file. It stays empty if the dictionary does not know that type.
    if (!previousTypes.empty()) {
        if (const auto previousEntry = LookupFixtureDictionaryEntry(previousTypes.front())) {
            preferredMode = previousEntry->mode;
        }
    }
    RefreshModeForGdtf(path, preferredMode);
    // The replaced type names are entered in the dictionary with the new file.
    for (const std::string& previous : previousTypes) {
        AddFixtureGdtfToDictionary(previous, path, "", "");
    }
}

void FixtureTablePanel::EditModeCells(int clickedRow, const std::vector<int>& workingRows) {
    const std::string path = GetRows()[static_cast<size_t>(clickedRow)].gdtfPath;
    const std::vector<std::string> modes = GetGdtfModeNames(path);
    // With fewer than two modes there is nothing to choose.
    if (modes.size() < 2)
        return;
    const auto chosen = ChooseOne(this, "Select DMX mode", "DMX Mode", modes);
    if (!chosen)
        return;
    const int count = GetGdtfModeChannelCount(path, *chosen);
    for (int row : workingRows) {
        // Mode names belong to one file, so selected rows with another file keep their mode.
        if (GetRows()[static_cast<size_t>(row)].gdtfPath == path) {
            WriteCell(row, kMode, *chosen);
            // A negative count means that the channels could not be determined, and the cell is
            // left blank.
            WriteCell(row, kChannelCount, count >= 0 ? std::to_string(count) : std::string());
        }
    }
    RefreshModeForGdtf(path, *chosen);
    std::vector<std::string> workingUuids;
    for (int row : workingRows)
        workingUuids.push_back(GetRows()[static_cast<size_t>(row)].uuid);
    FinishCellEdit(workingUuids);
}

// Patches the rows one after another from a typed address. No cell is written until the address is
// settled, so cancelling returns false with the table unchanged.
bool FixtureTablePanel::EditChannelCells(int clickedRow, const std::vector<int>& workingRows) {
    long universe = 0;
    long channel = 0;
    FromUtf8(CellText(clickedRow, kUniverse)).ToLong(&universe);
    FromUtf8(CellText(clickedRow, kChannel)).ToLong(&channel);
    AddressDialog dialog(this, static_cast<int>(universe), static_cast<int>(channel));
    // The order in which the rows were selected, not their place in the table, decides which
    // fixture comes first.
    const std::vector<int> ordered = MergeSelectionOrder(workingRows, GetSelectionOrder());
    std::vector<int> footprints;
    for (int row : ordered) {
        long footprint = 1;
        // A blank, unreadable or non-positive channel count takes one channel, so that every
        // fixture still gets an address of its own.
        if (!FromUtf8(CellText(row, kChannelCount)).ToLong(&footprint) || footprint < 1)
            footprint = 1;
        footprints.push_back(static_cast<int>(footprint));
    }
    core::dmx::Slot start;
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        start = core::dmx::WrapChannel(dialog.GetUniverse(), dialog.GetChannel());
        // The first fixture starts at the typed address: one that would run
        // past channel 512 there starts in the next universe only when the
        // user agrees; the others follow it by the universe boundary rule.
        const std::optional<PatchOverrun> overrun =
            ordered.empty() ? std::nullopt : FindPatchOverrun(start.universe, start.address, footprints.front());
        // A fixture of 24 channels typed at address 500 would end at 523, past 512, and leads to
        // the question below. Answering no shows the same dialog again.
        if (!overrun)
            break;
        if (table_asker::Get().AskYesNo(this, kPatchOverrunCaption,
                                        PatchOverrunQuestion(CellText(ordered.front(), kName), *overrun))) {
            start = overrun->next;
            break;
        }
    }
    const std::vector<core::dmx::Slot> slots = AssignSequentialDmxAddresses(footprints, start.universe, start.address);
    for (size_t i = 0; i < ordered.size() && i < slots.size(); ++i) {
        WriteCell(ordered[i], kUniverse, std::to_string(slots[i].universe));
        WriteCell(ordered[i], kChannel, std::to_string(slots[i].address));
    }
    return true;
}

bool FixtureTablePanel::EditTextPromptCells(int clickedRow, int column, const std::vector<int>& workingRows) {
    // A column outside the table gets an empty caption. The cast turns a negative number into a
    // very large one, so a single comparison covers both ends.
    const wxString caption = static_cast<unsigned int>(column) < table_->GetColumnCount()
                                 ? table_->GetColumn(static_cast<unsigned int>(column))->GetTitle()
                                 : wxString();
    const std::optional<std::string> answer =
        table_asker::Get().EnterText(this, "Edit value:", std::string(caption.ToUTF8()), CellText(clickedRow, column));
    if (!answer)
        return false;
    const std::string& entered = *answer;
    // All new texts are worked out before the first one is written, so an input that is refused
    // leaves every cell as it was.
    const MultiEditOutcome outcome =
        ComputeTextPromptEdit(column, entered, workingRows, MergeSelectionOrder(workingRows, GetSelectionOrder()),
                              [this, column](int row) { return CellText(row, column); });
    if (!outcome.error.empty()) {
        // Without a parent, as the other tables show it.
        table_asker::Get().Message(nullptr, "Error", outcome.error, wxICON_ERROR);
        return false;
    }
    for (const auto& [row, text] : outcome.writes)
        WriteCell(row, column, text);
    // Follows the writes because it reads the new values from the cells.
    PropagateValueByType(workingRows, column);
    return true;
}

void FixtureTablePanel::OpenEditDialog(int row) {
    if (row < 0 || static_cast<size_t>(row) >= GetRows().size())
        return;
    // Everything the dialog changes is applied by the time it closes. The
    // continuous views do not repaint behind the modal dialog; they resume
    // however it ends.
    modal_pause::ModalPause pause;
    // Declared after the pause and therefore destroyed before it, so the views resume only when
    // the dialog is gone.
    FixtureEditDialog dialog(this, row);
    dialog.ShowModal();
}
