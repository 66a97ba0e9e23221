// The splash screen, the help window and the About box.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/config/project_utils.h"
#include "gui/console/help_window.h"
#include "gui/shell/command_ids.h"
#include "gui/shell/splash_screen.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Resources and executable folder pointed at a test tree.
class ResourceTree {
public:
    // root is constructed before this body runs, so the resources folder exists before anything
    // points at it, and WriteImage can save without creating folders.
    ResourceTree() {
        std::filesystem::create_directories(root.path() / "resources");
        ProjectUtils::SetExecutableDirForTesting(root.path());
    }
    // The body runs before root is destroyed, so the override is replaced by an empty path while
    // the tree still exists.
    ~ResourceTree() { ProjectUtils::SetExecutableDirForTesting({}); }
    // Saving under a name that already exists replaces the file, which LogoSources uses to try two
    // sizes of the same logo.
    void WriteImage(const std::string& name, int w, int h, wxBitmapType type) {
        wxImage image(w, h);
        image.SetRGB(wxRect(0, 0, w, h), 200, 40, 40);
        // In a void helper ASSERT_TRUE leaves only the helper: a failed save is reported, but the
        // calling test runs on.
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((root.path() / "resources" / name).string()), type));
    }
    std::string Path(const std::string& name) const { return (root.path() / "resources" / name).string(); }
    testsupport::TempDir root;
};

// An unusable bitmap becomes 0 by 0, so callers can compare sizes in one step and a missing logo
// shows up as a plain mismatch.
wxSize LogoSize() {
    const wxBitmap logo = SplashScreen::LoadLogo();
    return logo.IsOk() ? wxSize(logo.GetWidth(), logo.GetHeight()) : wxSize(0, 0);
}

}  // namespace

TEST(SplashScreen, ShowStatusCloseAndRepeats) {
    ResourceTree tree;
    tree.WriteImage("Corvalume_logo.png", 400, 200, wxBITMAP_TYPE_PNG);
    shelltest::CapturedShellLog log;
    SplashScreen::Show();
    wxFrame* splash = SplashScreen::GetWindow();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_TRUE(splash->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(splash->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_EQ(SplashScreen::GetStatusControl()->GetLabel(), "Loading Corvalume...");
    bool titleFound = false;
    wxStaticBitmap* logo = nullptr;
    // The texts and the logo are children of the frame's first child, not of the frame itself, so
    // the search starts one level down.
    for (wxWindow* child : splash->GetChildren().front()->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel() == "Corvalume 1.0.0") {
            titleFound = true;
        }
        if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) {
            logo = bitmap;
        }
    }
    EXPECT_TRUE(titleFound);
    ASSERT_TRUE(logo);
    // The 400 by 200 picture shrinks by 180 / 400 = 0.45 on both sides, which gives 180 by 90 and
    // keeps its proportions.
    EXPECT_EQ(logo->GetBitmap().GetWidth(), 180);
    EXPECT_EQ(logo->GetBitmap().GetHeight(), 90);
    EXPECT_TRUE(log.lines.empty());

    SplashScreen::Show();  // a second one changes nothing
    EXPECT_EQ(SplashScreen::GetWindow(), splash);
    SplashScreen::SetStatus("Running library bootstrap...");
    EXPECT_EQ(SplashScreen::GetStatusControl()->GetLabel(), "Running library bootstrap...");

    SplashScreen::Close();
    // The getters give null from here on, so the splash pointer taken above must not be used any
    // more.
    EXPECT_EQ(SplashScreen::GetWindow(), nullptr);
    EXPECT_EQ(SplashScreen::GetStatusControl(), nullptr);
    SplashScreen::SetStatus("Ready");  // nothing to show it on
    SplashScreen::Close();
    shelltest::Pump(3);
}

