// The process-wide credential store: nothing is kept until a store is
// installed; the in-memory store keeps one secret per service and account.

#include <memory>

#include <gtest/gtest.h>

#include "core/config/credential_store.h"

TEST(CredentialStore, DefaultKeepsNothingAndInstallingSwaps)
{
    auto fake = std::make_shared<InMemoryCredentialStore>();
    auto previous = SetCredentialStore(fake);
    EXPECT_EQ(GetCredentialStore(), fake);
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "jo", "one"));
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "jo", "two"));
    EXPECT_TRUE(GetCredentialStore()->StoreSecret("svc", "", "three"));
    EXPECT_EQ(fake->Find("svc", "jo"), "two");
    EXPECT_EQ(fake->Find("svc", ""), "three");
    EXPECT_EQ(fake->Find("other", "jo"), std::nullopt);
    EXPECT_EQ(fake->Size(), 2u);

    SetCredentialStore(nullptr);
    EXPECT_FALSE(GetCredentialStore()->StoreSecret("svc", "jo", "lost"));
    SetCredentialStore(previous);
}
