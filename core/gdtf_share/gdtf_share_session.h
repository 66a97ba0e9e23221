#pragma once
// The session of one download run: a private folder made for the run
// (mkdtemp, 0700) in the system temporary folder holding the cookie file
// (created exclusively, 0600, never through a link). The session token lies
// in the clear in that file, so the folder is removed with everything in it
// when the object goes, on every way out. Its path is never logged.

#include <filesystem>
#include <string>

class GdtfShareSession {
public:
    GdtfShareSession();
    ~GdtfShareSession();
    GdtfShareSession(const GdtfShareSession&) = delete;
    GdtfShareSession& operator=(const GdtfShareSession&) = delete;

    // False when the folder or the cookie file could not be made.
    bool IsReady() const { return !cookieFile_.empty(); }
    // The cookie file (UTF-8 path); empty when not ready.
    const std::string& CookieFile() const { return cookieFile_; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string cookieFile_;
};

// Name prefix of the session folders.
inline constexpr const char* kGdtfShareSessionPrefix = "cvgdtf_session_";
