// Tools > "Download GDTF fixture...": logs in to GDTF Share with the
// remembered account, lets the user pick a fixture type from the list and
// saves the chosen revision into the user library. The file is downloaded
// beside the target under a temporary name and renamed over it only when
// the server answered 200 with a GDTF the archive core opens; anything else
// leaves the library as it was. The session cookie lives in a private
// folder of this run, removed on every way out. The requests run on a
// worker behind a progress box with Cancel, so the window keeps painting;
// the box is closed before any message is shown.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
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
#include "gui/shell/worker_progress.h"

namespace {

void Console(const std::string& line) { AppendConsoleMessage(wxString::FromUTF8(line)); }

void ErrorBox(const char* message, const char* caption) { wxMessageBox(message, caption, wxOK | wxICON_ERROR); }

std::string BaseAddress(const ConfigManager& config) {
    const std::optional<std::string> value = config.GetValue(kGdtfShareBaseAddressSetting);
    const std::string address = value ? Trim(*value) : std::string();
    return address.empty() ? std::string(kGdtfShareDefaultBaseAddress) : address;
}

constexpr const char* kProgressTitle = "GDTF Share";

enum class DownloadOutcome { Saved, Failed, Cancelled };

// Downloads into a temporary file beside the target (the request on the
// progress box's worker) and puts it in place only when it is a GDTF; the
// console tells why not otherwise.
DownloadOutcome DownloadInto(WorkerProgress& progress, const std::string& rid, const std::string& target,
                             const std::string& cookieFile, GdtfShareClientOptions options) {
    SiblingTemporaryFile temporary(PathFromUtf8(target));
    if (temporary.Descriptor() < 0) {
        Console("[ERROR] Cannot create a temporary file beside " + target);
        return DownloadOutcome::Failed;
    }
    ::close(temporary.Descriptor());
    long status = 0;
    bool completed = false;
    const std::string path = temporary.Path();
    const bool ran = progress.Run("Downloading GDTF file...", [&](const std::atomic<bool>& cancel) {
        options.cancel = &cancel;
        completed = GdtfShareDownloadFile(rid, path, cookieFile, status, options);
    });
    progress.Close();
    if (!ran) {
        Console("[INFO] Download cancelled");
        return DownloadOutcome::Cancelled;
    }
    Console("[INFO] Download HTTP code: " + std::to_string(status));
    if (!completed || status != 200) {
        return DownloadOutcome::Failed;
    }
    std::string reason;
    if (!CheckGdtfFile(temporary.Path(), reason)) {
        Console("[ERROR] Downloaded file is not a usable GDTF: " + reason);
        return DownloadOutcome::Failed;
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
        return DownloadOutcome::Failed;
    }
    temporary.Keep();
    return DownloadOutcome::Saved;
}

}  // namespace

void MainWindow::OnDownloadGdtf(wxCommandEvent&) {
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

    WorkerProgress progress(this, kProgressTitle);
    progress.Show("Connecting to GDTF Share...");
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
    long status = 0;
    bool completed = false;
    // The worker gets its own copies; the password goes nowhere else.
    const bool loginRan = session.IsReady() &&
                          progress.Run("Logging in to GDTF Share...",
                                       [&, user = typedUser, password = typedPassword, cookies = session.CookieFile(),
                                        request = options](const std::atomic<bool>& cancel) {
                                           GdtfShareClientOptions own = request;
                                           own.cancel = &cancel;
                                           completed = GdtfShareLogin(user, password, cookies, status, own);
                                       });
    if (session.IsReady() && !loginRan) {
        progress.Close();
        Console("[INFO] Login cancelled");
        return;
    }
    if (!completed) {
        progress.Close();
        ErrorBox("Failed to connect to GDTF Share.", "Login Error");
        Console("[ERROR] Login connection failed");
        return;
    }
    Console("[INFO] Login HTTP code: " + std::to_string(status));
    if (status != 200) {
        progress.Close();
        ErrorBox("Login failed.", "Login Error");
        Console("[ERROR] Login failed with code " + std::to_string(status));
        return;
    }

    Console("[INFO] Retrieving fixture list via libcurl");
    std::string list;
    bool listed = false;
    const bool listRan =
        progress.Run("Retrieving fixture list...",
                     [&, cookies = session.CookieFile(), request = options](const std::atomic<bool>& cancel) {
                         GdtfShareClientOptions own = request;
                         own.cancel = &cancel;
                         listed = GdtfShareFetchList(cookies, list, own);
                     });
    if (!listRan) {
        progress.Close();
        Console("[INFO] Fixture list cancelled");
        return;
    }
    if (!listed) {
        progress.Close();
        ErrorBox("Failed to retrieve fixture list.", "Error");
        return;
    }
    Console("[INFO] Retrieved list size: " + std::to_string(list.size()) + " bytes");
    config.SetValue("gdtf_fixture_list", list);
    progress.Show("Preparing fixture search...");
    GdtfSearchDialog search(this, list);
    progress.Close();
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
    switch (DownloadInto(progress, rid, *target, session.CookieFile(), options)) {
    case DownloadOutcome::Saved:
        wxMessageBox("GDTF downloaded.", "Success", wxOK | wxICON_INFORMATION);
        break;
    case DownloadOutcome::Failed:
        ErrorBox("Failed to download GDTF.", "Error");
        break;
    case DownloadOutcome::Cancelled:
        break;
    }
}
