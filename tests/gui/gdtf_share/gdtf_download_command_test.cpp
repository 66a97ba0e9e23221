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

#include <wx/dataview.h>
#include <wx/textctrl.h>

#include "core/config/credential_scramble.h"
#include "core/config/credential_store.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf_share/gdtf_share_client.h"
#include "core/gdtf_share/gdtf_share_credentials.h"
#include "core/gdtf_share/gdtf_share_session.h"
#include "gdtf_test_archives.h"
#include "gui/gdtf_share/gdtf_login_dialog.h"
#include "gui/gdtf_share/gdtf_search_dialog.h"
#include "loopback_http_server.h"
#include "mvr/project/mvr_project_io.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

constexpr const char* kLogin = "/apis/public/login.php";
constexpr const char* kList = "/apis/public/getList.php";
constexpr const char* kListText =
    R"([{"manufacturer": "ADJ", "fixture": "Mega TriPar", "rid": 4242},
        {"manufacturer": "Acme", "fixture": "../x/Spot:1", "rid": "77"},
        {"manufacturer": "Acme", "fixture": "No Revision"}])";

HttpResponse Answer(int status, std::string body, std::string type = "application/octet-stream") {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Error";
    response.body = std::move(body);
    response.headers.push_back({"Content-Type", type});
    return response;
}

HttpResponse LoggedIn() {
    HttpResponse response = Answer(200, R"({"result":true})", "application/json");
    response.headers.push_back({"Set-Cookie", "PHPSESSID=run-token; Path=/"});
    return response;
}

// A server that logs in, lists kListText and answers the download with
// that status and body.
testsupport::LoopbackHttpServer::Script DownloadServer(int status, std::string body) {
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
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        if (item.path().filename().string().rfind(kGdtfShareSessionPrefix, 0) == 0) {
            found.push_back(item.path());
        }
    }
    return found;
}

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

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class GdtfDownloadCommandTest : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        mwtest::MainWindowFixture::SetUp();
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
        server_ = std::make_unique<testsupport::LoopbackHttpServer>(std::move(script));
        ASSERT_TRUE(server_->ok());
        config.SetValue(kGdtfShareBaseAddressSetting, server_->BaseAddress());
    }
    // Login answered OK with these texts typed in.
    void TypeLogin(const std::string& user, const std::string& password) {
        dialogs.AnswerWith([user, password](wxDialog* dialog) -> int {
            auto* login = dynamic_cast<GdtfLoginDialog*>(dialog);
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
                if (std::string(list->GetTextValue(row, 1).utf8_str()) == name) {
                    list->SelectRow(row);
                }
            }
            search->RunDownload();
            return search->GetReturnCode();
        });
    }
    std::vector<std::string> MessagesShown() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.shown) {
            if (!shown.message.empty()) {
                texts.push_back(shown.message);
            }
        }
        return texts;
    }

    testsupport::TempDir tmp_;
    testsupport::ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
    std::shared_ptr<InMemoryCredentialStore> store_ = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<ICredentialStore> previousStore_ = SetCredentialStore(store_);
    std::unique_ptr<testsupport::LoopbackHttpServer> server_;
    GdtfShareTimeLimits limits_;

public:
    ~GdtfDownloadCommandTest() override { SetCredentialStore(previousStore_); }
};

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
            server_.reset();
            config.SetValue(kGdtfShareBaseAddressSetting,
                            "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()));
        }
        TypeLogin("u", "p");
        const auto start = std::chrono::steady_clock::now();
        Command(cmd::DownloadGdtfFixture);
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
            EXPECT_EQ(server_->Targets(), std::vector<std::string>{kLogin});
        }
    }
}

