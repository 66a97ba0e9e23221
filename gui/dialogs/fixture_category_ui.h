#pragma once
// What the automatic category assignment shows in the application: its
// messages as information boxes parented to a window, and a refresh of every
// view through a callback (the main window passes its RefreshAll).

#include <functional>
#include <string>

#include "core/gdtf/fixture_categories.h"

class wxWindow;

class WxFixtureCategoryUi : public FixtureCategoryUi {
public:
    WxFixtureCategoryUi(wxWindow* parent, std::function<void()> refreshAll);

    void ShowInformation(const std::string& message, const std::string& title) override;
    void RefreshAll() override;

private:
    wxWindow* parent_;
    std::function<void()> refreshAll_;
};
