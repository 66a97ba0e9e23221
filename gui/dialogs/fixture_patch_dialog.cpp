/*
 * Lets the user edit a fixture's id, universe and channel, and stores them once the address fits.
 * EditFixturePatch looks the fixture up, shows the dialog until an address is accepted or the user
 * cancels, and then applies the values and notifies the views. The dialog itself only holds text;
 * its getters parse the fields anew on each call.
 */
#include "gui/dialogs/fixture_patch_dialog.h"

#include <optional>

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/scene/dmx_address.h"
#include "core/scene/scene_types.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/fixture_patch.h"

namespace {

int ReadWholeInteger(const wxTextCtrl* field) {
    int value = 0;
    // The parse result decides, not `value`: any text that is refused reads as 0, so a caller
    // cannot tell it from a typed 0.
    return TryParseInt(std::string(field->GetValue().ToUTF8()), value) ? value : 0;
}

}  // namespace

FixturePatchDialog::FixturePatchDialog(wxWindow* parent, const Fixture& fixture)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(fixture.name)) {
    // The stored address is split into two numbers here; EditFixturePatch later hands them on
    // separately, not as one text.
    const core::dmx::Slot patch = core::dmx::Read(fixture.address, core::dmx::Form::PatchDialog);
    id_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", fixture.fixtureId));
    universe_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", patch.universe));
    channel_ = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", patch.address));
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    const std::pair<const char*, wxTextCtrl*> rows[] = {
        {"Fixture ID:", id_}, {"Universe:", universe_}, {"Channel:", channel_}};
    for (const auto& [label, field] : rows) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
}

int FixturePatchDialog::GetFixtureId() const { return ReadWholeInteger(id_); }
int FixturePatchDialog::GetUniverse() const { return ReadWholeInteger(universe_); }
int FixturePatchDialog::GetChannel() const { return ReadWholeInteger(channel_); }

bool EditFixturePatch(wxWindow* parent, ConfigManager& config, const std::string& uuid) {
    const auto it = config.GetScene().fixtures.find(uuid);
    if (it == config.GetScene().fixtures.end()) {
        return false;
    }
    FixturePatchDialog dialog(parent, it->second);
    // Name and footprint are taken before the modal loop starts. After it the fixture is reached
    // by its uuid, not through `it`, so nothing here relies on the iterator while other events
    // run.
    const std::string name = it->second.name;
    const int footprint = FixtureFootprint(config.GetScene(), it->second);
    int universe = 0;
    int channel = 0;
    // The same dialog object is shown again after a No, so the user finds the typed values still
    // in the fields.
    for (;;) {
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        universe = dialog.GetUniverse();
        channel = dialog.GetChannel();
        // A fixture never straddles two universes: it starts in the next one
        // or the user changes the address.
        const std::optional<PatchOverrun> overrun = FindPatchOverrun(universe, channel, footprint);
        if (!overrun) {
            break;
        }
        wxMessageDialog question(parent, wxString::FromUTF8(PatchOverrunQuestion(name, *overrun)), kPatchOverrunCaption,
                                 wxYES_NO | wxICON_WARNING);
        // With a footprint of 10, channel 510 in universe 1 would reach 519; Yes stores universe
        // 2, channel 1 instead. Closing the question in another way counts as No.
        if (question.ShowModal() == wxID_YES) {
            universe = overrun->next.universe;
            channel = overrun->next.address;
            break;
        }
    }
    if (!ApplyFixturePatch(config, uuid, dialog.GetFixtureId(), universe, channel)) {
        return false;
    }
    // Every view that shows the fixture follows the notice.
    scene_views::Notify(scene_views::kFixturesChanged);
    return true;
}