// Each block has its own tree, so a picture written for one case cannot satisfy the lookup of the
// next.
TEST(SplashScreen, LogoSources) {
    {
        ResourceTree tree;
        tree.WriteImage("Corvalume_logo.png", 100, 50, wxBITMAP_TYPE_PNG);
        // A logo already within 180 pixels keeps its size; it is not enlarged.
        EXPECT_EQ(LogoSize(), wxSize(100, 50));
        tree.WriteImage("Corvalume_logo.png", 181, 10, wxBITMAP_TYPE_PNG);
        // The width drops from 181 to 180 and the height becomes 10 * 180 / 181 = 9.94, cut down
        // to 9 rather than rounded to 10.
        EXPECT_EQ(LogoSize(), wxSize(180, 9));
    }
    {
        ResourceTree tree;
        tree.WriteImage("Corvalume.ico", 256, 256, wxBITMAP_TYPE_ICO);
        shelltest::CapturedShellLog log;
        EXPECT_EQ(LogoSize(), wxSize(180, 180));
        // The PNG is looked for first and its absence is logged, then the icon is found, so there
        // is exactly one warning. 256 by 256 comes down to 180 by 180.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, Logger::WARN);
        EXPECT_EQ(log.lines[0].text, "Splash icon not found at '" + tree.Path("Corvalume_logo.png") + "'");
    }
    {
        ResourceTree tree;
        shelltest::CapturedShellLog log;
        EXPECT_EQ(LogoSize(), wxSize(180, 180));  // the stock picture
        // Both lookups fail and each logs its own path, in the order they are tried: PNG, then
        // ICO.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].text, "Splash icon not found at '" + tree.Path("Corvalume_logo.png") + "'");
        EXPECT_EQ(log.lines[1].text, "Splash icon not found at '" + tree.Path("Corvalume.ico") + "'");
        EXPECT_EQ(log.lines[1].level, Logger::WARN);
    }
}

TEST(HelpWindow, OpensTheEnglishPageAndSwitchesLanguage) {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(800, 600));
    HelpLanguageTexts texts = SplitHelpLanguages("<!-- LANG:en -->\n# Hello\n<!-- LANG:es -->\n# Hola\n");
    wxDialog* dialog = CreateHelpDialog(parent, texts);
    EXPECT_EQ(dialog->GetTitle(), "Corvalume Help");
    // The 800 by 600 parent would give only 680 by 510 at the 85 percent seen further down, so the
    // lower limit of 900 by 700 applies.
    EXPECT_EQ(dialog->GetSize(), wxSize(900, 700));
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(dialog->HasFlag(wxMAXIMIZE_BOX));
    auto* html = dynamic_cast<wxHtmlWindow*>(dialog->FindWindow("htmlWindow"));
    ASSERT_TRUE(html);
    EXPECT_NE(html->ToText().Find("Hello"), wxNOT_FOUND);
    wxChoice* choice = nullptr;
    for (wxWindow* child : dialog->GetChildren()) {
        // The assignment inside the condition is intended. A failed cast sets choice back to null,
        // so it is still null after the loop if no child matches.
        if ((choice = dynamic_cast<wxChoice*>(child))) {
            break;
        }
    }
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(1), wxString::FromUTF8("Espa\xC3\xB1ol"));
    EXPECT_EQ(choice->GetSelection(), 0);
    // SetSelection sends no event when called from code, so the choice event is built and sent by
    // hand to reach the dialog's handler.
    auto pick = [&](int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
    };
    pick(1);
    EXPECT_NE(html->ToText().Find("Hola"), wxNOT_FOUND);
    // The old text has to be gone: switching replaces the page instead of adding to it.
    EXPECT_EQ(html->ToText().Find("Hello"), wxNOT_FOUND);
    pick(0);
    EXPECT_NE(html->ToText().Find("Hello"), wxNOT_FOUND);
    dialog->Destroy();

    parent->SetSize(2000, 1200);
    wxDialog* large = CreateHelpDialog(parent, texts);
    // For a large parent the dialog takes 85 percent of each side: 2000 * 0.85 = 1700 and 1200 *
    // 0.85 = 1020.
    EXPECT_EQ(large->GetSize(), wxSize(1700, 1020));
    large->Destroy();
    parent->Destroy();
    shelltest::Pump(3);
}

