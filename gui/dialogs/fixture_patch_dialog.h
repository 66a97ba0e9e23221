#pragma once
// The small dialog a viewer opens on a double-clicked fixture: its id,
// universe and channel as texts, read back as integers.

#include <string>

#include <wx/dialog.h>

class ConfigManager;
class wxTextCtrl;
struct Fixture;

class FixturePatchDialog : public wxDialog {
public:
    FixturePatchDialog(wxWindow* parent, const Fixture& fixture);

    // The field read as a whole base-10 integer; 0 when it is not one.
    int GetFixtureId() const;
    int GetUniverse() const;
    int GetChannel() const;

    wxTextCtrl* GetIdField() const { return id_; }
    wxTextCtrl* GetUniverseField() const { return universe_; }
    wxTextCtrl* GetChannelField() const { return channel_; }

private:
    wxTextCtrl* id_ = nullptr;
    wxTextCtrl* universe_ = nullptr;
    wxTextCtrl* channel_ = nullptr;
};

// What both viewers do on a double-clicked fixture: the patch dialog, and on
// OK the result stored through ApplyFixturePatch, then one notice that the
// fixtures changed (the tables and viewers follow it). An address at which
// the fixture's mode would run past channel 512 is not stored: a question
// ("DMX patch") offers address 1 of the next universe (Yes) or the dialog
// again (No). True when the fixture changed.
bool EditFixturePatch(wxWindow* parent, ConfigManager& config, const std::string& uuid);
