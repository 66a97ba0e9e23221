/*
 * Reads a fixture type's texts and thumbnail images out of a GDTF archive. For the texts,
 * description.xml is parsed whole and each field is filled from the first source that has a value:
 * the FixtureType, then the GDTF root or the Revision elements, so the order of the assignments
 * decides which source wins. For the images, only the Thumbnail attribute is needed; it is turned
 * into a list of entry names, and those present in the archive are read and checked by their image
 * headers.
 */
#include "core/gdtf/gdtf_metadata.h"

#include <cctype>

#include <tinyxml2.h>
#include <wx/datetime.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_description.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ParseDescription(const std::string& bytes, tinyxml2::XMLDocument& doc) {
    if (bytes.empty())
        return false;
    return doc.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS;
}

const tinyxml2::XMLElement* FindFixtureType(const tinyxml2::XMLDocument& doc) {
    // With a GDTF root only its direct child counts; a bare FixtureType is looked for at the top
    // level only when there is no such root.
    if (const tinyxml2::XMLElement* root = doc.FirstChildElement("GDTF")) {
        return root->FirstChildElement("FixtureType");
    }
    return doc.FirstChildElement("FixtureType");
}

bool ThumbnailOf(const tinyxml2::XMLDocument& doc, std::string& thumbnail) {
    const tinyxml2::XMLElement* fixtureType = FindFixtureType(doc);
    if (!fixtureType)
        return false;
    const char* value = fixtureType->Attribute("Thumbnail");
    // A missing attribute still counts as success with an empty text, so the caller does not go on
    // to parse the whole description for it.
    thumbnail = value ? value : "";
    return true;
}

// The text up to the end of the FixtureType's start tag, parsed with the tag
// closed there (and the GDTF root after it).
bool ReadThumbnailFromHead(const std::string& bytes, std::string& thumbnail) {
    const size_t at = bytes.find("<FixtureType");
    // Skips the 12 characters of the search text. The character after them must end the tag name,
    // so a longer element name with the same beginning is refused.
    const size_t after = at == std::string::npos ? at : at + 12;
    if (after == std::string::npos || after >= bytes.size())
        return false;
    const char next = bytes[after];
    if (!std::isspace(static_cast<unsigned char>(next)) && next != '/' && next != '>')
        return false;
    // Holds the quote character that opened the current attribute value, or 0 outside one. A ">"
    // is legal inside a quoted value and must not be taken for the end of the tag.
    char quote = 0;
    size_t end = after;
    for (; end < bytes.size(); ++end) {
        const char c = bytes[end];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (end >= bytes.size())
        return false;
    // The ">" is left out, and so is the slash of a self-closing tag, because the closing added
    // next brings its own; keeping both would make the XML invalid.
    std::string head = bytes.substr(0, end);
    if (!head.empty() && head.back() == '/')
        head.pop_back();
    head += "/>";
    // The search runs backwards from the FixtureType, so only a GDTF tag opened before it gets an
    // end tag here.
    if (bytes.rfind("<GDTF", at) != std::string::npos)
        head += "</GDTF>";
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    return ParseDescription(head, doc) && ThumbnailOf(doc, thumbnail);
}

// The FixtureType's Thumbnail attribute. Descriptions run to megabytes and
// the attribute sits in the type's start tag, so the head of the text is
// tried first; when it does not parse (the type lies elsewhere, a comment
// names it first) the whole text is parsed. False when the description does
// not parse or has no FixtureType.
bool ReadThumbnailAttribute(const std::string& bytes, std::string& thumbnail) {
    thumbnail.clear();
    if (ReadThumbnailFromHead(bytes, thumbnail))
        return true;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    return ParseDescription(bytes, doc) && ThumbnailOf(doc, thumbnail);
}

}  // namespace

std::string FirstNonEmptyAttribute(const tinyxml2::XMLElement* element, std::initializer_list<const char*> names) {
    if (!element)
        return {};
    for (const char* name : names) {
        // An attribute that is present but empty is passed over, so a later name can still supply
        // the value.
        if (const char* value = element->Attribute(name); value && *value)
            return value;
    }
    return {};
}

std::string NormalizeGdtfDateText(const std::string& text) {
    if (text.empty())
        return text;
    const wxString wide = wxString::FromUTF8(text.data(), text.size());
    wxDateTime parsed;
    wxString::const_iterator end;
    // Takes the form without a zone, such as "2023-02-01T10:20:30". With a trailing "Z" this fails
    // and the format below is tried, where "Z" is a plain letter: the hour is kept as written, not
    // shifted to local time.
    bool ok = parsed.ParseISOCombined(wide, 'T');
    if (!ok) {
        // The parser may stop before the end of the text, so reaching the end is required too;
        // otherwise trailing text would be dropped silently.
        ok = parsed.ParseFormat(wide, "%Y-%m-%dT%H:%M:%SZ", &end) && end == wide.end();
    }
    if (!ok || !parsed.IsValid())
        return text;
    return std::string(parsed.Format("%Y-%m-%d %H:%M:%S").ToUTF8());
}

