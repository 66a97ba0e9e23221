/*
 * Builds ZIP, GDTF and MVR test data in memory and inspects archives in two independent ways: by
 * scanning raw bytes for local headers, and by running the system's unzip. BuildZip() writes the
 * archive format by hand, and the XML builders feed their text through it;
 * BuildGdtfWithDescriptionMethod() uses the raw writer instead, to choose the method number
 * freely. The unzip helpers share RunCommand(), and paths and entry names pass through
 * ShellQuote() before they reach the shell. Failures come back as false or as an empty result.
 */
#include "gdtf_test_archives.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include <tinyxml2.h>
#include <zlib.h>

#include "raw_zip_writer.h"

namespace gdtftest {
namespace {

using testsupport::Put16;
using testsupport::Put32;
using testsupport::RawDeflate;

// Runs a shell command and returns its standard output; ok reports exit 0.
std::string RunCommand(const std::string& command, bool& ok) {
    ok = false;
    // The deleter closes the pipe if an append below throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return {};
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) {
        out.append(buffer, n);
    }
    // release() takes the pipe from the deleter, so that it is closed once, here, where the exit
    // status can be read.
    ok = pclose(pipe.release()) == 0;
    return out;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added, and the quoting reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

// Counts direct children only. A null parent gives 0, so the result of a failed lookup can be
// passed in.
int CountChildren(const tinyxml2::XMLElement* parent, const char* name) {
    int count = 0;
    for (const tinyxml2::XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr; child;
         child = child->NextSiblingElement(name)) {
        ++count;
    }
    return count;
}

// Fills two strings in one pass: `out` gets the local header and data of an entry, `central` its
// directory record. The directory can only be appended once the entries are written, as it follows
// them in the file.
std::string BuildZip(const std::vector<ZipEntrySpec>& entries) {
    std::string out;
    std::string central;
    for (const auto& entry : entries) {
        // The checksum covers the uncompressed data, also for a deflated entry.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        const std::string payload = entry.deflate ? RawDeflate(entry.data) : entry.data;
        // 0x800 is bit 11, which marks the name as UTF-8. Method 8 is deflate and 0 is stored.
        const uint32_t flags = entry.utf8Flag ? 0x800 : 0;
        const uint32_t method = entry.deflate ? 8 : 0;
        // Must be taken before the header is appended, as the directory record points at the first
        // byte of the local header.
        const uint32_t offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, 0);       // time
        // The date packs years since 1980, month and day: 41 << 9 is 0x5200, 1 << 5 is 0x20, plus
        // day 1. A fixed stamp keeps the archive the same from run to run.
        Put16(out, 0x5221);  // date 2021-01-01
        Put32(out, crc);
        // Packed size first, then the original size. For a stored entry they are equal.
        Put32(out, static_cast<uint32_t>(payload.size()));
        Put32(out, static_cast<uint32_t>(entry.data.size()));
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, 0);
        out += entry.name;
        out += payload;

