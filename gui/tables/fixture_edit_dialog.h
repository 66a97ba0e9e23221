#pragma once
// "Edit Fixture": one row of the fixtures table field by field, with the
// GDTF file's metadata, thumbnail, symbols, mode channels and a turnable 3D
// preview. Apply and OK write the changed fields into the row and let the
// table apply them (one undo step); weight and power go into the GDTF file
// only when the user changed them.

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "core/symbols/svg_symbol_document.h"

class FixturePreviewPanel;
class FixtureTablePanel;
class wxButton;
class wxChoice;
class wxPanel;
class wxScrolledWindow;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class FixtureEditDialog : public wxDialog {
public:
    FixtureEditDialog(FixtureTablePanel* panel, int row);
    ~FixtureEditDialog() override;

    // Writes the fields changed since the last apply.
    void ApplyChanges();
    void RefreshModeChannels(bool markChannelCount);
    void RefreshMetadata();
    void RefreshSymbolsAndThumbnail();

    // The controls, for the tests.
    wxWindow* GetColumnControl(int column) const;
    wxTextCtrl* GetTextField(int column) const;
    wxChoice* GetChoice(int column) const;
    wxButton* GetBrowseButton() const { return browseButton_; }
    FixturePreviewPanel* GetPreview() const { return preview; }
    wxScrolledWindow* GetEditingArea() const { return editingArea_; }
    const std::string& GetModeChannelsText() const { return modeChannels_; }
    // The metadata values in the order Manufacturer, Description, Creation
    // date, UserID, ModifiedBy, Revision, Last modified, Version.
    std::vector<std::string> GetMetadataTexts() const;
    bool HasThumbnail() const { return thumbnailLoaded_; }
    const wxBitmap& GetThumbnailBitmap() const { return thumbnailBitmap_; }
    bool IsSymbolLoaded(int index) const { return symbolLoaded_[index]; }
    // Whether the symbols of the current file are still being read (off the
    // GUI thread; the dialog shows meanwhile).
    bool AreSymbolsPending() const { return symbolsPending_; }
    wxPanel* GetSymbolPanel(int index) const { return symbolPanels[index]; }
    bool IsColumnMarked(int column) const { return dirtyColumns.test(column); }
    float GetBaselinePower() const { return baselinePower; }
    float GetBaselineWeight() const { return baselineWeight; }

    void OnBrowseGdtf(wxCommandEvent& event);

    // The screen area a new dialog fits into instead of the client area of
    // the main window's display (a smaller screen than the one the tests
    // run on); nullopt puts the display's back.
    static void SetScreenAreaForTesting(std::optional<wxRect> area);

private:
    void OnApply(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSymbolPaint(wxPaintEvent& event);
    // As large as the fields ask for, at most the screen's client area (the
    // fields then scroll), centred on the main window and inside the screen.
    void FitOnScreen();
    void OnShown(wxShowEvent& event);
    std::string FieldText(int column) const;
    std::string ModelPath() const;
    float DisplayWeightToKg(float weight) const;

    FixtureTablePanel* panel_;
    wxScrolledWindow* editingArea_ = nullptr;
    // Where FitOnScreen put the dialog on the screen, and its size.
    wxRect placement_;
    // The fixture is found by its UUID at every apply: the table may have
    // sorted its rows in between.
    std::string uuid_;
    std::vector<wxWindow*> columnControls;
    wxChoice* modeChoice = nullptr;
    wxTextCtrl* channelCountField = nullptr;
    wxTextCtrl* gdtfPathField = nullptr;
    // The full path of the GDTF file, and the text the Model file field shows
    // for it (a file of an opened MVR, unpacked in a scratch folder, shows as
    // its name in the MVR file). A field edited by hand holds its own path.
    std::string modelPath_;
    wxString modelShown_;
    wxButton* browseButton_ = nullptr;
    wxTextCtrl* modeChannelsText = nullptr;
    std::string modeChannels_;
    wxTextCtrl* descriptionText = nullptr;
    std::vector<wxStaticText*> metadataLabels;
    // The metadata values as read (the labels show them wrapped).
    std::vector<std::string> metadataValues_;
    std::array<wxPanel*, 3> symbolPanels{};
    std::array<SvgSymbol, 3> symbols{};
    std::array<bool, 3> symbolLoaded_{};
    unsigned symbolRequest_ = 0;  // the latest reading of the symbols
    bool symbolsPending_ = false;
    wxStaticBitmap* thumbnail = nullptr;
    wxBitmap thumbnailBitmap_;
    bool thumbnailLoaded_ = false;
    FixturePreviewPanel* preview = nullptr;
    std::string openedTypeName;
    float baselinePower = 0.0f;
    float baselineWeight = 0.0f;
    std::bitset<32> dirtyColumns;
    bool filling_ = false;
};
