/*
 * Keeps secrets in a mutex-guarded map keyed by service and account, and holds the process-wide
 * store in a guarded slot. The slot hands out shared pointers, so a caller still using a store
 * keeps it alive after another is installed.
 */
#include "core/config/credential_store.h"

#include "core/base/guarded_value.h"

bool InMemoryCredentialStore::StoreSecret(const std::string& service, const std::string& account,
                                          const std::string& secret) {
    std::lock_guard lock(mutex_);
    secrets_[{service, account}] = secret;
    return true;
}

bool InMemoryCredentialStore::RemoveSecret(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    // Erasing an absent key does nothing, so the result is true either way.
    secrets_.erase({service, account});
    return true;
}

std::optional<std::string> InMemoryCredentialStore::Find(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find({service, account});
    if (it == secrets_.end())
        return std::nullopt;
    // The copy is made before the lock is released.
    return it->second;
}

std::size_t InMemoryCredentialStore::Size() const {
    std::lock_guard lock(mutex_);
    return secrets_.size();
}

namespace {

GuardedValue<std::shared_ptr<ICredentialStore>>& StoreSlot() {
    // Starts filled, and SetCredentialStore replaces null by the same kind of store, so the slot
    // never holds null.
    static GuardedValue<std::shared_ptr<ICredentialStore>> slot{std::make_shared<NullCredentialStore>()};
    return slot;
}

}  // namespace

std::shared_ptr<ICredentialStore> GetCredentialStore() { return StoreSlot().Get(); }

std::shared_ptr<ICredentialStore> SetCredentialStore(std::shared_ptr<ICredentialStore> store) {
    if (!store)
        store = std::make_shared<NullCredentialStore>();
    return StoreSlot().Exchange(std::move(store));
}
