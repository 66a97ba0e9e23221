#pragma once
// "Edit Event Table": the seven texts of an event-table (title block)
// element. Stores nothing; after OK the caller compares GetValues with the
// element and stores them when one changed.

#include <array>
#include <string>

#include <wx/dialog.h>

#include "core/layouts/layout_types.h"

class wxTextCtrl;

class LayoutEventTableDialog : public wxDialog {
public:
    static constexpr std::size_t kFieldCount = 7;

    LayoutEventTableDialog(wxWindow* parent, const layouts::LayoutEventTableDefinition& table);

    // Venue, location, date, stage, version, design, mail as UTF-8: a field
    // left as it was shown gives back the element's own bytes.
    std::array<std::string, kFieldCount> GetValues() const;
    wxTextCtrl* GetField(std::size_t index) const { return index < kFieldCount ? fields_[index] : nullptr; }

private:
    std::array<wxTextCtrl*, kFieldCount> fields_{};
    std::array<std::string, kFieldCount> original_;
};
