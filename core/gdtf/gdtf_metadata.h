#pragma once
// What a GDTF file says about its fixture type for the fixture edit dialog:
// maker, description, dates, the latest revision and the file version, and
// the thumbnail candidates of the archive. Only description.xml and the
// image entries asked for are read, each capped.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/base/image_header.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

struct GdtfMetadata {
    std::string manufacturer;
    std::string description;
    std::string creationDate;
    std::string userId;
    std::string modifiedBy;
    std::string revision;
    std::string lastModified;
    std::string version;
};

// The cap of every entry read here; a larger entry counts as absent.
inline constexpr std::uint64_t kGdtfMetadataEntryCap = 64ull * 1024 * 1024;
// Images wider or higher than this are not decoded.
inline constexpr int kGdtfThumbnailMaxSide = 8192;

// Fills the metadata from the archive's description.xml (its name compared
// without case). False, with every text empty but userId "0", when there is
// no path, no archive, no description, no XML or no FixtureType.
bool ReadGdtfMetadata(const std::string& path, GdtfMetadata& metadata);

// The value of the first of the attributes that exists and is not empty.
std::string FirstNonEmptyAttribute(const tinyxml2::XMLElement* element, std::initializer_list<const char*> names);

// An ISO date and time ("2023-02-01T10:20:30", also with "Z") as
// "2023-02-01 10:20:30"; any other text unchanged.
std::string NormalizeGdtfDateText(const std::string& text);

// The entry names tried for a thumbnail, in order, for the FixtureType's
// Thumbnail attribute (may be empty).
std::vector<std::string> GdtfThumbnailCandidateNames(const std::string& thumbnail);

// The thumbnail candidates present in the archive, in the order they are
// tried, with their bytes: each read whole within the cap, with a header
// that gives a size of at most kGdtfThumbnailMaxSide a side. Empty when the
// archive has no entry named exactly "description.xml" with a FixtureType.
struct GdtfImageEntry {
    std::string name;
    std::string bytes;
};
std::vector<GdtfImageEntry> ReadGdtfThumbnailCandidates(const std::string& path);
