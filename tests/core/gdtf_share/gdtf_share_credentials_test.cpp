// The remembered GDTF Share account: the user name in the credentials file,
// the password only in the credential store; malformed files read as none;
// an older scrambled password leaves the file at once.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/credential_scramble.h"
#include "core/config/credential_store.h"
#include "core/gdtf_share/gdtf_share_credentials.h"
#include "tests/core/config/config_store_test_support.h"

namespace {

// These tests save and load the remembered account and then inspect the two places it is spread
// over: the bytes of the credentials file and the entries of an in-memory credential store. The
// fixture puts that store in place for each test, and some tests cover it with one that keeps
// nothing. Loading can also write: a scrambled password found in the file is removed from it
// during the load. The order of the two members matters, because the scoped one is built from the
// shared store and is destroyed before it.
class GdtfShareCredentialsTest : public configtest::ConfigStoreTest {
protected:
    std::filesystem::path File() const { return GetGdtfCredentialsPath(); }
    void WriteFile(const std::string& bytes) { ASSERT_TRUE(testsupport::WriteFileBytes(File(), bytes)); }

    std::shared_ptr<InMemoryCredentialStore> fake_ = std::make_shared<InMemoryCredentialStore>();
    configtest::ScopedCredentialStore scoped_{fake_};
};

TEST(CredentialScramble, RoundTripsAndReadsOddInput) {
    // The last text has a zero byte and 0xFF. Its length is given explicitly because a plain
    // literal would end at the zero.
    for (const std::string& text : std::vector<std::string>{"", "pw", "p@ss w\xC3\xB6rd ", std::string("\0\xFF", 2)}) {
        const std::string scrambled = ScrambleCredential(text);
        // Each byte becomes two lowercase hexadecimal digits, so "pw" gives four characters.
        EXPECT_EQ(scrambled.size(), text.size() * 2);
        EXPECT_EQ(scrambled.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(UnscrambleCredential(scrambled), text);
        EXPECT_EQ(scrambled.find("pw"), std::string::npos);
    }
    const std::string pw = ScrambleCredential("pw");
    // Four digits plus one more make five; only the two complete pairs are decoded.
    EXPECT_EQ(UnscrambleCredential(pw + "7"), "pw");  // odd last character ignored
    EXPECT_EQ(UnscrambleCredential(""), "");
    // A pair not starting with a hexadecimal digit counts as 0.
    EXPECT_EQ(UnscrambleCredential("zz"), UnscrambleCredential("00"));
    EXPECT_EQ(UnscrambleCredential("A5"), UnscrambleCredential("a5"));
}

TEST_F(GdtfShareCredentialsTest, SaveKeepsTheNameInTheFileAndThePasswordInTheStore) {
    ASSERT_TRUE(SaveGdtfShareCredentials({"J\xC3\xBCrgen", "p@ss w\xC3\xB6rd "}));
    // The comparison is byte for byte, so the layout of the file is pinned along with the absence
    // of a password.
    EXPECT_EQ(testsupport::ReadFileBytes(File()), "{\n    \"username\": \"J\xC3\xBCrgen\"\n}");
    // The store entry is found by service and user name together, so loading needs the name from
    // the file before it can ask for the password.
    EXPECT_EQ(fake_->Find(kGdtfShareCredentialService, "J\xC3\xBCrgen"), "p@ss w\xC3\xB6rd ");
    const auto loaded = LoadGdtfShareCredentials();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username, "J\xC3\xBCrgen");
    EXPECT_EQ(loaded->password, "p@ss w\xC3\xB6rd ");
}

TEST_F(GdtfShareCredentialsTest, WithoutAStoreOnlyTheNameIsKept) {
    // This scope lies on top of the fixture's and hides its store until the test ends.
    configtest::ScopedCredentialStore none(std::make_shared<NullCredentialStore>());
    // Saving still succeeds when the password can't be kept. The user then finds the name filled
    // in and the password empty.
    ASSERT_TRUE(SaveGdtfShareCredentials({"jo", "hunter2-secret"}));
    const auto loaded = LoadGdtfShareCredentials();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username, "jo");
    EXPECT_EQ(loaded->password, "");
    EXPECT_EQ(testsupport::ReadFileBytes(File()).find("hunter2"), std::string::npos);
}

TEST_F(GdtfShareCredentialsTest, MalformedFilesReadAsNone) {
    // One field of the wrong type discards the whole record: a good name next to a numeric
    // password still reads as none. Values that are no object, cut-off JSON and an empty file end
    // the same way.
    const char* cases[] = {
        R"({})",
        R"({"username": ""})",
        R"({"username": null})",
        R"({"username": 5})",
        R"({"username": "jo", "password": 12})",
        R"(["jo"])",
        R"(42)",
        R"({"username": )",
        "",
    };
    for (const char* text : cases) {
        WriteFile(text);
        EXPECT_FALSE(LoadGdtfShareCredentials()) << text;
        // A file that is rejected must not leave anything in the store either.
        EXPECT_EQ(fake_->Size(), 0u) << text;
    }
    std::filesystem::remove(File());
    EXPECT_FALSE(LoadGdtfShareCredentials());
    // Text after the first value is ignored.
    WriteFile(R"({"username": "jo"} trailing)");
    const auto loaded = LoadGdtfShareCredentials();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username, "jo");
}

TEST_F(GdtfShareCredentialsTest, OlderScrambledPasswordPrefillsOnceAndLeavesTheFile) {
    WriteFile("{\"username\": \"jo\", \"password\": \"" + ScrambleCredential("old pw") + "\"}");
    // This load has side effects: the password is unscrambled and returned, put into the store,
    // and the file is rewritten with the name alone.
    const auto loaded = LoadGdtfShareCredentials();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->password, "old pw");
    EXPECT_EQ(fake_->Find(kGdtfShareCredentialService, "jo"), "old pw");
    EXPECT_EQ(testsupport::ReadFileBytes(File()), "{\n    \"username\": \"jo\"\n}");

    // Without a store it still prefills this once, and is dropped.
    configtest::ScopedCredentialStore none(std::make_shared<NullCredentialStore>());
    WriteFile("{\"username\": \"jo\", \"password\": \"" + ScrambleCredential("older") + "\"}");
    const auto again = LoadGdtfShareCredentials();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->password, "older");
    EXPECT_EQ(testsupport::ReadFileBytes(File()), "{\n    \"username\": \"jo\"\n}");
    // The second load finds no password in either place, since the first one already removed it
    // from the file.
    EXPECT_EQ(LoadGdtfShareCredentials()->password, "");
}

TEST_F(GdtfShareCredentialsTest, StoreEntryWinsOverAnOlderFilePassword) {
    // The store holds a password before the load, so there are two candidates for the same user.
    fake_->StoreSecret(kGdtfShareCredentialService, "jo", "from store");
    WriteFile("{\"username\": \"jo\", \"password\": \"" + ScrambleCredential("from file") + "\"}");
    const auto loaded = LoadGdtfShareCredentials();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->password, "from store");
    // The file's password loses, but it still has to be removed.
    EXPECT_EQ(testsupport::ReadFileBytes(File()).find("password"), std::string::npos);
}

}  // namespace
