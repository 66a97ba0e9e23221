#pragma once
// The remembered GDTF Share account: the user name in
// "gdtf_credentials.json" in the user data folder, the password only in the
// credential store (core/config/credential_store), under
// kGdtfShareCredentialService and the user name. Without a store the
// password is not kept anywhere.
//
// The file is a JSON object written with 4-blank indentation and no line
// end after the closing brace; its only member is "username". A "password"
// member left by an older version (scrambled) is read once: it goes to the
// store and the file is rewritten without it at once.

#include <optional>
#include <string>

struct GdtfShareCredentials {
    std::string username;  // UTF-8
    std::string password;  // UTF-8
};

// Full path of "gdtf_credentials.json" (UTF-8), empty without a data folder.
std::string GetGdtfCredentialsPath();

// The stored account, or nothing when the file is missing, unreadable,
// malformed, not an object, has a member of the wrong type or an empty user
// name (all silently).
std::optional<GdtfShareCredentials> LoadGdtfShareCredentials();

// Puts the password into the credential store and writes the file with the
// user name only (to a temporary name, then renamed). True when the file
// was written.
bool SaveGdtfShareCredentials(const GdtfShareCredentials& credentials);