        Put32(central, 0x02014b50);
        Put16(central, 0x0314);  // made by: Unix, 2.0
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x5221);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(payload.size()));
        Put32(central, static_cast<uint32_t>(entry.data.size()));
        Put16(central, static_cast<uint32_t>(entry.name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        const bool isDir = !entry.name.empty() && entry.name.back() == '/';
        // The upper 16 bits hold the Unix mode, which applies because the record says "made by
        // Unix": a directory with 755 or a regular file with 644. 0x10 is the DOS directory bit.
        Put32(central, isDir ? (040755u << 16) | 0x10 : (0100644u << 16));
        Put32(central, offset);
        central += entry.name;
    }
    // Read before the directory is appended, so it is the position where the directory will start.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same here.
    // The fields have 16 bits, which bounds the number of entries.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// If the path cannot be opened, the write does nothing and the result is false. An existing file
// is replaced.
bool WriteZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    const std::string bytes = BuildZip(entries);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

namespace {

uint32_t Get16(const std::string& bytes, size_t at) {
    // Little-endian: bytes 50 4B give 0x4B50. The casts matter because a plain char of 0x80 or
    // more may be negative and would fill the upper bits when widened.
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Calls visit(name, dataOffset) for every local header; stops when it returns true.
template <typename Visit>
void ForEachLocalHeader(const std::string& bytes, Visit visit) {
    const std::string signature("PK\x03\x04", 4);
    size_t at = 0;
    // A local header has 30 fixed bytes before the name, and the check keeps the two length reads
    // inside the data. Headers are found by signature and not through the directory, so those of
    // an archive stored inside this one are visited too.
    while ((at = bytes.find(signature, at)) != std::string::npos && at + 30 <= bytes.size()) {
        const uint32_t nameLength = Get16(bytes, at + 26);
        const uint32_t extraLength = Get16(bytes, at + 28);
        if (at + 30 + nameLength > bytes.size()) {
            return;
        }
        // Data follows the name and the extra field. A header at 0 with the name "description.xml"
        // (15 bytes) and no extra field has its data at 45.
        if (visit(bytes.substr(at + 30, nameLength), at + 30 + nameLength + extraLength)) {
            return;
        }
        at += 4;
    }
}

}  // namespace

// Returns npos if no header has exactly this name. With duplicates the first in the file wins.
size_t FindEntryDataOffset(const std::string& zipBytes, const std::string& entryName) {
    size_t found = std::string::npos;
    ForEachLocalHeader(zipBytes, [&](const std::string& name, size_t offset) {
        if (name == entryName) {
            found = offset;
            return true;
        }
        return false;
    });
    return found;
}

std::string FindEntryNameWithPrefix(const std::string& zipBytes, const std::string& prefix) {
    std::string found;
    ForEachLocalHeader(zipBytes, [&](const std::string& name, size_t) {
        // rfind with position 0 can only match at the start, which makes it a prefix test.
        if (name.rfind(prefix, 0) == 0) {
            found = name;
            return true;
        }
        return false;
    });
    return found;
}

// Copies through streams and not with a file copy, which would carry over the permissions: the new
// file gets the default ones even if the source is read-only. An empty source returns false, since
// inserting no characters sets the stream's fail bit.
bool CopyWritable(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!in || !out) {
        return false;
    }
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// Both arguments go in as they are, so they must already be valid, escaped XML.
std::string GdtfDescription(const std::string& fixtureTypeAttributes, const std::string& fixtureTypeContent) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
           "<GDTF DataVersion=\"1.2\">\n"
           "  <FixtureType " +
           fixtureTypeAttributes + ">\n" + fixtureTypeContent + "\n  </FixtureType>\n</GDTF>\n";
}

std::string DmxModeXml(const std::string& name, int channels) {
    std::string text = "<DMXMode Name=\"" + name + "\"><DMXChannels>";
    // Offsets count from 1: three channels get "1", "2" and "3". With 0 the mode has an empty
    // channel list.
    for (int i = 1; i <= channels; ++i)
        text += "<DMXChannel Offset=\"" + std::to_string(i) + "\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>";
    return text + "</DMXChannels></DMXMode>";
}

bool WriteModesGdtf(const std::filesystem::path& path, const std::string& typeName,
                    const std::vector<std::pair<std::string, int>>& modes) {
    std::string content = "<DMXModes>";
    for (const auto& [name, channels] : modes)
        content += DmxModeXml(name, channels);
    content += "</DMXModes>";
    return WriteZip(path, {{"description.xml", GdtfDescription("Name=\"" + typeName + "\"", content)}});
}

// Uses the error_code forms throughout, so a temp folder that cannot be read gives an empty or
// shortened list and no exception. Callers can compare the lists from before and after an
// operation.
std::vector<std::string> ListGdtfScratchFolders() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(std::filesystem::temp_directory_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("GDTF_", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> ListZipNamesWithUnzip(const std::filesystem::path& path) {
    bool ok = false;
    // -Z1 prints one bare name a line. A failing or absent unzip gives an empty list, just like an
    // archive without names.
    const std::string listing = RunCommand("unzip -Z1 " + ShellQuote(path.string()) + " 2>/dev/null", ok);
    std::vector<std::string> names;
    if (!ok) {
        return names;
    }
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    return names;
}

std::vector<UnzipListedEntry> ListZipEntriesWithUnzip(const std::filesystem::path& path) {
    bool ok = false;
    const std::string listing = RunCommand("unzip -v " + ShellQuote(path.string()) + " 2>/dev/null", ok);
    std::vector<UnzipListedEntry> entries;
    if (!ok) {
        return entries;
    }
    // The entry lines lie between the two rules of dashes.
    std::istringstream lines(listing);
    std::string line;
    int rules = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("--------", 0) == 0) {
            ++rules;
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) {
            parts.push_back(part);
        }
        // Rule count 1 leaves out the column titles before the first rule and the totals after the
        // second. A line has length, method, size, ratio, date, time, CRC and name, eight fields:
        // part 1 is the method and the last is the name. A name with spaces yields only its last
        // word.
        if (rules == 1 && parts.size() >= 8) {
            entries.push_back({parts[1], parts.back()});
        }
    }
    return entries;
}

bool UnzipTestPasses(const std::filesystem::path& path) {
    bool ok = false;
    // -t unpacks in memory and compares the checksums. Only exit status 0 passes, so an archive
    // that merely draws a warning fails too.
    RunCommand("unzip -tqq " + ShellQuote(path.string()) + " >/dev/null 2>&1", ok);
    return ok;
}

std::string ReadEntryWithUnzip(const std::filesystem::path& path, const std::string& entry) {
    bool ok = false;
    std::string out =
        RunCommand("unzip -p " + ShellQuote(path.string()) + " " + ShellQuote(entry) + " 2>/dev/null", ok);
    // Output of a failed run is dropped, so a partial entry is never returned. An empty result can
    // mean a failure or an entry of no bytes.
    return ok ? out : std::string();
}

}  // namespace gdtftest

