// The GDTF Share requests against a scripted server on 127.0.0.1: what is
// sent (body, header, paths, cookie), what the caller gets back for the
// server's answers, and the transport rules (no plain http elsewhere, no
// redirect to plain http, caps, time limits).

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/gdtf_share/gdtf_share_client.h"
#include "core/gdtf_share/gdtf_share_session.h"
#include "loopback_http_server.h"
#include "test_support.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

// The tests run the client's login, list and download requests against a scripted local server,
// then look at both sides: what the server recorded and what the caller got back. Each server
// handler maps a request target to a canned answer. A session object supplies the cookie file that
// carries the login from one request to the next, so it must outlive the requests using it. The
// boolean result tells whether the transfer completed, while the HTTP status is reported
// separately. These options point the client at the test server, with limits short enough that a
// hanging request can't block the run for long.
GdtfShareClientOptions OptionsFor(const LoopbackHttpServer& server) {
    GdtfShareClientOptions options;
    options.baseAddress = server.BaseAddress();
    options.limits.connectSeconds = 5;
    options.limits.requestSeconds = 10;
    return options;
}

// A full answer with the given status; the tests change the returned object when they need extra
// headers, another reason text or a false length.
HttpResponse Body(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Status";
    response.body = std::move(body);
    return response;
}

TEST(GdtfShareClient, LoginSendsEscapedJsonAndItsCookieComesBack) {
    LoopbackHttpServer server([](const HttpRequest& request) {
        if (request.target == "/apis/public/login.php") {
            HttpResponse response = Body(200, "{\"result\":true}");
            // The cookie is set on the login answer only, so its presence in the next request
            // proves that the client stored it and sent it back.
            response.headers.push_back({"Set-Cookie", "PHPSESSID=s3cr3t-token; Path=/"});
            return response;
        }
        return Body(200, "[]");
    });
    ASSERT_TRUE(server.ok());
    GdtfShareSession session;
    ASSERT_TRUE(session.IsReady());
    const GdtfShareClientOptions options = OptionsFor(server);

    long status = 0;
    // The user name holds a quote and the password a backslash, the two printable characters JSON
    // requires to be escaped.
    ASSERT_TRUE(GdtfShareLogin("u\"x", "p\\w", session.CookieFile(), status, options));
    EXPECT_EQ(status, 200);
    std::string list;
    // Login and list are separate calls that share nothing but the cookie file's path, so the file
    // is what keeps the user logged in.
    ASSERT_TRUE(GdtfShareFetchList(session.CookieFile(), list, options));
    EXPECT_EQ(list, "[]");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/apis/public/login.php");
    // Inside the raw string the backslashes are literal: the quote went out as backslash-quote and
    // the single backslash as two.
    EXPECT_EQ(requests[0].body, R"({"user":"u\"x","password":"p\\w"})");
    EXPECT_EQ(requests[0].Header("content-type"), "application/json");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/apis/public/getList.php");
    EXPECT_NE(requests[1].Header("cookie").find("PHPSESSID=s3cr3t-token"), std::string::npos);
    // The jar lies in the session's folder, readable by the owner only.
    const auto perms = std::filesystem::status(session.CookieFile()).permissions();
    // Only the group and others bits are masked here; the owner's own bits are left out of this
    // check.
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(GdtfShareClient, LoginBodyEscapesControlCharactersAndKeepsUtf8) {
    EXPECT_EQ(BuildGdtfShareLoginBody("J\xC3\xBCrgen", "a\nb\t\x01"),
              "{\"user\":\"J\xC3\xBCrgen\",\"password\":\"a\\nb\\t\\u0001\"}");
    EXPECT_EQ(BuildGdtfShareLoginBody("", ""), R"({"user":"","password":""})");
}

