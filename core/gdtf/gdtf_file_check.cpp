/*
 * Checks a file in stages: it opens as an archive with entries, holds description.xml, that entry
 * reads whole within the byte limit, the text parses, and the root is or directly contains a
 * FixtureType. The first stage that fails writes its sentence to reason and ends the check, so
 * later stages can rely on the earlier ones. Only when the read fails is the archive walked a
 * second time, to learn the compression method for the message.
 */
#include "core/gdtf/gdtf_file_check.h"

#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_description.h"

namespace {

constexpr const char* kDescriptionName = "description.xml";

// The compression method of the archive's description.xml, or -1.
int DescriptionMethod(const std::string& path) {
    // The loop does not stop at a match, so with several matching entries the last one's method
    // counts.
    zip_utils::ZipReader reader(PathFromUtf8(path));
    zip_utils::ZipEntryInfo entry;
    int method = -1;
    while (reader.Next(entry)) {
        if (!entry.isDirectory && GdtfArchiveEntryReader::NormalizeName(entry.name) == kDescriptionName)
            method = entry.method;
    }
    return method;
}

}  // namespace

std::string DescribeZipCompressionMethod(int method) {
    switch (method) {
    case 0:
        return "stored";
    case 8:
        return "deflate";
    case 9:
        return "deflate64";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    default:
        return "method " + std::to_string(method);
    }
}

bool CheckGdtfFile(const std::string& path, std::string& reason, std::uint64_t maxDescriptionBytes) {
    reason.clear();
    GdtfArchiveEntryReader reader(path);
    if (!reader.IsOpen() || reader.EntryCount() == 0) {
        reason = "the file is not a ZIP archive";
        return false;
    }
    if (!reader.HasFile(kDescriptionName)) {
        reason = "the archive holds no description.xml";
        return false;
    }
    std::string bytes;
    bool whole = false;
    if (!reader.ReadFile(kDescriptionName, bytes, maxDescriptionBytes, &whole) || !whole) {
        const int method = DescriptionMethod(path);
        // Methods 0 and 8, like -1 for no entry, get the general message, as the compression is
        // not blamed there. Method 12 gives "its compression bzip2 (ZIP method 12) is not
        // supported".
        if (method != 0 && method != 8 && method >= 0) {
            reason = "description.xml could not be decompressed: its compression " +
                     DescribeZipCompressionMethod(method) + " (ZIP method " + std::to_string(method) +
                     ") is not supported";
        } else {
            reason = "description.xml is damaged or too large";
        }
        return false;
    }
    tinyxml2::XMLDocument document;
    if (!ParseGdtfDescriptionText(bytes, document)) {
        reason = "description.xml is not valid XML";
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    // An XML document can lack a root element, so the pointer is tested before its name is read.
    const bool fixtureType = root && (std::string(root->Name()) == "FixtureType" ||
                                      (std::string(root->Name()) == "GDTF" && root->FirstChildElement("FixtureType")));
    if (!fixtureType) {
        reason = "description.xml describes no fixture type";
        return false;
    }
    return true;
}
