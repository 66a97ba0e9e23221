// Tools > "Download GDTF fixture..." on the real main window against a
// scripted GDTF Share on 127.0.0.1, every dialog answered by the modal
// responder: the messages and console lines per server answer, the library
// left as it was by anything but a valid GDTF, the session folder removed,
// the account kept by name in the file and by password only in the store.
#include "tests/gui/mainwindow/main_window_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/config/credential_scramble.h"
#include "core/config/credential_store.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf_share/gdtf_share_client.h"
#include "core/gdtf_share/gdtf_share_credentials.h"
#include "core/gdtf_share/gdtf_share_session.h"
#include "gdtf_test_archives.h"
#include "gui/gdtf_share/gdtf_login_dialog.h"
#include "gui/gdtf_share/gdtf_search_dialog.h"
#include "gui/shell/worker_progress.h"
#include "loopback_http_server.h"
#include "mvr/project/mvr_project_io.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

// Drives the download command of the main window against a scripted loopback server and checks
// what the user, the console, the disk and the server see. Each test queues its answers before the
// command runs, in the order the command asks for them: login, then search, then the save path,
// then a message where one needs inspecting. The base address setting points the command at the
// server, and TMPDIR points its session folder at the test's own temporary folder. Time limits,
// credential store and TMPDIR are shared by the whole process, so the fixture puts the earlier
// ones back.
constexpr const char* kLogin = "/apis/public/login.php";
constexpr const char* kList = "/apis/public/getList.php";
// The three entries cover a revision id given as a number, one given as a string and one that is
// absent. The second name holds slashes, a colon and leading dots, which must not reach the
// proposed file name.
constexpr const char* kListText =
    R"([{"manufacturer": "ADJ", "fixture": "Mega TriPar", "rid": 4242},
        {"manufacturer": "Acme", "fixture": "../x/Spot:1", "rid": "77"},
        {"manufacturer": "Acme", "fixture": "No Revision"}])";

// With 200 the reason is "OK" and with any other status it is "Error". Without a type the body
// goes out as plain bytes, as a download does.
HttpResponse Answer(int status, std::string body, std::string type = "application/octet-stream") {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Error";
    response.body = std::move(body);
    response.headers.push_back({"Content-Type", type});
    return response;
}

// The cookie value run-token is the mark the session test looks for, first in the cookie file and
// then in the header of the list request.
HttpResponse LoggedIn() {
    HttpResponse response = Answer(200, R"({"result":true})", "application/json");
    response.headers.push_back({"Set-Cookie", "PHPSESSID=run-token; Path=/"});
    return response;
}

// A server that logs in, lists kListText and answers the download with
// that status and body.
testsupport::LoopbackHttpServer::Script DownloadServer(int status, std::string body) {
    // The script outlives this call, so it owns the body and hands out a copy per request. Login
    // and list are matched by their exact target. Whatever is left gets the download answer, so a
    // target with a query such as ?rid=4242 needs no parsing here.
    return [status, body = std::move(body)](const HttpRequest& request) {
        if (request.target == kLogin) {
            return LoggedIn();
        }
        if (request.target == kList) {
            return Answer(200, kListText, "application/json");
        }
        return Answer(status, body);
    };
}

// The session folders of the run in TMPDIR.
std::vector<fs::path> SessionFolders() {
    // temp_directory_path follows TMPDIR, which the fixture sets to its own folder, so folders of
    // other runs are not counted. If the folder can't be opened, the error code keeps the iterator
    // from throwing and the result is empty.
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        // rfind with position 0 can match at the start of the name only, so this is a prefix test.
        if (item.path().filename().string().rfind(kGdtfShareSessionPrefix, 0) == 0) {
            found.push_back(item.path());
        }
    }
    return found;
}

// Searches the raw bytes of the regular files below root, at any depth. The first hit ends the
// walk, and so does an error, which then gives false. An empty text would be found in the first
// regular file, so callers pass a real one.
bool AnyFileHolds(const fs::path& root, const std::string& bytes) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && testsupport::ReadFileBytes(it->path()).find(bytes) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. A folder
// that doesn't exist throws here. The tests use the list to show that nothing was left beside the
// target file.
std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The request is taken but gets no response, so it ends on the client's side, by its time limit or
// by Cancel.
HttpResponse Stalled() {
    HttpResponse stalled;
    stalled.neverAnswer = true;
    return stalled;
}

