/*
 * Turns a fixture archive's description.xml into a parsed tinyxml2 document and reads a few values
 * out of it. Text from disk or from memory is parsed as it stands first, and a failed parse gets
 * one more try with escaped line breaks restored. Loading from an extraction folder adds the
 * checks for damage and absence before the parse and shortens overlong texts after it, so its
 * callers get either a capped document or a failure message. The remaining functions derive colour
 * and power figures from elements of such a document and keep no state.
 */
#include "core/gdtf/gdtf_description.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

#include <tinyxml2.h>

#include "core/base/file_utils.h"
#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/xml_text_caps.h"
#include "core/scene/key_color.h"

namespace {

// Decides whether a repair could change anything; without a match the caller skips the second
// parse and leaves the document with its first error.
bool HasLineBreakEscape(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && (text[i + 1] == 'n' || text[i + 1] == 'r' || text[i + 1] == 't')) {
            return true;
        }
    }
    return false;
}

// Replaces the two characters backslash and n, r or t with the single control character, so the
// four characters a\nb become three. Any other backslash is copied unchanged, as is one at the
// very end.
std::string UnescapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'r' || next == 't') {
                out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\t');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// A description with line breaks stored as escapes, parsed once repaired.
bool RepairAndParse(const std::string& bytes, tinyxml2::XMLDocument& doc) {
    // Runs only after a plain parse has failed, so a well-formed file that contains \n in a name
    // or path keeps that text.
    if (bytes.size() < 2 || !HasLineBreakEscape(bytes)) {
        return false;
    }
    const std::string repaired = UnescapeLineBreaks(bytes);
    doc.Clear();
    return doc.Parse(repaired.c_str(), repaired.size()) == tinyxml2::XML_SUCCESS;
}

// Converts a linear component to its sRGB value. The final clamp keeps colours outside the sRGB
// range within 0 to 1, so scaling by 255 fits a byte: 0.5 gives about 0.735, which becomes 188.
double EncodeSrgb(double c) {
    if (c < 0.0) {
        c = 0.0;
    }
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::clamp(c, 0.0, 1.0);
}

}  // namespace

bool LoadGdtfDescription(const std::string& path, tinyxml2::XMLDocument& doc, std::string* parseError) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
    // Checked before any read, so an oversized file never reaches memory. If the size cannot be
    // read, the load below goes ahead and reports the problem itself.
    if (!ec && size > kMaxGdtfDescriptionBytes) {
        const std::string warning = "GDTF: " + path + " is larger than 64 MiB (" +
                                    FormatCountWithSeparators(static_cast<std::size_t>(size)) +
                                    " bytes); it is not read";
        Logger::Instance().Log(Logger::WARN, warning);
        console_sink::Append(Logger::WARN, warning);
        doc.Clear();
        if (parseError) {
            *parseError = "larger than 64 MiB";
        }
        return false;
    }
    if (doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS) {
        return true;
    }
    // Taken before the repair, which clears the document and its error. The text therefore
    // describes the file as stored, and it stays set even when the repair succeeds, so it means
    // something only on a false return.
    if (parseError) {
        *parseError = "line " + std::to_string(doc.ErrorLineNum()) + ": " + doc.ErrorName();
    }
    const std::optional<std::string> bytes = core::ReadWholeFile(std::filesystem::path(path));
    if (!bytes || bytes->empty()) {
        return false;
    }
    return RepairAndParse(*bytes, doc);
}

bool ParseGdtfDescriptionText(const std::string& bytes, tinyxml2::XMLDocument& doc) {
    if (bytes.empty()) {
        return false;
    }
    if (doc.Parse(bytes.c_str(), bytes.size()) == tinyxml2::XML_SUCCESS) {
        return true;
    }
    return RepairAndParse(bytes, doc);
}

// The cutting happens whatever warn says; the flag only silences the notes about it.
void CapGdtfDescriptionTexts(tinyxml2::XMLDocument& doc, const std::string& fileName, bool warn) {
    std::vector<std::string> notes;
    CutLongXmlTexts(doc.RootElement(), GdtfDescriptionTextCaps(fileName), notes);
    if (!warn)
        return;
    for (const std::string& note : notes) {
        Logger::Instance().Log(Logger::WARN, note);
        console_sink::Append(Logger::WARN, note);
    }
}

