// The process-wide credential store: nothing is kept until a store is
// installed; the in-memory store keeps one secret per service and account.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/config/credential_store.h"
#include "test_support.h"

// Checks credential stores at three levels: the process-wide slot, the shared interface and the
// session-bus connection. The first test swaps stores through the slot and must put the earlier
// one back, the second calls its own instances directly, and the third only varies the
// environment.
TEST(CredentialStore, DefaultKeepsNothingAndInstallingSwaps) {
    auto fake = std::make_shared<InMemoryCredentialStore>();
    auto previous = SetCredentialStore(fake);
    EXPECT_EQ(GetCredentialStore(), fake);
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "jo", "one"));
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "jo", "two"));
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "", "three"));
    EXPECT_EQ(fake->Find("svc", "jo"), "two");
    EXPECT_EQ(fake->Find("svc", ""), "three");
    EXPECT_EQ(fake->Find("other", "jo"), std::nullopt);
    // Three writes leave two entries: "two" replaced "one" for "jo", and the empty account counts
    // as a key of its own.
    EXPECT_EQ(fake->Size(), 2u);

    // After a null install the getter must still return a callable object, which refuses with
    // false.
    SetCredentialStore(nullptr);
    EXPECT_FALSE(GetCredentialStore()->StoreSecret("svc", "jo", "lost"));
    SetCredentialStore(previous);
}

TEST(CredentialStore, FindAndRemoveThroughTheInterface) {
    const std::shared_ptr<ICredentialStore> stores[] = {std::make_shared<InMemoryCredentialStore>(),
                                                        std::make_shared<NullCredentialStore>()};
    for (const auto& store : stores) {
        // The returned flag picks the expectation, so one body serves a store that keeps secrets
        // and one that refuses them. The non-ASCII bytes and trailing space must come back
        // unchanged.
        const bool keeps = store->StoreSecret("svc", "J\xC3\xBCrgen", "p@ss w\xC3\xB6rd ");
        EXPECT_EQ(store->FindSecret("svc", "J\xC3\xBCrgen"),
                  keeps ? std::optional<std::string>("p@ss w\xC3\xB6rd ") : std::nullopt);
        EXPECT_EQ(store->FindSecret("svc", "Jurgen"), std::nullopt);
        // Removal reports success even when nothing was stored, as in the refusing store.
        EXPECT_TRUE(store->RemoveSecret("svc", "J\xC3\xBCrgen"));
        EXPECT_EQ(store->FindSecret("svc", "J\xC3\xBCrgen"), std::nullopt);
        EXPECT_TRUE(store->RemoveSecret("svc", "never stored"));
    }
}

// Without a session bus that answers, no keyring store is offered (and the
// user's keyring is never reached from the tests).
TEST(CredentialStore, NoSecretServiceWithoutASessionBus) {
    // Null leaves the variable unset, which is a different case from set but empty.
    for (const char* address : {static_cast<const char*>(nullptr), "", "unix:path=/nonexistent/corvalume-bus"}) {
        testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS",
                                   address ? std::optional<std::string>(address) : std::nullopt);
        EXPECT_EQ(ConnectSecretServiceCredentialStore(), nullptr) << (address ? address : "(unset)");
    }
}