// The progress box while it is on the screen.
wxWindow* ShownProgressBox() {
    for (wxWindow* window : wxTopLevelWindows) {
        // A destroyed top-level window can stay in wxTopLevelWindows until it is really deleted,
        // so a box that is on its way out doesn't count as shown.
        if (window->GetName() == WorkerProgress::kBoxName && window->IsShown() && !window->IsBeingDeleted()) {
            return window;
        }
    }
    return nullptr;
}

// Takes the first static text that is a direct child of the box; a label nested in a panel would
// not be found. Without one the result is empty.
std::string BoxText(wxWindow* box) {
    for (wxWindow* child : box->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            return std::string(label->GetLabel().utf8_str());
        }
    }
    return {};
}

// The titles of the windows on the screen besides the main window and the
// dialog about to be shown.
std::vector<std::string> OtherShownWindows(const wxWindow* frame, const wxWindow* shown) {
    // Passing the main window and the current dialog leaves just the windows that should not be
    // there, so the tests expect an empty list. Titles are returned instead of a count so that a
    // failure can name the window.
    std::vector<std::string> titles;
    for (wxWindow* window : wxTopLevelWindows) {
        if (window != frame && window != shown && window->IsShown() && !window->IsBeingDeleted()) {
            titles.emplace_back(window->GetLabel().utf8_str());
        }
    }
    return titles;
}

// Sets up what the command needs besides the window: a temporary folder, an in-memory credential
// store, short time limits and, through Serve, the server. The helpers only queue answers. The
// dialogs themselves open later, inside Command, and so the lambdas copy the texts they need.
class GdtfDownloadCommandTest : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        mwtest::MainWindowFixture::SetUp();
        // The current limits are kept before they are replaced, and TearDown sets them again. With
        // two seconds for each limit, a server that never answers costs a test little time.
        limits_ = GetGdtfShareTimeLimits();
        GdtfShareTimeLimits shortLimits;
        shortLimits.connectSeconds = 2;
        shortLimits.requestSeconds = 2;
        SetGdtfShareTimeLimits(shortLimits);
    }
    void TearDown() override {
        SetGdtfShareTimeLimits(limits_);
        mwtest::MainWindowFixture::TearDown();
    }

    void Serve(testsupport::LoopbackHttpServer::Script script) {
        // The new server is built before the assignment destroys the one it replaces, so both
        // exist for a moment. Requests recorded by the earlier server are gone afterwards.
        server_ = std::make_unique<testsupport::LoopbackHttpServer>(std::move(script));
        // A failed ASSERT in a helper leaves only the helper. The address setting then keeps its
        // earlier value and the test goes on.
        ASSERT_TRUE(server_->ok());
        config.SetValue(kGdtfShareBaseAddressSetting, server_->BaseAddress());
    }
    // Login answered OK with these texts typed in.
    void TypeLogin(const std::string& user, const std::string& password) {
        dialogs.AnswerWith([user, password](wxDialog* dialog) -> int {
            auto* login = dynamic_cast<GdtfLoginDialog*>(dialog);
            // If another dialog comes first, it is cancelled instead of being filled in, and the
            // expectations on the shown dialogs then fail.
            if (!login) {
                return wxID_CANCEL;
            }
            login->GetUsernameField()->SetValue(wxString::FromUTF8(user));
            login->GetPasswordField()->SetValue(wxString::FromUTF8(password));
            return wxID_OK;
        });
    }
    // The search dialog answered by choosing the entry of that fixture name.
    void ChooseFixture(const std::string& name) {
        dialogs.AnswerWith([name](wxDialog* dialog) -> int {
            auto* search = dynamic_cast<GdtfSearchDialog*>(dialog);
            if (!search) {
                return wxID_CANCEL;
            }
            wxDataViewListCtrl* list = search->GetResultsList();
            for (int row = 0; row < list->GetItemCount(); ++row) {
                // Column 1 holds the fixture name. The row is looked up by its text, so the tests
                // don't depend on the order of the list.
                if (std::string(list->GetTextValue(row, 1).utf8_str()) == name) {
                    list->SelectRow(row);
                }
            }
            // RunDownload takes the selected row and sets the return code, which is passed on as
            // the modal result. With no matching row nothing is selected and the code isn't turned
            // into wxID_OK here.
            search->RunDownload();
            return search->GetReturnCode();
        });
    }
    // Dialogs recorded without a message text, such as login and search, are left out, so a test
    // can compare the result with the exact messages it expects. The record grows from run to run,
    // and tests that loop clear it first.
    std::vector<std::string> MessagesShown() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.shown) {
            if (!shown.message.empty()) {
                texts.push_back(shown.message);
            }
        }
        return texts;
    }

    // The order of these members matters: the environment entry reads the path of tmp_, and
    // previousStore_ is filled by installing store_. They are initialised before SetUp runs.
    // Destruction goes in reverse, so TMPDIR is restored before its folder goes.
    testsupport::TempDir tmp_;
    testsupport::ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
    std::shared_ptr<InMemoryCredentialStore> store_ = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<ICredentialStore> previousStore_ = SetCredentialStore(store_);
    std::unique_ptr<testsupport::LoopbackHttpServer> server_;
    GdtfShareTimeLimits limits_;

