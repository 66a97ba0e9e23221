#pragma once
// Small GDTF archives for the tests: a ZIP writer that gives full control over
// entry names, flags and damage, and inline description texts.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

namespace gdtftest {

// Corpus files (paths below the corpus root).
inline constexpr const char* kViperCorpus =
    "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Martin Professional@MAC Viper AirFX.gdtf";
inline constexpr const char* kVivaCorpus = "michaelhugi__gdtf_parser/test/Robe_Lighting@Robin_Viva_CMY@13042021.gdtf";
inline constexpr const char* kEclPanelCorpus = "heliostate__OpenGDTFLibrary/repacked/Prolights@EclPanelTWC.gdtf";
inline constexpr const char* kBoraCorpus = "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf";
inline constexpr const char* kVirtualChannelCorpus = "mvrdevelopment__libMVRgdtf/unittest/files/virtual_channel.gdtf";
inline constexpr const char* kTriParCorpus = "michaelhugi__gdtf_parser/test/ADJ@Mega_TriPar_Profile_Plus@28122021.gdtf";
inline constexpr const char* kAllWorkingCorpus = "mvrdevelopment__libMVRgdtf/unittest/files/allWorking.gdtf";
inline constexpr const char* kXmlBrokenCorpus = "mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf";
inline constexpr const char* kAsteraPixelBarCorpus =
    "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Astera LED Technology@AX2-100 PixelBar.gdtf";
inline constexpr const char* kAltmanCorpus = "heliostate__OpenGDTFLibrary/unpackedGDTFs/Altman/Altman@GC-12.gdtf";
inline constexpr const char* kEmptyZipCorpus = "Firionus__opengdtf/tests/example_files/examples/channel_layout_test/"
                                               "Test@Channel_Layout_Test@v1_first_try.empty.gdtf";

// Number of child elements of that name (0 for a null parent).
int CountChildren(const tinyxml2::XMLElement* parent, const char* name);

struct ZipEntrySpec {
    std::string name;  // written byte for byte, whatever it holds
    std::string data;
    bool deflate = false;   // deflate instead of store
    bool utf8Flag = false;  // general-purpose bit 11 (name is UTF-8)
};

// Bytes of a complete ZIP archive holding the entries in the given order.
std::string BuildZip(const std::vector<ZipEntrySpec>& entries);

// Writes BuildZip(entries) to the path; false on failure.
bool WriteZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

// Offset of the first data byte of the named entry in a ZIP file's bytes
// (found by its local header), or std::string::npos.
size_t FindEntryDataOffset(const std::string& zipBytes, const std::string& entryName);

// Name of the first entry whose name starts with prefix, in local-header
// order; empty when there is none.
std::string FindEntryNameWithPrefix(const std::string& zipBytes, const std::string& prefix);

// A small GDTF whose description.xml is stored with the ZIP compression
// method given: 12 holds real bzip2 data (made with the bzip2 tool; empty
// when the tool fails), other methods the plain bytes under that number.
std::string BuildGdtfWithDescriptionMethod(int method);

// Copies a file to target as a writable file (corpus files are read-only).
bool CopyWritable(const std::filesystem::path& source, const std::filesystem::path& target);

// A description.xml with a GDTF root around the given FixtureType content.
std::string GdtfDescription(const std::string& fixtureTypeAttributes, const std::string& fixtureTypeContent);

// A DMXMode element of that name with `channels` dimmer channels.
std::string DmxModeXml(const std::string& name, int channels);

// Writes a GDTF file of the type with the modes (name and channel count),
// named in its description; false on failure.
bool WriteModesGdtf(const std::filesystem::path& path, const std::string& typeName,
                    const std::vector<std::pair<std::string, int>>& modes);

// Names of the entries below the temporary folder whose names start with
// "GDTF_" (the scratch folders of the cache).
std::vector<std::string> ListGdtfScratchFolders();

// Entry names of a ZIP file in central-directory order, read with an
// independent reader (the unzip tool); empty when unzip fails.
std::vector<std::string> ListZipNamesWithUnzip(const std::filesystem::path& path);

// One entry as "unzip -v" lists it.
struct UnzipListedEntry {
    std::string method;  // e.g. "Defl:N" or "Stored"
    std::string name;
};

// The entries of a ZIP file in central-directory order with their
// compression methods, read with the unzip tool; empty when unzip fails.
std::vector<UnzipListedEntry> ListZipEntriesWithUnzip(const std::filesystem::path& path);

// True when "unzip -t" accepts the archive.
bool UnzipTestPasses(const std::filesystem::path& path);

// A GDTF (deflated) whose fixture type has one sphere model and a base
// geometry holding `geometries` child geometries of that model.
std::string BuildManyGeometriesGdtf(std::size_t geometries);

// An MVR (deflated) of `fixtures` fixtures of one type, on a 20-wide grid
// 0.5 m apart, that carries the GDTF bytes as "geo.gdtf".
std::string BuildManyFixturesMvr(std::size_t fixtures, const std::string& gdtf);

// Contents of one entry read with the unzip tool.
std::string ReadEntryWithUnzip(const std::filesystem::path& path, const std::string& entry);

}  // namespace gdtftest