namespace gdtftest {

std::string BuildGdtfWithDescriptionMethod(int method) {
    const std::string description = GdtfDescription("Name=\"Packed\" Manufacturer=\"Test\"", "");
    testsupport::RawZipEntry entry;
    entry.name = "description.xml";
    entry.data = description;
    entry.method = method;
    // For methods other than 12 the payload stays the plain text, whatever number the header
    // carries.
    entry.storedData = description;
    if (method == 12) {
        // Real bzip2 data, so that the archive opens once the reader knows
        // the method.
        bool ok = false;
        // The '%s' format passes the text through without interpreting % or backslashes and adds
        // no newline, so the packed bytes expand to exactly `description`. Without bzip2 on the
        // machine the function returns an empty string, which callers must check.
        entry.storedData = RunCommand("printf '%s' " + ShellQuote(description) + " | bzip2 -c 2>/dev/null", ok);
        if (!ok || entry.storedData.empty()) {
            return {};
        }
    }
    return testsupport::BuildRawZip({entry});
}

std::string BuildManyGeometriesGdtf(std::size_t geometries) {
    const std::string identity = "{1,0,0,0}{0,1,0,0}{0,0,1,0}{0,0,0,1}";
    const std::string child = "<Geometry Name=\"g\" Model=\"m\" Position=\"" + identity + "\"/>";
    std::string description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"T\" "
        "ShortName=\"T\" LongName=\"T\" Manufacturer=\"M\" Description=\"\" "
        "FixtureTypeID=\"00000000-0000-0000-0000-000000000001\" RefFT=\"\" Thumbnail=\"\">"
        "<AttributeDefinitions/><Wheels/><PhysicalDescriptions/>"
        "<Models><Model Name=\"m\" Length=\"0.1\" Width=\"0.1\" Height=\"0.1\" PrimitiveType=\"Sphere\"/></Models>"
        "<Geometries><Geometry Name=\"Base\" Model=\"m\" Position=\"" +
        identity + "\">";
    // Reserves once, so a large count does not regrow the string again and again. The closing tags
    // take 57 bytes, which the extra 64 covers.
    description.reserve(description.size() + child.size() * geometries + 64);
    for (std::size_t i = 0; i < geometries; ++i) {
        // The children are identical, even in name, and lie side by side under "Base", so the
        // count grows the width of the tree and not its depth.
        description += child;
    }
    description += "</Geometry></Geometries><DMXModes/></FixtureType></GDTF>\n";
    // Deflated, as the repeated element packs down to very little.
    return BuildZip({{"description.xml", description, true}});
}

std::string BuildManyFixturesMvr(std::size_t fixtures, const std::string& gdtf) {
    std::string children;
    for (std::size_t i = 0; i < fixtures; ++i) {
        char uuid[48];
        // The last UUID group is i + 1 in hex, padded to 12 digits: i = 15 gives 000000000010. The
        // text has 36 characters and fits the buffer with its terminator.
        std::snprintf(uuid, sizeof uuid, "6f1c2a00-0000-4000-8000-%012zx", i + 1);
        // Places the fixtures in rows of 20, 500 apart: i = 21 lands at x = 500, y = 500.
        // FixtureID counts from 1 while the name counts from F0.
        children += std::string("<Fixture uuid=\"") + uuid + "\" name=\"F" + std::to_string(i) +
                    "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{" + std::to_string((i % 20) * 500) + "," +
                    std::to_string((i / 20) * 500) +
                    ",0}</Matrix><GDTFSpec>geo.gdtf</GDTFSpec><GDTFMode>Default</GDTFMode><FixtureID>" +
                    std::to_string(i + 1) + "</FixtureID></Fixture>";
    }
    const std::string scene =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\">"
        "<Scene><Layers><Layer name=\"L\" uuid=\"45986730-d7cf-4666-99c8-af2e317536a1\"><ChildList>" +
        children + "</ChildList></Layer></Layers></Scene></GeneralSceneDescription>\n";
    // `gdtf` is the content of a GDTF file, not a path. Its entry name must match the GDTFSpec
    // written above, through which the fixtures share this one file.
    return BuildZip({{"GeneralSceneDescription.xml", scene, true}, {"geo.gdtf", gdtf, true}});
}

}  // namespace gdtftest
