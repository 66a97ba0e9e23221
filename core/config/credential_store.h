#pragma once
// The platform's per-user secret store: passwords handed over are kept
// there, never in a settings file. The process-wide store is the one that
// keeps nothing until a real one (the application's libsecret store, or a
// test's in-memory store) is installed.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Service under which the GDTF Share password is kept.
inline constexpr const char* kGdtfShareCredentialService = "Corvalume GDTF Share";

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    // Keeps `secret` for `account` of `service`, replacing an earlier one;
    // true when the store now holds it.
    virtual bool StoreSecret(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // The secret kept for `account` of `service`, or nothing.
    virtual std::optional<std::string> FindSecret(const std::string& service, const std::string& account) = 0;
    // Forgets the secret; true when none is kept afterwards.
    virtual bool RemoveSecret(const std::string& service, const std::string& account) = 0;
};

// The store used when no platform store is reachable: keeps nothing.
class NullCredentialStore final : public ICredentialStore {
public:
    bool StoreSecret(const std::string&, const std::string&, const std::string&) override { return false; }
    std::optional<std::string> FindSecret(const std::string&, const std::string&) override { return std::nullopt; }
    bool RemoveSecret(const std::string&, const std::string&) override { return true; }
};

// A store in memory only, for tests and substitutes.
class InMemoryCredentialStore final : public ICredentialStore {
public:
    bool StoreSecret(const std::string& service, const std::string& account, const std::string& secret) override;
    std::optional<std::string> FindSecret(const std::string& service, const std::string& account) override {
        return Find(service, account);
    }
    bool RemoveSecret(const std::string& service, const std::string& account) override;
    std::optional<std::string> Find(const std::string& service, const std::string& account) const;
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// The Secret Service keyring of the desktop session (through libsecret),
// or nothing when no Secret Service answers on the session bus within a
// few seconds (no session bus, no keyring daemon: CI, containers).
std::shared_ptr<ICredentialStore> ConnectSecretServiceCredentialStore();

// The process-wide store (never null). Thread-safe.
std::shared_ptr<ICredentialStore> GetCredentialStore();
// Installs a store; nullptr goes back to the store that keeps nothing.
// Returns the store installed before.
std::shared_ptr<ICredentialStore> SetCredentialStore(std::shared_ptr<ICredentialStore> store);
