#pragma once
// Answers the next fixture patch dialog with an id, a universe and a
// channel, then OK; any other dialog is cancelled.

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "gui/dialogs/fixture_patch_dialog.h"
#include "tests/gui/shell/shell_test_support.h"

namespace patchtest {

inline void AnswerPatchDialog(shelltest::ModalResponder& dialogs, const char* id, const char* universe,
                              const char* channel) {
    dialogs.AnswerWith([=](wxDialog* dialog) {
        auto* patch = dynamic_cast<FixturePatchDialog*>(dialog);
        if (!patch)
            return wxID_CANCEL;
        patch->GetIdField()->ChangeValue(id);
        patch->GetUniverseField()->ChangeValue(universe);
        patch->GetChannelField()->ChangeValue(channel);
        return wxID_OK;
    });
}

}  // namespace patchtest
