/*
 * Puts weight and power figures into a GDTF description, either in a document held in memory or by
 * rebuilding a whole archive. Both file paths, export and in-place update, run through
 * RewriteGdtfDescription, which extracts the source, passes the parsed document to an edit
 * callback, saves it and zips the folder again. The callbacks change values first, then the audit
 * element, then the revision. The in-memory and export writes use up to eight significant digits,
 * the in-place update three decimals, and only the in-place update touches the cache.
 */
#include "core/gdtf/gdtf_physical.h"

#include <charconv>
#include <mutex>
#include <vector>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_description.h"
#include "core/gdtf/gdtf_revision.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The number as the XML library writes floats ("%.8g"), but independent of
// the process locale.
std::string FloatText(float value) {
    char buffer[64];
    // Up to eight significant digits, trailing zeros dropped: 12.5 gives "12.5" and 100000000
    // gives "1e+08". Sign, digits, point and exponent stay far below 64 characters, so the error
    // code needs no test.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 8);
    return std::string(buffer, result.ptr);
}

// "%.3f" in the classic locale.
std::string FixedThreeText(float value) {
    char buffer[64];
    // Fixed notation spells out every integer digit. The largest float has 39, so with sign, point
    // and three decimals it takes 44 of the 64 characters. 12.3456 becomes "12.346".
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

void SetPhysicalValues(XMLElement* fixtureType, XMLDocument& doc, const std::optional<std::string>& weight,
                       const std::optional<std::string>& power) {
    // fixtureType must not be null here. Both container elements are created before the values are
    // looked at, so a caller with neither value has to turn back earlier, as
    // WriteGdtfPhysicalProperties does, or empty elements would be left in the description.
    XMLElement* physical = FindOrAppendGdtfChild(fixtureType, doc, "PhysicalDescriptions");
    XMLElement* properties = FindOrAppendGdtfChild(physical, doc, "Properties");
    if (weight) {
        FindOrAppendGdtfChild(properties, doc, "Weight")->SetAttribute("Value", weight->c_str());
    }
    if (power) {
        FindOrAppendGdtfChild(properties, doc, "PowerConsumption")->SetAttribute("Value", power->c_str());
    }
}

}  // namespace

bool WriteGdtfPhysicalProperties(XMLElement* fixtureType, XMLDocument& doc, std::optional<float> weight,
                                 std::optional<float> powerConsumption) {
    if (!fixtureType || (!weight && !powerConsumption)) {
        return false;
    }
    // An absent number stays an absent text, so its element is neither created nor changed.
    SetPhysicalValues(fixtureType, doc, weight ? std::optional<std::string>(FloatText(*weight)) : std::nullopt,
                      powerConsumption ? std::optional<std::string>(FloatText(*powerConsumption)) : std::nullopt);
    return true;
}

bool WriteGdtfPhysicalPropertiesWithAudit(XMLElement* fixtureType, XMLDocument& doc, std::optional<float> weight,
                                          std::optional<float> powerConsumption, const std::string& revisionText,
                                          const std::string& modifiedBy) {
    // Tested first, so that a call which writes no value leaves no audit mark or revision either.
    if (!WriteGdtfPhysicalProperties(fixtureType, doc, weight, powerConsumption)) {
        return false;
    }
    WriteGdtfMutationAudit(fixtureType, doc);
    AppendGdtfRevision(fixtureType, doc, revisionText, modifiedBy, 0, "");
    return true;
}