TEST(GdtfShareClient, AnswersReachTheCallerUnjudged) {
    LoopbackHttpServer server([](const HttpRequest& request) {
        if (request.target == "/apis/public/login.php")
            return Body(401, "denied");
        if (request.target == "/apis/public/getList.php")
            return Body(200, "");
        return Body(404, "<html>missing</html>");
    });
    ASSERT_TRUE(server.ok());
    testsupport::TempDir dir;
    GdtfShareSession session;
    const GdtfShareClientOptions options = OptionsFor(server);

    long status = 0;
    // True with a 401 is intended: the exchange completed, and judging the status is left to the
    // caller. A caller that looks only at the return value would take a refused login for a good
    // one.
    EXPECT_TRUE(GdtfShareLogin("u", "p", session.CookieFile(), status, options));
    EXPECT_EQ(status, 401);

    // The text put in beforehand survives an empty reply, so the fetch doesn't clear its output. A
    // caller that reuses a string has to empty it first.
    std::string list = "kept:";
    EXPECT_TRUE(GdtfShareFetchList(session.CookieFile(), list, options));
    EXPECT_EQ(list, "kept:");

    const std::filesystem::path file = dir / "out.gdtf";
    status = 0;
    EXPECT_TRUE(GdtfShareDownloadFile("12 3&x", file.string(), session.CookieFile(), status, options));
    EXPECT_EQ(status, 404);
    // The body of an error answer also lands in the destination file, so the status must be
    // checked before the file is treated as a fixture.
    EXPECT_EQ(testsupport::ReadFileBytes(file), "<html>missing</html>");
    ASSERT_EQ(server.Targets().size(), 3u);
    // The id is percent-encoded: the blank becomes %20 and the ampersand %26. A raw ampersand
    // would end the rid value and start another parameter.
    EXPECT_EQ(server.Targets()[2], "/apis/public/downloadFile.php?rid=12%203%26x");
}