public:
    // Runs before the members are destroyed, while previousStore_ is still there to be put back.
    // This also covers a test that installed a further store of its own.
    ~GdtfDownloadCommandTest() override { SetCredentialStore(previousStore_); }
};

// Three ways for the login to fail, each of which must give one error dialog after the login
// dialog, a console line, an enabled main window and no session folder.
TEST_F(GdtfDownloadCommandTest, LoginFailuresAreToldAndTheWindowComesBack) {
    struct Case {
        const char* label;
        std::function<HttpResponse(const HttpRequest&)> login;  // empty: port closed
        const char* message;
        const char* consoleLine;
    };
    const Case cases[] = {
        {"port closed", {}, "Failed to connect to GDTF Share.", "[ERROR] Login connection failed"},
        {"never answered",
         [](const HttpRequest&) {
             HttpResponse stalled;
             stalled.neverAnswer = true;
             return stalled;
         },
         "Failed to connect to GDTF Share.", "[ERROR] Login connection failed"},
        {"401", [](const HttpRequest&) { return Answer(401, "no"); }, "Login failed.",
         "[ERROR] Login failed with code 401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.shown.clear();
        if (c.login) {
            Serve(c.login);
        } else {
            // Dropping the server also tells the check at the end of the loop that there are no
            // requests to look at in this case.
            server_.reset();
            config.SetValue(kGdtfShareBaseAddressSetting,
                            "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()));
        }
        TypeLogin("u", "p");
        const auto start = std::chrono::steady_clock::now();
        Command(cmd::DownloadGdtfFixture);
        // The bound is far above the two-second limits, so a slow machine passes but a command
        // that ignores them does not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].title, "GDTF Share Login");
        EXPECT_EQ(dialogs.shown[1].title, "Login Error");
        EXPECT_EQ(dialogs.shown[1].message, c.message);
        EXPECT_TRUE(ConsoleHas(c.consoleLine));
        EXPECT_TRUE(ConsoleHas("[INFO] Logging into GDTF Share using libcurl"));
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_TRUE(SessionFolders().empty());
        if (server_) {
            // The login is the single request made: after a failed or stalled login the list must
            // not be asked for.
            EXPECT_EQ(server_->Targets(), std::vector<std::string>{kLogin});
        }
    }
}

// A server that accepts and never answers: the request waits on a worker,
// the main window keeps painting and its timers fire, and Cancel in the
// progress box ends the request at once without a message.
TEST_F(GdtfDownloadCommandTest, StalledLoginKeepsTheWindowPaintingAndCancelEndsIt) {
    // With 30 seconds the time limits can't end the request during the measurement. A return
    // within one second of the press is therefore due to Cancel.
    GdtfShareTimeLimits patient;
    patient.connectSeconds = 30;
    patient.requestSeconds = 30;
    SetGdtfShareTimeLimits(patient);
    Serve([](const HttpRequest&) { return Stalled(); });
    TypeLogin("u", "p");

    wxWindow* painted = frame->GetStatusBar();
    ASSERT_NE(painted, nullptr);
    int paints = 0;
    // The handler is a named object because Unbind must be given the same functor that was bound.
    // Skip lets the status bar still paint itself.
    const auto countPaint = [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    };
    painted->Bind(wxEVT_PAINT, countPaint);
    int ticks = 0;
    int paintsBeforeCancel = 0;
    std::string boxText;
    std::vector<std::string> othersWhileWaiting;
    std::chrono::steady_clock::time_point pressed{};
    wxTimer timer;
    // Runs while Command has not returned yet, so a tick is itself proof that events are handled
    // during the request. Each tick marks the status bar for repainting, which gives countPaint
    // something to count.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        painted->Refresh();
        // Acts from the tenth tick on, which at 50 ms is about half a second into the run, and not
        // again once pressed holds a time. The default time point means that Cancel has not been
        // pressed.
        if (ticks < 10 || pressed != std::chrono::steady_clock::time_point{}) {
            return;
        }
        // If the box isn't up yet, pressed stays unset and the next tick tries again.
        wxWindow* box = ShownProgressBox();
        if (!box) {
            return;
        }
        // Text, other windows and paint count are taken before the click, since the click may take
        // the box away.
        boxText = BoxText(box);
        othersWhileWaiting = OtherShownWindows(frame, box);
        paintsBeforeCancel = paints;
        auto* cancel = dynamic_cast<wxButton*>(box->FindWindow(wxID_CANCEL));
        if (!cancel) {
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        // The time is taken before the event is processed, so whatever the Cancel handler does
        // counts towards the one-second bound.
        pressed = std::chrono::steady_clock::now();
        cancel->GetEventHandler()->ProcessEvent(click);
    });
    timer.Start(50);
    Command(cmd::DownloadGdtfFixture);
    const auto returned = std::chrono::steady_clock::now();
    timer.Stop();
    // The handler refers to the local paints, so it must be removed from the status bar, which
    // belongs to the frame, before this test returns.
    painted->Unbind(wxEVT_PAINT, countPaint);

    // Comes first because the time check below means nothing with an unset pressed.
    ASSERT_NE(pressed, std::chrono::steady_clock::time_point{}) << "no progress box while the login waited";
    EXPECT_EQ(boxText, "Logging in to GDTF Share...");
    EXPECT_TRUE(othersWhileWaiting.empty());
    EXPECT_GE(ticks, 10);
    EXPECT_GT(paintsBeforeCancel, 0) << "the main window did not repaint while the request waited";
    EXPECT_LT(returned - pressed, std::chrono::seconds(1));
    ASSERT_EQ(dialogs.shown.size(), 1u) << "a cancelled login shows no message";
    EXPECT_EQ(dialogs.shown[0].title, "GDTF Share Login");
    EXPECT_TRUE(ConsoleHas("[INFO] Login cancelled"));
    EXPECT_FALSE(ConsoleHas("[ERROR] Login connection failed"));
    EXPECT_EQ(ShownProgressBox(), nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(SessionFolders().empty());
}

// Each failure's message comes when the progress box is gone, with no
// other window over the main window.
TEST_F(GdtfDownloadCommandTest, MessagesComeWithNoProgressBoxAboveThem) {
    // The cases cover each request of the command: login, list and download. Only a case with
    // download set gets past the search dialog, so only that one queues a choice and a path.
    struct Case {
        const char* label;
        testsupport::LoopbackHttpServer::Script script;  // empty: port closed
        bool download;
        const char* message;
    };
    const Case cases[] = {
        {"port closed", {}, false, "Failed to connect to GDTF Share."},
        {"login never answered", [](const HttpRequest&) { return Stalled(); }, false,
         "Failed to connect to GDTF Share."},
        {"login refused", [](const HttpRequest&) { return Answer(401, "no"); }, false, "Login failed."},
        {"list never answered",
         [](const HttpRequest& request) { return request.target == kLogin ? LoggedIn() : Stalled(); }, false,
         "Failed to retrieve fixture list."},
        {"download not found", DownloadServer(404, "<html>Not Found</html>"), true, "Failed to download GDTF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.shown.clear();
        if (c.script) {
            Serve(c.script);
        } else {
            server_.reset();
            config.SetValue(kGdtfShareBaseAddressSetting,
                            "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()));
        }
        TypeLogin("u", "p");
        if (c.download) {
            ChooseFixture("Mega TriPar");
            files.Answer((home.path() / "downloaded.gdtf").string());
        }
        // Both values start out as failures. If the message never opens, the handler doesn't run,
        // and the checks below fail instead of passing on untouched defaults.
        bool boxWhenMessage = true;
        std::vector<std::string> others{"not asked"};
        // Queued last, so it answers the message that follows login or, in the download case,
        // login, search and save path. It looks at the screen from inside the message's modal
        // call, the moment at which a leftover box would cover it.
        dialogs.AnswerWith([&](wxDialog* dialog) -> int {
            boxWhenMessage = ShownProgressBox() != nullptr;
            others = OtherShownWindows(frame, dialog);
            return wxID_OK;
        });
        Command(cmd::DownloadGdtfFixture);
        EXPECT_EQ(MessagesShown(), std::vector<std::string>{c.message});
        EXPECT_FALSE(boxWhenMessage);
        EXPECT_TRUE(others.empty()) << (others.empty() ? "" : others.front());
        EXPECT_EQ(ShownProgressBox(), nullptr);
        EXPECT_TRUE(frame->IsEnabled());
    }
}

TEST_F(GdtfDownloadCommandTest, CancelledSearchKeepsTheListAndTheSessionFolderIsPrivate) {
    // Atomic because the server's script writes it while the test itself is busy in Command.
    std::atomic<bool> privateFolder{false};
    Serve([&privateFolder](const HttpRequest& request) {
        if (request.target == kLogin) {
            return LoggedIn();
        }
        // While the list is asked for, the cookie file lies in this run's
        // own folder (0700), readable by the owner only.
        const auto folders = SessionFolders();
        struct stat folderInfo {};
        struct stat fileInfo {};
        // The terms are ordered so that each makes the next one valid: exactly one folder before
        // folders[0] is used, and a successful lstat before its mode is read. lstat doesn't follow
        // links, so a symbolic link fails the type tests. For the file, mode 0600 passes, as 0600
        // & 0077 is 0, while 0644 leaves 0044 and fails. The last term shows that the login cookie
        // is already on disk when the list is requested.
        privateFolder = folders.size() == 1 && ::lstat(folders[0].c_str(), &folderInfo) == 0 &&
                        (folderInfo.st_mode & 0777) == 0700 && S_ISDIR(folderInfo.st_mode) &&
                        ::lstat((folders[0] / "cookies.txt").c_str(), &fileInfo) == 0 && S_ISREG(fileInfo.st_mode) &&
                        (fileInfo.st_mode & 0077) == 0 &&
                        testsupport::ReadFileBytes(folders[0] / "cookies.txt").find("run-token") != std::string::npos;
        return Answer(200, kListText, "application/json");
    });
    TypeLogin("u", "p");
    // Answers the search dialog, which comes second. By then the list has arrived, and the setting
    // must hold its exact text although nothing was chosen.
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::DownloadGdtfFixture);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Search GDTF");
    EXPECT_EQ(config.GetValue("gdtf_fixture_list"), std::string(kListText));
    EXPECT_TRUE(privateFolder);
    EXPECT_TRUE(SessionFolders().empty());
    EXPECT_TRUE(files.requests.empty());
    EXPECT_TRUE(ConsoleHas("[INFO] Login HTTP code: 200"));
    EXPECT_TRUE(ConsoleHas("[INFO] Retrieved list size: " + std::to_string(std::string(kListText).size()) + " bytes"));
    // Index 1 is the list request, after the login at 0. at() throws if that request was never
    // made.
    EXPECT_NE(server_->Requests().at(1).Header("cookie").find("PHPSESSID=run-token"), std::string::npos);
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(GdtfDownloadCommandTest, ValidDownloadIsSavedByteForByte) {
    CORVALUME_CORPUS_FILE_OR_SKIP(triPar, gdtftest::kTriParCorpus);
    // The same bytes are served and later compared with the saved file, so a change of even one
    // byte on the way shows.
    const std::string bytes = testsupport::ReadFileBytes(triPar);
    Serve(DownloadServer(200, bytes));
    // A folder of its own lets the listing below prove that the target is the one file written
    // there.
    const fs::path target = home.path() / "chosen" / "TriPar.gdtf";
    fs::create_directories(target.parent_path());
    TypeLogin("u", "p");
    ChooseFixture("Mega TriPar");
    files.Answer(target.string());
    Command(cmd::DownloadGdtfFixture);

    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"GDTF downloaded."});
    EXPECT_EQ(dialogs.shown.back().title, "Success");
    EXPECT_EQ(testsupport::ReadFileBytes(target), bytes);
    EXPECT_EQ(FileNames(target.parent_path()), std::vector<std::string>{"TriPar.gdtf"});
    // The revision id of the chosen list entry, 4242 for Mega TriPar, must turn up in the query of
    // the last request.
    EXPECT_EQ(server_->Targets().back(), "/apis/public/downloadFile.php?rid=4242");
    EXPECT_TRUE(ConsoleHas("[INFO] Downloading via libcurl rid=4242"));
    EXPECT_TRUE(ConsoleHas("[INFO] Download HTTP code: 200"));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.utf8_str()), "Save GDTF file");
    // The save dialog has to start in the fixtures library with the fixture's name plus .gdtf, and
    // to ask before overwriting.
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("fixtures"));
    EXPECT_EQ(files.requests[0].defaultFile, "Mega TriPar.gdtf");
    EXPECT_TRUE(files.requests[0].save);
    EXPECT_TRUE(files.requests[0].overwritePrompt);
    EXPECT_TRUE(SessionFolders().empty());
    EXPECT_TRUE(frame->IsEnabled());
}

