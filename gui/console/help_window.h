#pragma once
// The Help menu: the bilingual help window and the About box.

#include <wx/aboutdlg.h>
#include <wx/string.h>

#include "gui/console/help_text.h"

class wxDialog;
class wxHtmlWindow;
class wxWindow;

// Renders the Markdown text and shows it as the window's page.
void ShowHelpPage(wxHtmlWindow* html, const std::string& markdown);

// The "Corvalume Help" dialog (not yet shown) for the split help text: a
// language choice above the HTML view named "htmlWindow", English shown.
wxDialog* CreateHelpDialog(wxWindow* parent, const HelpLanguageTexts& texts);

// Reads "help.md" beside the executable and shows the help window modally;
// "help.md file not found" when there is none.
void ShowHelpWindow(wxWindow* parent);

// Name, version, description and icon of the About box.
wxAboutDialogInfo BuildAboutInfo();
void ShowAboutBox(wxWindow* parent);