TEST(GdtfShareClient, FailedTransfersGiveFalseAndLeaveTheStatus) {
    testsupport::TempDir dir;
    GdtfShareSession session;
    GdtfShareClientOptions closed;
    // A port nobody listens on makes the connection fail at once, without waiting for a time
    // limit.
    closed.baseAddress = "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort());
    // A value no HTTP answer can carry, so an unchanged -7 proves that a failed transfer doesn't
    // write the status.
    long status = -7;
    EXPECT_FALSE(GdtfShareLogin("u", "p", session.CookieFile(), status, closed));
    EXPECT_EQ(status, -7);
    std::string list;
    EXPECT_FALSE(GdtfShareFetchList(session.CookieFile(), list, closed));
    EXPECT_FALSE(GdtfShareDownloadFile("1", (dir / "x.gdtf").string(), session.CookieFile(), status, closed));
    EXPECT_EQ(status, -7);

    // A destination that cannot be opened fails before any request.
    LoopbackHttpServer server([](const HttpRequest&) { return Body(200, "x"); });
    ASSERT_TRUE(server.ok());
    EXPECT_FALSE(GdtfShareDownloadFile("1", (dir / "missing" / "x.gdtf").string(), session.CookieFile(), status,
                                       OptionsFor(server)));
    // No recorded request means the destination is opened before the network is used.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(GdtfShareClient, RedirectToPlainHttpIsNotFollowed) {
    LoopbackHttpServer server([](const HttpRequest&) {
        // A 307 tells the client to repeat the same method and body at the new address. Following
        // it would send the user name and password unencrypted to another host.
        HttpResponse response = Body(307, "");
        response.reason = "Temporary Redirect";
        response.headers.push_back({"Location", "http://192.0.2.1/apis/public/login.php"});
        return response;
    });
    ASSERT_TRUE(server.ok());
    GdtfShareSession session;
    long status = 0;
    EXPECT_FALSE(GdtfShareLogin("u", "p", session.CookieFile(), status, OptionsFor(server)));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(GdtfShareClient, OnlyHttpsOrLoopbackHttpIsSpoken) {
    struct Case {
        const char* address;
        bool allowed;
    };
    // The scheme is compared without regard to case. Plain http passes only when the whole host is
    // a loopback name or address, so a longer host name that merely begins with one is refused, as
    // is an address without a scheme.
    const Case cases[] = {
        {"https://gdtf-share.com", true},
        {"HTTPS://example.org:8443/x", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost/", true},
        {"http://[::1]:99", true},
        {"http://gdtf-share.com", false},
        {"http://127.0.0.1.evil.example", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1", false},
        {"http://user@192.0.2.1/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedGdtfShareAddress(c.address), c.allowed) << c.address;

    // Refused before any connection: nothing listens there, and the answer
    // comes at once.
    GdtfShareSession session;
    GdtfShareClientOptions plain;
    plain.baseAddress = "http://192.0.2.1";
    long status = 0;
    // The steady clock can't jump when the system time is set, so the elapsed time is reliable. An
    // attempt to connect to this address could take far longer than a second.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GdtfShareLogin("u", "p", session.CookieFile(), status, plain));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(GdtfShareClient, CapsAndCutTransfersFail) {
    LoopbackHttpServer server([](const HttpRequest& request) {
        if (request.target == "/apis/public/getList.php")
            return Body(200, std::string(5000, 'x'));
        HttpResponse cut = Body(200, "PK\x03\x04 only the start");
        // The header announces 100000 bytes but the body has 19, so the connection ends early. The
        // client must report this as a failure although the status was 200.
        cut.announcedLength = 100000;
        return cut;
    });
    ASSERT_TRUE(server.ok());
    testsupport::TempDir dir;
    GdtfShareSession session;
    GdtfShareClientOptions options = OptionsFor(server);
    // The list answer has 5000 bytes and so crosses this cap of 4096.
    options.maxListBytes = 4096;
    std::string list;
    EXPECT_FALSE(GdtfShareFetchList(session.CookieFile(), list, options));
    long status = 0;
    EXPECT_FALSE(GdtfShareDownloadFile("5", (dir / "cut.gdtf").string(), session.CookieFile(), status, options));
}

TEST(GdtfShareClient, StalledServerEndsAtTheTimeLimit) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    ASSERT_TRUE(server.ok());
    GdtfShareSession session;
    GdtfShareClientOptions options = OptionsFor(server);
    // The limit drops from 10 seconds to 1. The check below allows 8 for slow machines, still
    // under the usual 10, so a limit that was ignored would be noticed.
    options.limits.requestSeconds = 1;
    long status = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GdtfShareLogin("u", "p", session.CookieFile(), status, options));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// A request on a server that accepts and never answers ends soon after
// its cancel flag is raised from another thread, long before its limits.
TEST(GdtfShareClient, RaisedCancelFlagEndsEachRequestAtOnce) {
    LoopbackHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    ASSERT_TRUE(server.ok());
    GdtfShareSession session;
    testsupport::TempDir dir;
    GdtfShareClientOptions options = OptionsFor(server);
    // Both limits go far above the test's own bounds, so that only the cancel flag can end a
    // request in time.
    options.limits.requestSeconds = 30;
    options.limits.lowSpeedSeconds = 30;
    struct Case {
        const char* label;
        // The three requests take different arguments. Wrapping them behind one signature lets the
        // loop below run the same cancel sequence for each.
        std::function<bool(const GdtfShareClientOptions&)> request;
    };
    long status = -7;
    std::string reply;
    const Case cases[] = {
        {"login",
         [&](const GdtfShareClientOptions& o) { return GdtfShareLogin("u", "p", session.CookieFile(), status, o); }},
        {"list", [&](const GdtfShareClientOptions& o) { return GdtfShareFetchList(session.CookieFile(), reply, o); }},
        {"download",
         [&](const GdtfShareClientOptions& o) {
             return GdtfShareDownloadFile("5", (dir.path() / "x.gdtf").string(), session.CookieFile(), status, o);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round gets a fresh, lowered flag. The options hold only its address, so it is set
        // again every time and the flag must live until the request has returned.
        std::atomic<bool> cancel{false};
        options.cancel = &cancel;
        std::chrono::steady_clock::time_point raised;
        std::thread canceller([&] {
            // The pause lets the request get under way first, so the flag is raised during the
            // wait for an answer and not before the start.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The time is noted before the flag goes up, so the measured delay covers the client's
            // whole reaction.
            raised = std::chrono::steady_clock::now();
            cancel = true;
        });
        const bool completed = c.request(options);
        // The end is taken before the join, so waiting for the thread doesn't count. The join must
        // then come before raised is read, since the other thread writes it without a lock.
        const auto ended = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_FALSE(completed);
        EXPECT_LT(ended - raised, std::chrono::milliseconds(1000));
        EXPECT_EQ(status, -7) << "a cancelled request sets no status";
    }
    EXPECT_TRUE(reply.empty());
}

TEST(GdtfShareSession, FolderIsPrivateAndGoesWithTheSession) {
    std::filesystem::path folder;
    {
        GdtfShareSession session;
        ASSERT_TRUE(session.IsReady());
        // The path is copied out because the session is gone when the folder is checked for the
        // last time.
        folder = session.Folder();
        // Masking with all permission bits makes this an exact comparison: the owner has full
        // access and nobody else has any.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        // The cookie file exists with its narrow permissions before any request is made, so there
        // is no moment when a cookie lies in a file others can read.
        EXPECT_EQ(std::filesystem::status(session.CookieFile()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(std::filesystem::path(session.CookieFile()).parent_path(), folder);
        // The second session is opened while the first is alive, which shows that parallel
        // sessions don't share a folder or a cookie file.
        GdtfShareSession other;
        EXPECT_NE(other.Folder(), folder);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