// Serves bodies that are not a usable GDTF over an existing target. After each one the old content
// must still be there, with no extra file beside it, and the one message is the general failure;
// the precise reason goes to the console.
TEST_F(GdtfDownloadCommandTest, AnythingButAValidGdtfLeavesTheTargetAlone) {
    CORVALUME_CORPUS_FILE_OR_SKIP(triPar, gdtftest::kTriParCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(xmlBroken, gdtftest::kXmlBrokenCorpus);
    const std::string good = testsupport::ReadFileBytes(triPar);
    struct Case {
        const char* label;
        int status;
        std::string body;
        const char* consoleText;  // a line holding this, or null
    };
    // The cases fail at different depths: by HTTP status, as no archive at all, by the XML inside,
    // as an archive cut after 1000 bytes, and by a compression method. A ZIP keeps its directory
    // at the end, so a cut archive still begins like a real one.
    std::vector<Case> cases = {
        {"404 html", 404, "<html><body>Not Found</body></html>", "[INFO] Download HTTP code: 404"},
        {"200 html", 200, "<html><body>Please log in</body></html>", "not a ZIP archive"},
        {"xml broken", 200, testsupport::ReadFileBytes(xmlBroken), "not valid XML"},
        {"cut", 200, good.substr(0, 1000), "[ERROR] Downloaded file is not a usable GDTF"},
        {"lzma description", 200, gdtftest::BuildGdtfWithDescriptionMethod(14), "LZMA (ZIP method 14)"},
    };
    // bzip2: refused while the archive core cannot read it; the test goes
    // on to hold once it can (then the file is a valid GDTF).
    const std::string bzip2 = gdtftest::BuildGdtfWithDescriptionMethod(12);
    bool bzip2Readable = false;
    // An empty string means that no such archive could be built, and then bzip2 is tested neither
    // as a failure nor as a success.
    if (!bzip2.empty()) {
        const fs::path probe = tmp_.path() / "probe.gdtf";
        ASSERT_TRUE(testsupport::WriteFileBytes(probe, bzip2));
        GdtfArchiveEntryReader reader(probe.string());
        std::string data;
        bool whole = false;
        // Both the call and its whole flag must be true before bzip2 counts as readable. The
        // answer decides whether the file joins the refused cases here or is expected to be saved
        // at the end.
        bzip2Readable = reader.ReadFile("description.xml", data, 1 << 20, &whole) && whole;
        fs::remove(probe);
        if (!bzip2Readable) {
            cases.push_back({"bzip2 description", 200, bzip2, "bzip2 (ZIP method 12)"});
        }
    }

    const fs::path folder = home.path() / "lib";
    fs::create_directories(folder);
    const fs::path target = folder / "Existing.gdtf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written anew for each case, so that damage done in one case can't carry over into the
        // next.
        ASSERT_TRUE(testsupport::WriteFileBytes(target, "EXISTING LIBRARY FILE"));
        Serve(DownloadServer(c.status, c.body));
        dialogs.shown.clear();
        TypeLogin("u", "p");
        ChooseFixture("Mega TriPar");
        files.Answer(target.string());
        Command(cmd::DownloadGdtfFixture);
        EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Failed to download GDTF."});
        EXPECT_EQ(dialogs.shown.back().title, "Error");
        EXPECT_EQ(testsupport::ReadFileBytes(target), "EXISTING LIBRARY FILE");
        EXPECT_EQ(FileNames(folder), std::vector<std::string>{"Existing.gdtf"});
        if (c.consoleText) {
            EXPECT_TRUE(ConsoleHas(c.consoleText)) << ConsoleText();
        }
        EXPECT_TRUE(SessionFolders().empty());
        EXPECT_TRUE(frame->IsEnabled());
    }
    if (bzip2Readable) {
        // Once bzip2 is read, such a GDTF is a valid download.
        Serve(DownloadServer(200, bzip2));
        dialogs.shown.clear();
        TypeLogin("u", "p");
        ChooseFixture("Mega TriPar");
        files.Answer(target.string());
        Command(cmd::DownloadGdtfFixture);
        EXPECT_EQ(MessagesShown(), std::vector<std::string>{"GDTF downloaded."});
    }
}

