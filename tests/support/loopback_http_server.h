/*
 * Serves scripted answers from one background thread, one connection after the other. Run accepts
 * a client and hands it to Serve, which has the request parsed, records it, asks the script for a
 * response and sends that. The script therefore runs on the server thread, and whatever it shares
 * with the test needs its own synchronisation. Waits for clients and incoming bytes go through
 * WaitReadable, which wakes regularly to notice a stop or the deadline. Check ok() before using
 * the port.
 */
#pragma once
// A small scripted HTTP/1.1 server on 127.0.0.1 for the tests and benches
// of the web client: it listens on a free port, answers each request with
// what the script returns and records the requests. It never talks to any
// other address. It is bounded: it serves at most `maxConnections`
// connections and stops by itself after `lifetime`, whichever comes first
// (or when the object goes). One request per connection ("Connection:
// close").

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The name must be given in lower case, as the keys are stored. A missing header and an empty
    // one both give an empty string.
    std::string Header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpResponse {
    int status = 200;
    std::string reason = "OK";
    // Sent in this order. Serve adds Content-Length and Connection itself, so naming them here
    // would send them twice.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Read the request, then send nothing and hold the connection until the
    // client gives up or the server stops.
    bool neverAnswer = false;
    // Announce this many body bytes and send only `body` (a cut transfer).
    long long announcedLength = -1;
};

// A free port on 127.0.0.1 at the time of the call, with nothing listening.
inline int UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reports. Closing the
    // socket releases it again, so the port is not reserved; 0 is returned on failure.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

class LoopbackHttpServer {
public:
    using Script = std::function<HttpResponse(const HttpRequest&)>;

    explicit LoopbackHttpServer(Script script, int maxConnections = 16,
                                std::chrono::milliseconds lifetime = std::chrono::seconds(60))
        : script_(std::move(script)), maxConnections_(maxConnections),
          deadline_(std::chrono::steady_clock::now() + lifetime) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            return;
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        // Listening starts before the constructor returns, so a client may connect at once: the
        // kernel queues it until Run accepts.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            // Keeps Stop from closing the same descriptor number again; port_ stays 0, so ok() is
            // false.
            listener_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, when all members are constructed and port_ has its final value, which is
        // why port_ can be read without a lock.
        thread_ = std::thread([this] { Run(); });
    }

    ~LoopbackHttpServer() { Stop(); }
    // The thread holds `this`, so the object must stay where it is.
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The thread is joined before the listener closes, as it may still be polling that descriptor.
    // A second call does nothing more. Must not be called from the script, which runs on the
    // thread being joined.
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }

    // Tells that listening began, and stays true after the server has stopped.
    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy, so the caller can walk through it while the server goes on recording.
    std::vector<HttpRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Paths (targets) of the requests in order.
    std::vector<std::string> Targets() const {
        std::vector<std::string> out;
        for (const HttpRequest& request : Requests())
            out.push_back(request.target);
        return out;
    }

private:
    bool Expired() const { return stop_ || std::chrono::steady_clock::now() >= deadline_; }

    // Waits until fd is readable; false when the server stops first.
    bool WaitReadable(int fd) const {
        while (!Expired()) {
            pollfd entry{fd, POLLIN, 0};
            // The 50 ms limit bounds how long a stop or the deadline goes unnoticed; a timeout
            // gives 0 and goes round again.
            const int ready = ::poll(&entry, 1, 50);
            // Also true on a hang-up or socket error, which poll reports unasked; the caller's
            // recv then gives 0 or -1.
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    void Run() {
        int served = 0;
        while (served < maxConnections_ && WaitReadable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counts accepted connections, including those that close before sending a whole
            // request.
            ++served;
            Serve(client);
            ::close(client);
        }
    }

    // Fills the request from the socket; false when the client closes early or the server stops,
    // and the request is then not recorded.
    bool ReadRequest(int fd, HttpRequest& request) const {
        std::string data;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos;
        // TCP may split the head anywhere, even inside the blank line, so all data so far is
        // searched after each read.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!WaitReadable(fd))
                return false;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = data.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space1 = first.find(' ');
        // For "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10, so the target is the 6 characters
        // from 4 on: "/a?b=1".
        const auto space2 = first.find(' ', space1 + 1);
        request.method = first.substr(0, space1);
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        // lineEnd stands on the line break before the next header, hence the + 2. The last header
        // has no break after it, as head ends before the blank line; next is then npos and ends
        // the loop.
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line =
                head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                // A repeated header keeps only its last value.
                request.headers[name] = value;
            }
            lineEnd = next;
        }
        // The read that completed the head may have brought part of the body along; only the rest
        // is still to be received.
        request.body = data.substr(headerEnd + 4);
        const std::size_t length =
            request.headers.count("content-length") ? std::stoull(request.headers["content-length"]) : 0;
        while (request.body.size() < length) {
            if (!WaitReadable(fd))
                return false;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    static bool SendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            // MSG_NOSIGNAL turns writing to a client that has gone into an error return; SIGPIPE
            // would end the test program. One call may take only part of the data, so the loop
            // goes on with the rest.
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Leaves closing fd to Run, whichever way it returns.
    void Serve(int fd) {
        HttpRequest request;
        if (!ReadRequest(fd, request))
            return;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the script runs, so a client that has its answer finds the request
            // in the list. The lock is released first, which lets the script call Requests()
            // itself.
            requests_.push_back(request);
        }
        const HttpResponse response = script_(request);
        if (response.neverAnswer) {
            // Held until the client closes (recv gives 0) or the server stops.
            char byte;
            // Further bytes are read and dropped. Meanwhile no other client is served, as there is
            // one thread.
            while (WaitReadable(fd) && ::recv(fd, &byte, 1, 0) > 0) {
            }
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // With a body of 3 bytes and announcedLength 10, the client is told 10 and sees the
        // connection end after 3.
        const long long length =
            response.announcedLength >= 0 ? response.announcedLength : static_cast<long long>(response.body.size());
        head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
        // A HEAD answer carries the length of the body but not the body itself.
        if (SendAll(fd, head.data(), head.size()) && request.method != "HEAD")
            SendAll(fd, response.body.data(), response.body.size());
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket closes.
        char buffer[4096];
        // Closing a socket with unread input can reset the connection and lose data still on its
        // way, so input is drained until the client closes.
        while (WaitReadable(fd) && ::recv(fd, buffer, sizeof(buffer), 0) > 0) {
        }
    }

    Script script_;
    int maxConnections_;
    std::chrono::steady_clock::time_point deadline_;
    // Atomic because Stop sets it on the caller's thread while the server thread reads it.
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Guards requests_ only; mutable so that the const Requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace testsupport