// Escape closes the help window wherever the focus is inside it; other
// keys go on to the page.
TEST(HelpWindow, EscapeClosesIt) {
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(800, 600));
    parent->Show();
    wxDialog* dialog = CreateHelpDialog(parent, SplitHelpLanguages("# Help\ntext\n"));
    auto* html = dynamic_cast<wxHtmlWindow*>(dialog->FindWindow("htmlWindow"));
    ASSERT_TRUE(html);
    // A char hook event travels up from its target through the parents, so a key sent to the page
    // can be handled by the dialog around it.
    const auto press = [](wxWindow* target, int key) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    };
    bool openAfterOtherKey = false;
    // Queued before ShowModal, so it runs inside the modal loop. Capturing locals by reference
    // works because ShowModal does not return until the dialog has ended.
    dialog->CallAfter([&] {
        press(html, 'a');
        press(html, WXK_PAGEDOWN);
        openAfterOtherKey = dialog->IsModal();
        press(html, WXK_ESCAPE);
        // Never hang: a dialog still open is ended here.
        dialog->CallAfter([dialog] {
            // EndModal is only valid during a modal run, hence the check. wxID_ABORT differs from
            // the wxID_CANCEL expected below, so a forced end still fails the test.
            if (dialog->IsModal()) {
                dialog->EndModal(wxID_ABORT);
            }
        });
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(openAfterOtherKey);
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
    parent->Destroy();
    shelltest::Pump(3);
}

TEST(HelpWindow, ReadsHelpBesideTheExecutable) {
    ResourceTree tree;
    shelltest::ModalRecorder modal;
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(800, 600));

    ShowHelpWindow(parent);  // no help.md
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0].title, "Corvalume Help");
    EXPECT_EQ(modal.shown[0].message, "help.md file not found");

    // CR LF reads as LF, so the sections split the same way.
    testsupport::WriteFileBytes(tree.root.path() / "help.md",
                                "Preface\r\n<!-- LANG:es -->\r\n# Ayuda\r\n<!-- LANG:en -->\r\n# Help\r\nText\r\n");
    // The Spanish section comes first in the file, yet the English one is shown, and text before
    // the first marker is dropped.
    ShowHelpWindow(parent);
    ASSERT_EQ(modal.shown.size(), 2u);
    EXPECT_EQ(modal.shown[1].title, "Corvalume Help");
    EXPECT_EQ(modal.shown[1].size, wxSize(900, 700));
    EXPECT_NE(modal.shown[1].page.find("Help"), std::string::npos);
    EXPECT_EQ(modal.shown[1].page.find("Ayuda"), std::string::npos);
    EXPECT_EQ(modal.shown[1].page.find("Preface"), std::string::npos);
    EXPECT_EQ(modal.shown[1].page.find('\r'), std::string::npos);

    // A help.md that cannot be read shows an empty page.
    std::filesystem::remove(tree.root.path() / "help.md");
    // A folder of that name exists but has no text to read, which separates this case from the
    // missing file above. The file must be removed first to free the name.
    std::filesystem::create_directory(tree.root.path() / "help.md");
    ShowHelpWindow(parent);
    ASSERT_EQ(modal.shown.size(), 3u);
    EXPECT_EQ(modal.shown[2].title, "Corvalume Help");
    EXPECT_TRUE(modal.shown[2].message.empty());
    // The rendered page may still hold blanks and line breaks, so only other characters count as
    // content.
    EXPECT_EQ(modal.shown[2].page.find_first_not_of(" \n"), std::string::npos) << modal.shown[2].page;
    parent->Destroy();
    shelltest::Pump(3);
}

TEST(AboutBox, NameVersionDescriptionAndIcon) {
    const wxAboutDialogInfo info = BuildAboutInfo();
    EXPECT_EQ(info.GetName(), "Corvalume");
    EXPECT_EQ(info.GetVersion(), "1.0.0");
    EXPECT_EQ(info.GetDescription(),
              "MVR viewer/editor with integrated 2D/3D workflows, MVR import/export, and Create from text tools.\n\n"
              "This application makes use of the following open-source libraries:\n  - wxWidgets\n  - tinyxml2\n"
              "  - nlohmann-json\n  - OpenGL-based 3D rendering");

    testsupport::TempDir folder;
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for later tests.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(folder.path() / "a" / "resources");
    std::filesystem::create_directories(folder.path() / "a" / "b");
    wxImage image(256, 256);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((folder.path() / "a" / "resources" / "Corvalume.ico").string()),
                               wxBITMAP_TYPE_ICO));
    std::filesystem::current_path(folder.path() / "a" / "b");
    EXPECT_TRUE(BuildAboutInfo().HasIcon());  // found one folder up
    std::filesystem::current_path(folder.path());
    // From the top folder the icon lies below, in a/resources, where the lookup does not reach.
    EXPECT_FALSE(BuildAboutInfo().HasIcon());
    std::filesystem::current_path(previous);
}