TEST_F(GdtfDownloadCommandTest, EntryWithoutRevisionAndUnsafeNames) {
    // Answers the list text to everything but the login. A download request would get it as well,
    // so the check that there were two requests is what shows that none was sent.
    Serve([](const HttpRequest& request) {
        if (request.target == kLogin) {
            return LoggedIn();
        }
        return Answer(200, kListText, "application/json");
    });
    // Without a revision id: the message comes after the path was chosen.
    TypeLogin("u", "p");
    ChooseFixture("No Revision");
    files.Answer((home.path() / "x.gdtf").string());
    Command(cmd::DownloadGdtfFixture);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].defaultFile, "No Revision.gdtf");
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Download information missing."});
    EXPECT_FALSE(fs::exists(home.path() / "x.gdtf"));
    // Login and list: the missing revision id stops the command before a third request.
    EXPECT_EQ(server_->Targets().size(), 2u);

    // A climbing name proposes one plain file name; Cancel on the file
    // dialog ends quietly.
    dialogs.shown.clear();
    // The file requests are not cleared between the runs, which is why the second one is read at
    // index 1. No path is queued this time, and that stands for Cancel in the file dialog.
    TypeLogin("u", "p");
    ChooseFixture("../x/Spot:1");
    Command(cmd::DownloadGdtfFixture);
    ASSERT_EQ(files.requests.size(), 2u);
    const std::string proposed = files.requests[1].defaultFile;
    // From "../x/Spot:1" the leading dots are gone, and both slashes and the colon have become
    // underscores.
    EXPECT_EQ(proposed, "_x_Spot_1.gdtf");
    EXPECT_EQ(proposed.find('/'), std::string::npos);
    EXPECT_TRUE(MessagesShown().empty());
    EXPECT_TRUE(SessionFolders().empty());
}

