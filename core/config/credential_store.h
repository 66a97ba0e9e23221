#pragma once
// The platform's per-user secret store as far as the settings store needs it:
// a password handed over is kept there, never in a settings file. The
// process-wide store is the one that keeps nothing until a real one (or a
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
    virtual bool StoreSecret(const std::string& service, const std::string& account,
                             const std::string& secret) = 0;
};

// The store used when no platform store is reachable: keeps nothing.
class NullCredentialStore final : public ICredentialStore {
public:
    bool StoreSecret(const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
};

// A store in memory only, for tests and substitutes.
class InMemoryCredentialStore final : public ICredentialStore {
public:
    bool StoreSecret(const std::string& service, const std::string& account,
                     const std::string& secret) override;
    std::optional<std::string> Find(const std::string& service, const std::string& account) const;
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// The process-wide store (never null). Thread-safe.
std::shared_ptr<ICredentialStore> GetCredentialStore();
// Installs a store; nullptr goes back to the store that keeps nothing.
// Returns the store installed before.
std::shared_ptr<ICredentialStore> SetCredentialStore(std::shared_ptr<ICredentialStore> store);
