/*
 * Keeps one remembered account in two places: the user name in a small JSON file, the password in
 * the credential store under that name. Loading reads the file first, because the user name in it
 * is the key for the store lookup. Both loading and saving end in the same atomic file write,
 * which puts down the user name alone.
 */
#include "core/gdtf_share/gdtf_share_credentials.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/config/credential_scramble.h"
#include "core/config/credential_store.h"
#include "core/config/project_utils.h"

namespace {

constexpr const char* kCredentialsFileName = "gdtf_credentials.json";

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// make dump throw.
std::string CredentialsFileText(const std::string& username) {
    nlohmann::json document = nlohmann::json::object();
    document["username"] = username;
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool WriteCredentialsFile(const std::string& path, const std::string& username) {
    return WriteFileAtomically(PathFromUtf8(path), CredentialsFileText(username));
}

// The first JSON value of the file; text after it is ignored.
std::optional<nlohmann::json> ReadFirstValue(const std::string& path) {
    const std::string bytes = [&] {
        std::string text;
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        // A file that cannot be opened leaves the text empty and so ends like an empty file.
        if (in)
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return text;
    }();
    if (bytes.empty())
        return std::nullopt;
    try {
        std::istringstream in(bytes);
        // The stream operator stops after one value, whereas json::parse on the whole text would
        // reject anything that follows.
        nlohmann::json value;
        in >> value;
        return value;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string GetGdtfCredentialsPath() {
    const auto folder = ProjectUtils::GetUserDataPath();
    if (!folder)
        return {};
    return PathToUtf8String(*folder / kCredentialsFileName);
}

std::optional<GdtfShareCredentials> LoadGdtfShareCredentials() {
    const std::string path = GetGdtfCredentialsPath();
    if (path.empty())
        return std::nullopt;
    const std::optional<nlohmann::json> document = ReadFirstValue(path);
    if (!document || !document->is_object())
        return std::nullopt;
    const auto user = document->find("username");
    const auto legacy = document->find("password");
    // Either member having the wrong type rejects the account before the store or the file is
    // touched.
    if ((user != document->end() && !user->is_string()) || (legacy != document->end() && !legacy->is_string()))
        return std::nullopt;
    GdtfShareCredentials credentials;
    if (user != document->end())
        credentials.username = user->get<std::string>();
    if (credentials.username.empty())
        return std::nullopt;

    const auto store = GetCredentialStore();
    std::optional<std::string> kept = store->FindSecret(kGdtfShareCredentialService, credentials.username);
    if (legacy != document->end()) {
        // The older scrambled password: it prefills once, goes to the store
        // when the store has none, and leaves the file now (with or without
        // a store).
        if (!kept) {
            credentials.password = UnscrambleCredential(legacy->get<std::string>());
            store->StoreSecret(kGdtfShareCredentialService, credentials.username, credentials.password);
        }
        // A password the store already held wins over the file's. The rewrite starts from a new
        // object, so other members of the file go too.
        WriteCredentialsFile(path, credentials.username);
    }
    if (kept)
        credentials.password = *kept;
    return credentials;
}

bool SaveGdtfShareCredentials(const GdtfShareCredentials& credentials) {
    const std::string path = GetGdtfCredentialsPath();
    // Without a data folder nothing reaches the store either.
    if (path.empty())
        return false;
    GetCredentialStore()->StoreSecret(kGdtfShareCredentialService, credentials.username, credentials.password);
    return WriteCredentialsFile(path, credentials.username);
}