TEST_F(GdtfDownloadCommandTest, AccountGoesToTheStoreAndNoFileHoldsThePassword) {
    InstallMvrProjectSceneIo();
    // The trailing space and the two-byte letter show that the password is passed on unchanged.
    // The user name typed below also has spaces around it, and those must be removed.
    const std::string password = "p@ss w\xC3\xB6rd ";
    Serve([](const HttpRequest& request) {
        if (request.target == kLogin) {
            return LoggedIn();
        }
        return Answer(200, "[]", "application/json");
    });
    // A project open from a file: the command does not save it.
    UseFakePackage();
    const fs::path project = home.path() / "open.cvlm";
    ASSERT_TRUE(testsupport::WriteFileBytes(project, "ORIGINAL"));
    frame->SetProjectPath(project.string());
    // Gives the open project a change that has not been saved. The save count of 0 and the
    // untouched file then show that the command leaves saving to the user.
    config.SetValue("project_note", "unsaved edit");

    TypeLogin(" J\xC3\xBCrgen ", password);
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::DownloadGdtfFixture);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(project), "ORIGINAL");
    ASSERT_FALSE(server_->Requests().empty());
    EXPECT_EQ(server_->Requests()[0].body, "{\"user\":\"J\xC3\xBCrgen\",\"password\":\"p@ss w\xC3\xB6rd \"}");
    EXPECT_EQ(config.GetValue("gdtf_username"), "J\xC3\xBCrgen");
    EXPECT_EQ(store_->Find(kGdtfShareCredentialService, "J\xC3\xBCrgen"), password);
    // Compares the whole file, so any further key, a password above all, makes the test fail.
    EXPECT_EQ(testsupport::ReadFileBytes(GetGdtfCredentialsPath()), "{\n    \"username\": \"J\xC3\xBCrgen\"\n}");

    // Saved afterwards, the settings and a real package hold no password.
    project_io::SetBackend({});
    ASSERT_TRUE(config.SaveUserConfig());
    ASSERT_TRUE(config.SaveProject((home.path() / "after.cvlm").string()));
    // Looks through both the home and the temporary folder, for the password as typed and in its
    // scrambled form, since a file with either would give it away.
    for (const fs::path& root : {home.path(), tmp_.path()}) {
        EXPECT_FALSE(AnyFileHolds(root, password)) << root;
        EXPECT_FALSE(AnyFileHolds(root, ScrambleCredential(password))) << root;
    }

    // The next run prefills the dialog from the file and the store.
    std::string prefilledUser;
    std::string prefilledPassword;
    // The locals are captured by reference and are filled during the Command call below. Cancel
    // leaves the request count as it was, so the prefill alone sends nothing to the server.
    dialogs.AnswerWith([&](wxDialog* dialog) -> int {
        auto* login = dynamic_cast<GdtfLoginDialog*>(dialog);
        prefilledUser = login ? login->GetUsername() : "";
        prefilledPassword = login ? login->GetPassword() : "";
        return wxID_CANCEL;
    });
    const size_t requestsBefore = server_->Requests().size();
    Command(cmd::DownloadGdtfFixture);
    EXPECT_EQ(prefilledUser, "J\xC3\xBCrgen");
    EXPECT_EQ(prefilledPassword, password);
    EXPECT_EQ(server_->Requests().size(), requestsBefore);
}

