// The shipped help text against the real main window: every menu entry it
// names ("**File > Load** (Ctrl+L)") is an entry of that menu with that
// shortcut, in both languages, and both tell how the views move.
#include "main_window_fixture.h"

#include <regex>

#include <wx/menu.h>

#include "core/console/markdown_help.h"
#include "gui/console/help_text.h"

namespace {

// A menu entry as the user sees it: its label without mnemonic and
// accelerator, and the accelerator's text.
struct MenuEntry {
    std::string path;  // "File > Load", "Edit > Add basic geometry > Cube..."
    std::string accelerator;
};

void CollectEntries(const wxMenu& menu, const std::string& prefix, std::vector<MenuEntry>& entries) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            continue;
        }
        const std::string path = prefix + " > " + std::string(item->GetItemLabelText().utf8_str());
        if (item->GetSubMenu()) {
            CollectEntries(*item->GetSubMenu(), path, entries);
            continue;
        }
        std::string accelerator;
        if (const wxAcceleratorEntry* accel = item->GetAccel()) {
            accelerator = std::string(accel->ToString().utf8_str());
            delete accel;
        }
        entries.push_back({path, accelerator});
    }
}

class ShippedHelpText : public mwtest::MainWindowFixture {
protected:
    std::vector<MenuEntry> MenuEntries() const {
        std::vector<MenuEntry> entries;
        const wxMenuBar* bar = frame->GetMenuBar();
        for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
            CollectEntries(*bar->GetMenu(i), std::string(bar->GetMenuLabelText(i).utf8_str()), entries);
        }
        return entries;
    }
    static std::string ShippedHelp() {
        return std::string(
            ReadTextFile(wxString::FromUTF8((testsupport::SourceRoot() / "resources" / "help.md").string()))
                .utf8_str());
    }
};

TEST_F(ShippedHelpText, NamesMenuEntriesAsTheMenuBarShowsThem) {
    const std::vector<MenuEntry> entries = MenuEntries();
    ASSERT_GT(entries.size(), 30u);
    const HelpLanguageTexts help = SplitHelpLanguages(ShippedHelp());
    ASSERT_TRUE(help.hasLanguageMarkers);
    // "**Menu > Entry**", maybe followed by the shortcut in brackets.
    const std::regex mention(R"(\*\*([A-Z][A-Za-z]* > [^*]+)\*\*( \(([^)]+)\))?)");
    for (const std::string* text : {&help.english, &help.spanish}) {
        int mentions = 0;
        for (auto it = std::sregex_iterator(text->begin(), text->end(), mention); it != std::sregex_iterator(); ++it) {
            ++mentions;
            const std::string named = (*it)[1].str();
            const std::string shortcut = (*it)[3].matched ? (*it)[3].str() : "";
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) {
                return e.path == named || e.path == named + "...";
            });
            ASSERT_NE(entry, entries.end()) << "the help names \"" << named << "\", which no menu holds";
            // A bracket after the name that reads as a key is the entry's key.
            wxAcceleratorEntry namedKey;
            if (!shortcut.empty() && namedKey.FromString(wxString::FromUTF8(shortcut))) {
                wxAcceleratorEntry menuKey;
                ASSERT_TRUE(menuKey.FromString(wxString::FromUTF8(entry->accelerator)))
                    << named << " has no key, the help says " << shortcut;
                EXPECT_EQ(menuKey.GetKeyCode(), namedKey.GetKeyCode()) << named << ": " << shortcut;
                EXPECT_EQ(menuKey.GetFlags(), namedKey.GetFlags()) << named << ": " << shortcut;
            }
        }
        EXPECT_GE(mentions, 10);
    }
    // The entry the first hour needs: the project is opened by "Load".
    EXPECT_NE(help.english.find("**File > Load** (Ctrl+L)"), std::string::npos);
    EXPECT_EQ(help.english.find("File > Open"), std::string::npos);
}

TEST_F(ShippedHelpText, BothLanguagesTellHowTheViewsMove) {
    const HelpLanguageTexts help = SplitHelpLanguages(ShippedHelp());
    const struct {
        const std::string* text;
        const char* section;
        const char* view3d;
        const char* view2d;
        std::vector<const char*> mentions;
    } languages[] = {
        {&help.english,
         "## Moving the views",
         "### 3D Viewport",
         "### 2D Viewport",
         {"left drag", "right drag", "Shift + left drag", "wheel", "Ctrl + drag", "left drag on empty space"}},
        {&help.spanish,
         "## Mover las vistas",
         "### Vista 3D",
         "### Vista 2D",
         {"botón izquierdo", "botón derecho", "Shift + arrastrar", "rueda", "Ctrl + arrastrar", "espacio vacío"}},
    };
    for (const auto& language : languages) {
        const std::string& text = *language.text;
        const std::size_t section = text.find(language.section);
        ASSERT_NE(section, std::string::npos) << language.section;
        const std::size_t view3d = text.find(language.view3d, section);
        const std::size_t view2d = text.find(language.view2d, section);
        ASSERT_NE(view3d, std::string::npos) << language.view3d;
        ASSERT_NE(view2d, std::string::npos) << language.view2d;
        for (const char* mention : language.mentions) {
            EXPECT_NE(text.find(mention, section), std::string::npos) << mention;
        }
        // The bindings are tables in the help window.
        EXPECT_NE(MarkdownToHtml(text.substr(section)).find("<table"), std::string::npos);
    }
}

}  // namespace