GdtfRewriteStatus RewriteGdtfDescription(const std::string& sourcePath, const std::string& targetPath,
                                         const GdtfDescriptionEdit& edit, bool keepNames) {
    if (sourcePath.empty() || targetPath.empty()) {
        return GdtfRewriteStatus::ReadFailed;
    }
    // A strict extraction: a damaged archive must not be rebuilt from the
    // entries that happened to be readable.
    std::vector<std::string> originalNames;
    GdtfExtractOptions options;
    options.strict = true;
    options.fileEntryNames = &originalNames;
    // Lives until the function returns, because the description is edited inside its folder and
    // RezipGdtfArchive still reads from there.
    GdtfExtractionScope scope(sourcePath, options);
    if (!scope.extracted) {
        return GdtfRewriteStatus::ReadFailed;
    }
    const std::string descriptionPath = scope.extractionFolder + "/description.xml";
    // Whitespace inside texts is kept as parsed, so that texts the edit does not touch are not
    // collapsed when the document is saved.
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!LoadGdtfDescription(descriptionPath, doc)) {
        return GdtfRewriteStatus::ParseFailed;
    }
    // Without a callback the FixtureType element is not created either; the document is saved as
    // it was parsed.
    if (edit) {
        edit(doc, EnsureGdtfFixtureTypeElement(doc));
    }
    // This overwrites the extracted copy, not the archive, so a failure here has not touched
    // target.
    if (doc.SaveFile(descriptionPath.c_str(), false) != tinyxml2::XML_SUCCESS) {
        return GdtfRewriteStatus::WriteFailed;
    }
    // sourcePath and targetPath may be the same file: the new archive is built from the extracted
    // folder, not from the source.
    if (!RezipGdtfArchive(scope.extractionFolder, targetPath, keepNames ? &originalNames : nullptr)) {
        return GdtfRewriteStatus::WriteFailed;
    }
    return GdtfRewriteStatus::Ok;
}

GdtfRewriteStatus ExportGdtfWithPhysicalProperties(const std::string& sourcePath, const std::string& targetPath,
                                                   std::optional<float> weight, std::optional<float> powerConsumption) {
    try {
        return RewriteGdtfDescription(
            sourcePath, targetPath,
            [&](XMLDocument& doc, XMLElement* fixtureType) {
                // The result can be ignored: with neither value given the call changes nothing,
                // and the copy gets no audit mark or revision.
                WriteGdtfPhysicalPropertiesWithAudit(fixtureType, doc, weight, powerConsumption,
                                                     kExportedFixtureRevisionText, MakeModifiedByLabel());
            },
            false);
    } catch (const std::exception&) {
        // No scratch folder could be made: nothing was read or written.
        return GdtfRewriteStatus::ReadFailed;
    }
}

namespace {

bool UpdatePhysicalPropertiesInFile(const std::string& gdtfPath, float weight, float powerConsumption,
                                    const std::string& modifiedBy) {
    if (gdtfPath.empty()) {
        return false;
    }
    // The key of the content being replaced, to drop its cache entry after.
    std::string oldKey;
    std::string keyError;
    // Has to run before the rewrite, since afterwards the file holds other content. A failure here
    // does not stop the update; it only means that no cache entry is dropped.
    const bool haveOldKey = ComputeGdtfCacheKey(gdtfPath, oldKey, keyError);

    const GdtfRewriteStatus status = RewriteGdtfDescription(
        gdtfPath, gdtfPath,
        [&](XMLDocument& doc, XMLElement* fixtureType) {
            // Both values are present, so the check for missing ones is not needed, and
            // fixtureType is not null because EnsureGdtfFixtureTypeElement finds or creates it.
            SetPhysicalValues(fixtureType, doc, FixedThreeText(weight), FixedThreeText(powerConsumption));
            WriteGdtfMutationAudit(fixtureType, doc);
            AppendGdtfRevision(fixtureType, doc,
                               "Updated fixture physical properties (Weight/PowerConsumption) from Corvalume",
                               modifiedBy, 0, "");
        },
        true);
    if (status != GdtfRewriteStatus::Ok) {
        return false;
    }
    // Reached only once the new archive is in place. After a failed rewrite the entry stays, as it
    // still matches the unchanged file.
    if (haveOldKey) {
        GdtfCache& cache = GdtfCache::Instance();
        std::lock_guard<std::recursive_mutex> lock(cache.mutex);
        cache.Drop(oldKey);
    }
    return true;
}

}  // namespace

bool UpdateGdtfPhysicalProperties(const std::string& gdtfPath, float weight, float powerConsumption,
                                  const std::string& modifiedBy) {
    try {
        return UpdatePhysicalPropertiesInFile(gdtfPath, weight, powerConsumption, modifiedBy);
    } catch (const std::exception&) {
        // No scratch folder, or a file-system error while testing the archive:
        // nothing was written.
        return false;
    }
}