TEST_F(GdtfDownloadCommandTest, CancelChangesAndSendsNothingAndNoStoreKeepsNothing) {
    Serve([](const HttpRequest&) { return LoggedIn(); });
    // A scrambled password of an older version prefills and leaves the file.
    ASSERT_TRUE(testsupport::WriteFileBytes(GetGdtfCredentialsPath(), "{\"username\": \"jo\", \"password\": \"" +
                                                                          ScrambleCredential("legacy pw") + "\"}"));
    std::string prefilled;
    dialogs.AnswerWith([&](wxDialog* dialog) -> int {
        auto* login = dynamic_cast<GdtfLoginDialog*>(dialog);
        prefilled = login ? login->GetPassword() : "";
        return wxID_CANCEL;
    });
    // Clears the dirty state first, so that IsDirty afterwards reports only what the cancelled
    // command changed.
    config.MarkSaved();
    Command(cmd::DownloadGdtfFixture);
    EXPECT_EQ(prefilled, "legacy pw");
    EXPECT_EQ(testsupport::ReadFileBytes(GetGdtfCredentialsPath()), "{\n    \"username\": \"jo\"\n}");
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_FALSE(config.HasValue("gdtf_username"));
    EXPECT_FALSE(config.IsDirty());

    // With no store nothing keeps the password.
    SetCredentialStore(std::make_shared<NullCredentialStore>());
    TypeLogin("nobody", "kept-nowhere-9");
    // Cancels whichever dialog follows the login. The script gives its login answer to the list
    // request too, and the contents of the list don't matter here.
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::DownloadGdtfFixture);
    EXPECT_EQ(config.GetValue("gdtf_username"), "nobody");
    // The name is kept in the settings, but loading the account again gives an empty password,
    // because there was nowhere to keep it.
    EXPECT_EQ(LoadGdtfShareCredentials()->password, "");
    ASSERT_TRUE(config.SaveUserConfig());
    EXPECT_FALSE(AnyFileHolds(home.path(), "kept-nowhere-9"));
    EXPECT_FALSE(AnyFileHolds(tmp_.path(), "kept-nowhere-9"));
}

// The address is the user's: a new project (and an MVR import, which
// starts one) keeps it.
TEST_F(GdtfDownloadCommandTest, NewProjectKeepsTheAddress) {
    // Stores an address, starts a new project and reads the address back. No server or dialog
    // answer is set up for this.
    config.SetValue(kGdtfShareBaseAddressSetting, "https://mirror.example");
    frame->ResetProject();
    EXPECT_EQ(config.GetValue(kGdtfShareBaseAddressSetting), "https://mirror.example");
}

}  // namespace
