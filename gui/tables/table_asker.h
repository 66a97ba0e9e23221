#pragma once
// The dialogs and message boxes of the item tables, behind one seam: the
// application shows the framework's dialogs; tests install a scripted asker.

#include <optional>
#include <string>
#include <vector>

class wxWindow;

class ITableAsker {
public:
    virtual ~ITableAsker() = default;
    // A single-choice dialog; the index picked, nothing on Cancel.
    virtual std::optional<int> ChooseOne(wxWindow* parent, const std::string& message, const std::string& caption,
                                         const std::vector<std::string>& choices, int initial) = 0;
    // A text-entry dialog; the text, nothing on Cancel.
    virtual std::optional<std::string> EnterText(wxWindow* parent, const std::string& message,
                                                 const std::string& caption, const std::string& initial) = 0;
    // A Yes/No question with a question icon; true for Yes.
    virtual bool AskYesNo(wxWindow* parent, const std::string& caption, const std::string& text) = 0;
    // An open-file dialog for one existing file (UTF-8 path), starting in
    // `folder`; nothing on Cancel. Askers without files cancel.
    virtual std::optional<std::string> ChooseOpenFile(wxWindow* parent, const std::string& message,
                                                      const std::string& folder, const std::string& wildcard) {
        (void)parent, (void)message, (void)folder, (void)wildcard;
        return std::nullopt;
    }
    // An OK message; `style` holds the framework's icon flag.
    virtual void Message(wxWindow* parent, const std::string& caption, const std::string& text, long style) = 0;
};

namespace table_asker {
// The installed asker, else the framework's dialogs.
ITableAsker& Get();
// Installs an asker (null restores the dialogs); the caller keeps it alive.
void Set(ITableAsker* asker);
}  // namespace table_asker
