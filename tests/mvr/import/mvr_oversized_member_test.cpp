// Packages whose text members declare, or inflate to, far more than any real
// file holds are refused quickly and with little memory, naming the entry,
// and the open scene stays as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/config/project_session.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// Resets the peak resident size, so that VmHWM afterwards is the peak of
// what follows.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void PatchSize(std::string& zip, std::size_t at, std::uint64_t size) {
    for (int i = 0; i < 4; ++i)
        zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
}

// One deflated entry whose headers declare `declared` bytes of data.
std::string ZipDeclaring(const std::string& name, const std::string& data, std::uint64_t declared) {
    std::string zip = testsupport::BuildRawZip({{name, data, true}});
    PatchSize(zip, 22, declared);
    const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
    PatchSize(zip, central + 24, declared);
    return zip;
}

struct Measured {
    bool result = false;
    double seconds = 0;
    long peakKb = 0;  // VmHWM after the call minus VmRSS before it
};

template <typename Call>
Measured Measure(Call call) {
    ResetPeak();
    const long before = StatusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    Measured m;
    m.result = call();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKb = StatusKb("VmHWM") - before;
    return m;
}

class OversizedMember : public mvrtest::ImportTest {
protected:
    void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::size_t OpenSceneWithOneLayer() {
        EXPECT_TRUE(Import(WriteMvr(mvrtest::SceneXml(mvrtest::LayerXml("Kept", "")), {}, "kept.mvr")));
        return Scene().layers.size();
    }
};

TEST_F(OversizedMember, SceneDescriptionDeclaringOneGibIsRefusedBeforeInflating) {
    const std::size_t layers = OpenSceneWithOneLayer();
    ASSERT_GT(layers, 0u);
    const auto path = Work() / "bomb.mvr";
    Write(path, ZipDeclaring("GeneralSceneDescription.xml", std::string(1 << 20, ' '), kGiB));
    const Measured m = Measure([&] { return Import(path); });
    EXPECT_FALSE(m.result);
    EXPECT_LT(m.seconds, 1.0);
    EXPECT_LT(m.peakKb, 100 * 1024);
    EXPECT_NE(MvrImporter::LastFailure().find("'GeneralSceneDescription.xml' is larger than 128 MiB"),
              std::string::npos)
        << MvrImporter::LastFailure();
    EXPECT_EQ(Scene().layers.size(), layers);
}

TEST_F(OversizedMember, DataBeyondTheDeclaredSizeStopsAsDamageWhileInflating) {
    const std::size_t layers = OpenSceneWithOneLayer();
    const auto path = Work() / "liar.mvr";
    // 64 MiB of data under a header that declares 1 KiB.
    Write(path, ZipDeclaring("GeneralSceneDescription.xml", std::string(64u << 20, ' '), 1024));
    const Measured m = Measure([&] { return Import(path); });
    EXPECT_FALSE(m.result);
    EXPECT_LT(m.seconds, 1.0);
    EXPECT_LT(m.peakKb, 100 * 1024);
    EXPECT_EQ(Scene().layers.size(), layers);
}

TEST_F(OversizedMember, ProjectConfigDeclaringOneGibIsRefusedAndNothingIsLoaded) {
    const auto path = Work() / "bomb.cvlm";
    Write(path, ZipDeclaring("config.json", "{\"a\":\"b\"}" + std::string(1 << 20, ' '), kGiB));
    bool loaderRan = false;
    ProjectSession session;
    const Measured m = Measure([&] {
        return session.LoadProject(
            PathToUtf8String(path),
            [&](const std::string&) {
                loaderRan = true;
                return true;
            },
            [&](const std::string&) {
                loaderRan = true;
                return true;
            });
    });
    EXPECT_FALSE(m.result);
    EXPECT_FALSE(loaderRan);
    EXPECT_LT(m.seconds, 1.0);
    EXPECT_LT(m.peakKb, 100 * 1024);
}

}  // namespace