TEST_F(GdtfDownloadCommandTest, CancelledSearchKeepsTheListAndTheSessionFolderIsPrivate) {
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
        privateFolder = folders.size() == 1 && ::lstat(folders[0].c_str(), &folderInfo) == 0 &&
                        (folderInfo.st_mode & 0777) == 0700 && S_ISDIR(folderInfo.st_mode) &&
                        ::lstat((folders[0] / "cookies.txt").c_str(), &fileInfo) == 0 && S_ISREG(fileInfo.st_mode) &&
                        (fileInfo.st_mode & 0077) == 0 &&
                        testsupport::ReadFileBytes(folders[0] / "cookies.txt").find("run-token") != std::string::npos;
        return Answer(200, kListText, "application/json");
    });
    TypeLogin("u", "p");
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
    EXPECT_NE(server_->Requests().at(1).Header("cookie").find("PHPSESSID=run-token"), std::string::npos);
    EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(GdtfDownloadCommandTest, ValidDownloadIsSavedByteForByte) {
    CORVALUME_CORPUS_FILE_OR_SKIP(triPar, gdtftest::kTriParCorpus);
    const std::string bytes = testsupport::ReadFileBytes(triPar);
    Serve(DownloadServer(200, bytes));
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
    EXPECT_EQ(server_->Targets().back(), "/apis/public/downloadFile.php?rid=4242");
    EXPECT_TRUE(ConsoleHas("[INFO] Downloading via libcurl rid=4242"));
    EXPECT_TRUE(ConsoleHas("[INFO] Download HTTP code: 200"));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.utf8_str()), "Save GDTF file");
    EXPECT_EQ(files.requests[0].defaultDir, ProjectUtils::GetWritableLibraryPath("fixtures"));
    EXPECT_EQ(files.requests[0].defaultFile, "Mega TriPar.gdtf");
    EXPECT_TRUE(files.requests[0].save);
    EXPECT_TRUE(files.requests[0].overwritePrompt);
    EXPECT_TRUE(SessionFolders().empty());
    EXPECT_TRUE(frame->IsEnabled());
}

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
    if (!bzip2.empty()) {
        const fs::path probe = tmp_.path() / "probe.gdtf";
        ASSERT_TRUE(testsupport::WriteFileBytes(probe, bzip2));
        GdtfArchiveEntryReader reader(probe.string());
        std::string data;
        bool whole = false;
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
    EXPECT_EQ(server_->Targets().size(), 2u);

    // A climbing name proposes one plain file name; Cancel on the file
    // dialog ends quietly.
    dialogs.shown.clear();
    TypeLogin("u", "p");
    ChooseFixture("../x/Spot:1");
    Command(cmd::DownloadGdtfFixture);
    ASSERT_EQ(files.requests.size(), 2u);
    const std::string proposed = files.requests[1].defaultFile;
    EXPECT_EQ(proposed, "_x_Spot_1.gdtf");
    EXPECT_EQ(proposed.find('/'), std::string::npos);
    EXPECT_TRUE(MessagesShown().empty());
    EXPECT_TRUE(SessionFolders().empty());
}

TEST_F(GdtfDownloadCommandTest, AccountGoesToTheStoreAndNoFileHoldsThePassword) {
    InstallMvrProjectSceneIo();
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
    EXPECT_EQ(testsupport::ReadFileBytes(GetGdtfCredentialsPath()), "{\n    \"username\": \"J\xC3\xBCrgen\"\n}");

    // Saved afterwards, the settings and a real package hold no password.
    project_io::SetBackend({});
    ASSERT_TRUE(config.SaveUserConfig());
    ASSERT_TRUE(config.SaveProject((home.path() / "after.cvlm").string()));
    for (const fs::path& root : {home.path(), tmp_.path()}) {
        EXPECT_FALSE(AnyFileHolds(root, password)) << root;
        EXPECT_FALSE(AnyFileHolds(root, ScrambleCredential(password))) << root;
    }

    // The next run prefills the dialog from the file and the store.
    std::string prefilledUser;
    std::string prefilledPassword;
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
    dialogs.Answer(wxID_CANCEL);
    Command(cmd::DownloadGdtfFixture);
    EXPECT_EQ(config.GetValue("gdtf_username"), "nobody");
    EXPECT_EQ(LoadGdtfShareCredentials()->password, "");
    ASSERT_TRUE(config.SaveUserConfig());
    EXPECT_FALSE(AnyFileHolds(home.path(), "kept-nowhere-9"));
    EXPECT_FALSE(AnyFileHolds(tmp_.path(), "kept-nowhere-9"));
}

// The address is the user's: a new project (and an MVR import, which
// starts one) keeps it.
TEST_F(GdtfDownloadCommandTest, NewProjectKeepsTheAddress) {
    config.SetValue(kGdtfShareBaseAddressSetting, "https://mirror.example");
    frame->ResetProject();
    EXPECT_EQ(config.GetValue(kGdtfShareBaseAddressSetting), "https://mirror.example");
}

}  // namespace