bool LoadExtractedGdtfDescription(const std::string& folder, const std::string& archivePath,
                                  const GdtfExtractReport& report, tinyxml2::XMLDocument& doc, std::string& failure) {
    static const std::string kName = "description.xml";
    // What was found follows the failure itself.
    static const std::string kInvalid = std::string(kInvalidGdtfDescription) + ": ";
    // Damage to description.xml is looked for first, since it explains a missing or unparsable
    // file better than the later checks could. Damage to other entries does not stop the load.
    for (const auto& [name, damage] : report.damagedEntries) {
        if (name != kName) {
            continue;
        }
        if (damage.kind == zip_utils::ZipDamageKind::UnsupportedMethod) {
            failure = kInvalid + "description.xml uses compression method " + std::to_string(damage.method) +
                      ", which is not supported: " + archivePath;
        } else {
            failure = kInvalid + "damaged archive (description.xml: " + zip_utils::DescribeZipEntryDamage(damage) +
                      "): " + archivePath;
        }
        return false;
    }
    const std::string path = folder + "/" + kName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // Damage to the archive's directory may be why the file is absent, so it is named in
        // preference to a plain absence.
        failure = report.directoryDamage.empty()
                      ? kInvalid + "no description.xml in " + archivePath
                      : kInvalid + "damaged archive (" + report.directoryDamage + "): " + archivePath;
        return false;
    }
    std::string parseError;
    if (!LoadGdtfDescription(path, doc, &parseError)) {
        // A false return covers both an oversized file and bad XML, so the size is measured again
        // to pick the message.
        const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
        failure = !ec && size > kMaxGdtfDescriptionBytes
                      ? kInvalid + "description.xml of " + archivePath + " is larger than 64 MiB; it is not read"
                      : kInvalid + "description.xml of " + archivePath + " is not XML (" + parseError + ")";
        return false;
    }
    CapGdtfDescriptionTexts(doc, archivePath);
    return true;
}

// Reads the first model's colour as CIE x, y and luminance, converts it through XYZ to linear sRGB
// and then encodes it. For example "0.3127,0.3290,100" gives X 0.950, Y 1 and Z 1.089, and all
// three channels come out as 255. A missing or malformed colour gives an empty string.
std::string ComputeGdtfModelColor(const tinyxml2::XMLElement* fixtureType) {
    if (!fixtureType) {
        return {};
    }
    const tinyxml2::XMLElement* models = fixtureType->FirstChildElement("Models");
    const tinyxml2::XMLElement* model = models ? models->FirstChildElement("Model") : nullptr;
    const char* colorText = model ? model->Attribute("Color") : nullptr;
    if (!colorText) {
        return {};
    }
    std::string text = colorText;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    // Keeps the dot as decimal separator whatever the global locale is.
    in.imbue(std::locale::classic());
    double x = 0.0;
    double y = 0.0;
    double luminance = 0.0;
    // y is the divisor below, so zero and negative values are rejected.
    if (!(in >> x >> y >> luminance) || !(y > 0.0)) {
        return {};
    }
    // GDTF states Y from 0 to 100; values up to 1 are taken as already scaled.
    if (luminance > 1.0) {
        luminance /= 100.0;
    }
    const double X = x * luminance / y;
    const double Y = luminance;
    const double Z = (1.0 - x - y) * luminance / y;
    const double r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    const double g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    const double b = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
    const auto to255 = [](double c) { return static_cast<std::uint8_t>(std::lround(EncodeSrgb(c) * 255.0)); };
    return core::FormatHexColor({to255(r), to255(g), to255(b)});
}

// Adds to total without resetting it, so the caller supplies the starting value.
void SumGdtfConsumerPower(const tinyxml2::XMLElement* element, float& total) {
    if (!element) {
        return;
    }
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string_view(child->Name()) == "WiringObject") {
            const char* type = child->Attribute("ComponentType");
            float payload = 0.0f;
            if (type && std::string_view(type) == "Consumer" &&
                ReadGdtfFloatAttribute(child, {"ElectricalPayLoad", "ElectricalPayload"}, payload) && payload > 0.0f) {
                total += payload;
            }
        }
        // Descends into every child, wiring object or not, so consumers nested at any depth are
        // counted, including those inside another consumer.
        SumGdtfConsumerPower(child, total);
    }
}

// The first name whose text parses wins; one that is absent or not a number passes the search to
// the next. On false, value is left untouched, so a caller's default survives.
bool ReadGdtfFloatAttribute(const tinyxml2::XMLElement* element, std::initializer_list<const char*> names,
                            float& value) {
    if (!element) {
        return false;
    }
    for (const char* name : names) {
        const char* text = element->Attribute(name);
        float parsed = 0.0f;
        if (text && TryParseFloat(text, parsed)) {
            value = parsed;
            return true;
        }
    }
    return false;
}
