// Tools > "Download GDTF fixture...": logs in to GDTF Share with the
// remembered account, lets the user pick a fixture type from the list and
// saves the chosen revision into the user library. The file is downloaded
// beside the target under a temporary name and renamed over it only when
// the server answered 200 with a GDTF the archive core opens; anything else
// leaves the library as it was. The session cookie lives in a private
// folder of this run, removed on every way out.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <wx/busyinfo.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/config_manager.h"
#include "core/config/credential_scramble.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/gdtf/gdtf_file_check.h"
#include "core/gdtf_share/gdtf_share_client.h"
#include "core/gdtf_share/gdtf_share_credentials.h"
#include "core/gdtf_share/gdtf_share_list.h"
#include "core/gdtf_share/gdtf_share_session.h"
#include "gui/console/console_panel.h"
#include "gui/gdtf_share/gdtf_login_dialog.h"
#include "gui/gdtf_share/gdtf_search_dialog.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/project_io.h"
#include "gui/shell/busy_message.h"

namespace {

void Console(const std::string& line) { AppendConsoleMessage(wxString::FromUTF8(line)); }

void ErrorBox(const char* message, const char* caption) { wxMessageBox(message, caption, wxOK | wxICON_ERROR); }

std::string BaseAddress(const ConfigManager& config) {
    const std::optional<std::string> value = config.GetValue(kGdtfShareBaseAddressSetting);
    const std::string address = value ? Trim(*value) : std::string();
    return address.empty() ? std::string(kGdtfShareDefaultBaseAddress) : address;
}

// The window lock and the busy message of the running requests.
class BusyScope {
public:
    explicit BusyScope(const char* text) : disabler_(std::make_unique<wxWindowDisabler>()) { Show(text); }
    void Show(const char* text) { ReplaceBusyMessage(busy_, text); }
    void End() {
        busy_.reset();
        disabler_.reset();
    }

private:
    std::unique_ptr<wxWindowDisabler> disabler_;
    std::unique_ptr<wxBusyInfo> busy_;
};

// Downloads into a temporary file beside the target and puts it in place
// only when it is a GDTF; the console tells why not otherwise.
bool DownloadInto(const std::string& rid, const std::string& target, const std::string& cookieFile,
                  const GdtfShareClientOptions& options) {
    SiblingTemporaryFile temporary(PathFromUtf8(target));
    if (temporary.Descriptor() < 0) {
        Console("[ERROR] Cannot create a temporary file beside " + target);
        return false;
    }
    ::close(temporary.Descriptor());
    long status = 0;
    const bool completed = GdtfShareDownloadFile(rid, temporary.Path(), cookieFile, status, options);
    Console("[INFO] Download HTTP code: " + std::to_string(status));
    if (!completed || status != 200) {
        return false;
    }
    std::string reason;
    if (!CheckGdtfFile(temporary.Path(), reason)) {
        Console("[ERROR] Downloaded file is not a usable GDTF: " + reason);
        return false;
    }
    // On disk before it replaces the old file.
    const int fd = ::open(temporary.Path().c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    std::error_code ec;
    if (flushed) {
        std::filesystem::rename(PathFromUtf8(temporary.Path()), PathFromUtf8(target), ec);
    }
    if (!flushed) {
        ec = std::make_error_code(std::errc::io_error);
    }
    if (ec) {
        Console("[ERROR] Cannot save " + target);
        return false;
    }
    temporary.Keep();
    return true;
}

}  // namespace

void MainWindow::OnDownloadGdtfFixture(wxCommandEvent&) {
    ConfigManager& config = services_->GetConfigManager();

    // 1. The remembered account.
    std::string username;
    std::string password;
    if (const std::optional<GdtfShareCredentials> stored = LoadGdtfShareCredentials()) {
        username = stored->username;
        password = stored->password;
    } else {
        username = config.GetValue("gdtf_username").value_or("");
        password = UnscrambleCredential(config.GetValue("gdtf_password").value_or(""));
    }

    const std::string baseAddress = BaseAddress(config);
    std::string typedUser;
    std::string typedPassword;
    {
        GdtfLoginDialog login(this, username, password, baseAddress);
        if (login.ShowModal() != wxID_OK) {
            return;
        }
        typedUser = Trim(login.GetUsername());
        typedPassword = login.GetPassword();
    }

    BusyScope busy("Connecting to GDTF Share...");
    config.SetValue("gdtf_username", typedUser);
    config.RemoveValue("gdtf_password");
    SaveGdtfShareCredentials({typedUser, typedPassword});
    // The open project is not saved here: the account never enters a
    // package, so a save would only write unsaved edits over the user's file.

    GdtfShareClientOptions options;
    options.baseAddress = baseAddress;
    options.limits = GetGdtfShareTimeLimits();

    GdtfShareSession session;
    Console("[INFO] Logging into GDTF Share using libcurl");
    busy.Show("Logging in to GDTF Share...");
    long status = 0;
    if (!session.IsReady() || !GdtfShareLogin(typedUser, typedPassword, session.CookieFile(), status, options)) {
        ErrorBox("Failed to connect to GDTF Share.", "Login Error");
        Console("[ERROR] Login connection failed");
        return;
    }
    Console("[INFO] Login HTTP code: " + std::to_string(status));
    if (status != 200) {
        ErrorBox("Login failed.", "Login Error");
        Console("[ERROR] Login failed with code " + std::to_string(status));
        return;
    }

    Console("[INFO] Retrieving fixture list via libcurl");
    busy.Show("Retrieving fixture list...");
    std::string list;
    if (!GdtfShareFetchList(session.CookieFile(), list, options)) {
        ErrorBox("Failed to retrieve fixture list.", "Error");
        return;
    }
    Console("[INFO] Retrieved list size: " + std::to_string(list.size()) + " bytes");
    config.SetValue("gdtf_fixture_list", list);
    busy.Show("Preparing fixture search...");
    GdtfSearchDialog search(this, list);
    busy.End();
    if (search.ShowModal() != wxID_OK) {
        return;
    }
    const std::string rid = search.GetSelectedRid();
    const std::string name = search.GetSelectedName();

    project_io::FileRequest request;
    request.title = "Save GDTF file";
    request.defaultDir = ProjectUtils::GetWritableLibraryPath("fixtures");
    request.defaultFile = ProposeGdtfFileName(name) + ".gdtf";
    request.wildcard = "*.gdtf";
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> target = project_io::ChooseFile(this, request);
    if (!target) {
        return;
    }
    if (rid.empty()) {
        ErrorBox("Download information missing.", "Error");
        return;
    }
    Console("[INFO] Downloading via libcurl rid=" + rid);
    wxWindowDisabler lock;
    if (DownloadInto(rid, *target, session.CookieFile(), options)) {
        wxMessageBox("GDTF downloaded.", "Success", wxOK | wxICON_INFORMATION);
    } else {
        ErrorBox("Failed to download GDTF.", "Error");
    }
}