bool ReadGdtfMetadata(const std::string& path, GdtfMetadata& metadata) {
    // Resets everything before the first return, so a failed read leaves no values from an earlier
    // file.
    metadata = GdtfMetadata{};
    metadata.userId = "0";
    if (path.empty())
        return false;
    std::string bytes;
    const GdtfEntryRead read = ReadGdtfArchiveEntry(
        path, [](const std::string& name) { return Lower(name) == "description.xml"; }, kGdtfMetadataEntryCap, bytes);
    if (read != GdtfEntryRead::Read)
        return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseDescription(bytes, doc))
        return false;
    // Frees the raw text, which can be megabytes, now that the document holds its own copy;
    // clear() alone could keep the memory.
    std::string().swap(bytes);
    CapGdtfDescriptionTexts(doc, path);
    const tinyxml2::XMLElement* fixtureType = FindFixtureType(doc);
    if (!fixtureType)
        return false;

    metadata.manufacturer = FirstNonEmptyAttribute(fixtureType, {"Manufacturer"});
    metadata.description = FirstNonEmptyAttribute(fixtureType, {"Description"});
    metadata.creationDate = FirstNonEmptyAttribute(fixtureType, {"CreateDate", "CreationDate", "DateCreated"});
    metadata.revision = FirstNonEmptyAttribute(fixtureType, {"Revision", "DataVersion", "Version"});
    if (const tinyxml2::XMLElement* root = doc.FirstChildElement("GDTF")) {
        if (metadata.version.empty())
            metadata.version = FirstNonEmptyAttribute(root, {"DataVersion", "Version", "CreatedWith"});
        if (metadata.creationDate.empty())
            metadata.creationDate = FirstNonEmptyAttribute(root, {"CreateDate", "CreationDate", "DateCreated"});
    }
    const tinyxml2::XMLElement* revisions = fixtureType->FirstChildElement("Revisions");
    const tinyxml2::XMLElement* first = revisions ? revisions->FirstChildElement("Revision") : nullptr;
    if (first) {
        // The last Revision in document order is taken as the latest; dates are not compared. With
        // a single Revision, first and last are the same element.
        const tinyxml2::XMLElement* last = revisions->LastChildElement("Revision");
        if (metadata.revision.empty())
            metadata.revision = FirstNonEmptyAttribute(last, {"Text", "Comment", "Version"});
        metadata.lastModified = FirstNonEmptyAttribute(last, {"Date", "TimeStamp"});
        metadata.modifiedBy = FirstNonEmptyAttribute(last, {"ModifiedBy"});
        const std::string userId = FirstNonEmptyAttribute(last, {"UserID"});
        metadata.userId = userId.empty() ? "0" : userId;
        // The first Revision's date stands in for the creation date only when neither the
        // FixtureType nor the root gave one.
        if (metadata.creationDate.empty())
            metadata.creationDate = FirstNonEmptyAttribute(first, {"Date", "TimeStamp"});
    }
    // Must follow the Revision block, which may have just filled the revision. Without a root
    // version, a last Revision with the Text "Initial" can thus end up as both revision and
    // version.
    if (metadata.version.empty())
        metadata.version = metadata.revision;
    metadata.creationDate = NormalizeGdtfDateText(metadata.creationDate);
    metadata.lastModified = NormalizeGdtfDateText(metadata.lastModified);
    return true;
}

// For "spot" the order is spot, spot.png, spot.jpg, spot.jpeg, the same three under thumbnails/,
// then the three fixed names: ten in all. An empty attribute leaves only the fixed three. Names
// are not made unique: "thumbnail" puts thumbnail.png in second and eighth place.
std::vector<std::string> GdtfThumbnailCandidateNames(const std::string& thumbnail) {
    std::vector<std::string> names;
    if (!thumbnail.empty()) {
        names.push_back(thumbnail);
        for (const char* extension : {".png", ".jpg", ".jpeg"})
            names.push_back(thumbnail + extension);
        for (const char* extension : {".png", ".jpg", ".jpeg"})
            names.push_back("thumbnails/" + thumbnail + extension);
    }
    for (const char* name : {"thumbnail.png", "thumbnail.jpg", "thumbnail.jpeg"})
        names.push_back(name);
    return names;
}

std::vector<GdtfImageEntry> ReadGdtfThumbnailCandidates(const std::string& path) {
    std::vector<GdtfImageEntry> found;
    if (path.empty())
        return found;
    GdtfArchiveEntryReader reader(path);
    if (!reader.IsOpen())
        return found;
    std::string bytes;
    bool whole = false;
    if (!reader.ReadFile("description.xml", bytes, kGdtfMetadataEntryCap, &whole) || !whole)
        return found;
    std::string thumbnail;
    if (!ReadThumbnailAttribute(bytes, thumbnail))
        return found;
    for (const std::string& name : GdtfThumbnailCandidateNames(thumbnail)) {
        if (!reader.HasFile(name))
            continue;
        GdtfImageEntry entry{name, {}};
        // A candidate that cannot be read whole is skipped without ending the search, so later
        // names still get their turn.
        if (!reader.ReadFile(name, entry.bytes, kGdtfMetadataEntryCap, &whole) || !whole)
            continue;
        int width = 0;
        int height = 0;
        // Looks at the header only, so an oversized image is turned away before anyone decodes it.
        // A side of 8192 passes, 8193 does not.
        if (!ReadImageHeaderSize(entry.bytes, width, height) || width < 1 || height < 1 ||
            width > kGdtfThumbnailMaxSide || height > kGdtfThumbnailMaxSide) {
            continue;
        }
        found.push_back(std::move(entry));
    }
    return found;
}
