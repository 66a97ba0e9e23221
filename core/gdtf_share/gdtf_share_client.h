#pragma once
// The GDTF Share web client: the three requests of the download road
// (login, fixture list, file download), each synchronous on its own
// transfer handle, sharing the session through one cookie file. They touch
// no window and no setting, so the caller may run them on a worker thread.
//
// Transport rules: certificates are verified; only https is spoken, plain
// http only to a loopback host (local test servers); at most five
// redirects, to https only; nothing verbose. Each request reports only
// whether the transfer completed; the HTTP status is the caller's to judge.

#include <atomic>
#include <cstdint>
#include <string>

// The service's public address (scheme and host).
inline constexpr const char* kGdtfShareDefaultBaseAddress = "https://gdtf-share.com";
// The user setting that overrides it.
inline constexpr const char* kGdtfShareBaseAddressSetting = "gdtf_share_base_address";

// How long a request may take: a stalled server must not keep the user
// waiting without end, even though the requests run on a worker and can be
// cancelled.
struct GdtfShareTimeLimits {
    long connectSeconds = 10;
    // Login and list, each in all; the download has no overall limit (a
    // large file on a slow line may take longer) but ends when it stalls.
    long requestSeconds = 60;
    // A transfer slower than this many bytes a second for lowSpeedSeconds ends.
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedSeconds = 30;
};

// The process-wide limits (tests shorten them). Thread-safe.
GdtfShareTimeLimits GetGdtfShareTimeLimits();
// Replaces them; returns the limits before.
GdtfShareTimeLimits SetGdtfShareTimeLimits(const GdtfShareTimeLimits& limits);

struct GdtfShareClientOptions {
    std::string baseAddress = kGdtfShareDefaultBaseAddress;
    GdtfShareTimeLimits limits = GetGdtfShareTimeLimits();
    std::uint64_t maxListBytes = 64ull * 1024 * 1024;
    std::uint64_t maxDownloadBytes = 256ull * 1024 * 1024;
    // When set, raising it (from any thread) ends the running request
    // within about a tenth of a second; the request then reports that it
    // did not complete.
    const std::atomic<bool>* cancel = nullptr;
};

// Logs in: POSTs {"user":...,"password":...} as JSON to
// "/apis/public/login.php"; the cookies set go to cookieFile. True when the
// request completed; status is then the HTTP code.
bool GdtfShareLogin(const std::string& username, const std::string& password, const std::string& cookieFile,
                    long& status, const GdtfShareClientOptions& options = {});

// GETs "/apis/public/getList.php" with the session's cookies and appends the
// body to reply. False when the transfer failed or the body passed the cap.
bool GdtfShareFetchList(const std::string& cookieFile, std::string& reply, const GdtfShareClientOptions& options = {});

// GETs "/apis/public/downloadFile.php?rid=" + the percent-encoded revision id
// into destination (replaced; never through a link). False
// before any request when destination cannot be opened, and when the
// transfer failed or passed the cap (what arrived stays in the file).
bool GdtfShareDownloadFile(const std::string& rid, const std::string& destination, const std::string& cookieFile,
                           long& status, const GdtfShareClientOptions& options = {});

// The login body: exactly the two members "user" then "password", compact,
// JSON-escaped.
std::string BuildGdtfShareLoginBody(const std::string& username, const std::string& password);

// True when the address may be used: https, or http to a loopback host.
bool IsAllowedGdtfShareAddress(const std::string& address);
