/*
 * Logs in to a GDTF Share server, fetches its list and downloads single files through libcurl.
 * Each request gets its handle from NewHandle, which checks the address and sets the transport
 * rules, and runs in Perform, which can be cancelled. The requests share a session only through
 * the cookie file: login writes it and the other two read it, so login comes first. List and
 * download bodies go to sinks with a size cap. A true result from login or download says that the
 * transfer completed, not that the server agreed; that is told by the HTTP status.
 */
#include "core/gdtf_share/gdtf_share_client.h"

#include <cerrno>
#include <memory>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "core/base/guarded_value.h"
#include "core/base/text_utils.h"

namespace {

constexpr long kMaxRedirects = 5;

// Built on first use, so it does not depend on the order in which static objects are initialised.
// NewHandle does not read it; a request follows the limits in its options.
GuardedValue<GdtfShareTimeLimits>& LimitsSlot() {
    static GuardedValue<GdtfShareTimeLimits> slot{GdtfShareTimeLimits{}};
    return slot;
}

void EnsureCurlGlobal() {
    // A static local is initialised once even when several threads arrive together, so libcurl's
    // global setup is not repeated.
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The scheme (lower case) and host of an address, by plain reading of its
// front: "scheme://[userinfo@]host[:port]/...".
bool SplitAddress(const std::string& address, std::string& scheme, std::string& host) {
    const auto sep = address.find("://");
    if (sep == std::string::npos || sep == 0)
        return false;
    scheme = ToLower(address.substr(0, sep));
    std::string rest = address.substr(sep + 3);
    const auto end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    // The user part has to go before the host is read, or the loopback test would judge text that
    // is not the host.
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 literal contains colons itself, so its brackets and not the first colon mark its
    // end: [::1]:8080 gives ::1.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    host = ToLower(host);
    return !host.empty();
}

// localhost, ::1, or an IPv4 literal in 127.0.0.0/8.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// A handle with the transport rules every request shares.
CurlHandle NewHandle(const std::string& url, const GdtfShareClientOptions& options, bool wholeRequestLimit) {
    std::string scheme;
    std::string host;
    // Testing the address here covers all three requests. The second split is only there to get
    // the scheme for the protocol limit below.
    if (!IsAllowedGdtfShareAddress(url) || !SplitAddress(url, scheme, host))
        return nullptr;
    EnsureCurlGlobal();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return nullptr;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    // The first request may use only the scheme of its own address. Redirects must go to https,
    // even when the request began as plain http on the loopback host.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme == "http" ? "http" : "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.limits.connectSeconds);
    // Downloads pass false, since their duration depends on the file size. They are still ended by
    // the connect limit or by the low-speed rule below, when the rate stays under the limit for
    // lowSpeedSeconds.
    if (wholeRequestLimit)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, options.limits.requestSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.limits.lowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Corvalume/1.0.0");
    return handle;
}

// Body bytes into memory, up to a cap.
struct MemorySink {
    std::string* text = nullptr;
    std::uint64_t cap = 0;
    bool overCap = false;
};

size_t WriteToMemory(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    const size_t bytes = size * count;
    // The cap applies to the whole string, including what it held before the transfer. A block
    // that would pass it is refused entirely.
    if (sink->text->size() + bytes > sink->cap) {
        sink->overCap = true;
        return 0;  // aborts the transfer
    }
    sink->text->append(data, bytes);
    return bytes;
}

// Claims the whole block, so the transfer goes on. Without a write function libcurl would print
// the body to standard output.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

struct FileSink {
    int fd = -1;
    std::uint64_t written = 0;
    std::uint64_t cap = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const size_t bytes = size * count;
    // Checked before writing, so the file does not grow past the cap. Returning 0 for a block
    // makes libcurl fail the transfer, and Perform then does not return CURLE_OK.
    if (sink->written + bytes > sink->cap)
        return 0;
    size_t done = 0;
    // write may take only part of a block, so the rest is offered again from where it stopped; an
    // interrupted call is repeated.
    while (done < bytes) {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    sink->written += bytes;
    return bytes;
}

// Runs the transfer to its end, looking at the cancel flag at least every
// 100 ms while the connection is quiet.
CURLcode Perform(CURL* handle, const GdtfShareClientOptions& options) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) {
        return CURLE_OUT_OF_MEMORY;
    }
    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_GOT_NOTHING;
    for (;;) {
        // Looked at before the first step too, so a flag that is already set stops the request
        // before anything is sent.
        if (options.cancel && options.cancel->load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // No running transfer means it has ended, well or badly. The outcome is only in the done
        // message, which must be read before the handle is removed.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                    result = message->data.result;
                }
            }
            break;
        }
        // Sleeps until a socket is ready or 100 ms have passed, which avoids a busy loop and sets
        // the longest wait before the next look at the cancel flag.
        if (curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Every way out of the loop passes here, so the easy handle is detached before the multi
    // handle is cleaned up and the caller can still query it.
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

std::string Endpoint(const GdtfShareClientOptions& options, const char* path) {
    std::string base = options.baseAddress;
    // The paths begin with a slash of their own, so trailing ones are dropped to avoid a double
    // slash.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + path;
}

}  // namespace

GdtfShareTimeLimits GetGdtfShareTimeLimits() { return LimitsSlot().Get(); }

GdtfShareTimeLimits SetGdtfShareTimeLimits(const GdtfShareTimeLimits& limits) { return LimitsSlot().Exchange(limits); }

bool IsAllowedGdtfShareAddress(const std::string& address) {
    std::string scheme;
    std::string host;
    if (!SplitAddress(address, scheme, host))
        return false;
    return scheme == "https" || (scheme == "http" && IsLoopbackHost(host));
}

std::string BuildGdtfShareLoginBody(const std::string& username, const std::string& password) {
    const auto quoted = [](const std::string& text) {
        // Dumping a JSON string adds the quotes and escapes, so a quote or backslash in a password
        // cannot break the body. Invalid UTF-8 is replaced; the default handler would throw.
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "{\"user\":" + quoted(username) + ",\"password\":" + quoted(password) + "}";
}

bool GdtfShareLogin(const std::string& username, const std::string& password, const std::string& cookieFile,
                    long& status, const GdtfShareClientOptions& options) {
    CurlHandle handle = NewHandle(Endpoint(options, "/apis/public/login.php"), options, true);
    if (!handle)
        return false;
    CURL* h = handle.get();
    const std::string body = BuildGdtfShareLoginBody(username, password);
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so body must stay alive and unchanged until Perform returns.
    // The same holds for the header list.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // The jar is written when the handle is released; the file lies in the
    // caller's private folder and is replaced with the owner's rights only.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookieFile.c_str());
    curl_easy_setopt(h, CURLOPT_COOKIEJAR, cookieFile.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    if (Perform(h, options) != CURLE_OK)
        return false;
    // A refused login also gets here and returns true, so the caller has to look at status. When
    // the transfer fails, status is left as it was.
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    status = code;
    return true;
}

bool GdtfShareFetchList(const std::string& cookieFile, std::string& reply, const GdtfShareClientOptions& options) {
    CurlHandle handle = NewHandle(Endpoint(options, "/apis/public/getList.php"), options, true);
    if (!handle)
        return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookieFile.c_str());
    // Text already in reply is kept and does not use up the allowance: with 10 bytes present and
    // maxListBytes at 100, the cap is 110. After a failure reply may hold part of the list.
    MemorySink sink{&reply, reply.size() + options.maxListBytes, false};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToMemory);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    return Perform(h, options) == CURLE_OK && !sink.overCap;
}

bool GdtfShareDownloadFile(const std::string& rid, const std::string& destination, const std::string& cookieFile,
                           long& status, const GdtfShareClientOptions& options) {
    EnsureCurlGlobal();
    std::string query;
    // Escaping keeps rid a single parameter value: a&b becomes a%26b. libcurl allocates the
    // result, so it is released with curl_free once copied.
    if (char* escaped = curl_easy_escape(nullptr, rid.c_str(), static_cast<int>(rid.size()))) {
        query = escaped;
        curl_free(escaped);
    } else {
        return false;
    }
    CurlHandle handle = NewHandle(Endpoint(options, "/apis/public/downloadFile.php?rid=") + query, options, false);
    if (!handle)
        return false;
    // Opened only after the handle is ready, so a refused address does not empty an existing file.
    // O_NOFOLLOW makes the call fail when destination is itself a symbolic link, and the mode 0600
    // applies only when the file is created.
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    CURL* h = handle.get();
    FileSink sink{fd, 0, options.maxDownloadBytes};
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookieFile.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const bool completed = Perform(h, options) == CURLE_OK;
    // Closed whatever the outcome. A failed close counts as a failed download, because some file
    // systems report write errors only then.
    const bool closed = ::close(fd) == 0;
    if (!completed || !closed)
        return false;
    // The body of an HTTP error reply is stored like any other, so the caller must check status
    // before using the file.
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    status = code;
    return true;
}
