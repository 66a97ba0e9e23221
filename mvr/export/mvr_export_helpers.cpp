/*
 * Routines that the export steps call for text and number forms, log lines, colour conversion and
 * the program's own Data block. A warning runs from LogExportWarning through LogExport to the
 * observer, the Logger and the console in turn. The UserData routines are written once as
 * templates and offered for both the tinyxml2 tree and the export's own tree, so both trees follow
 * the same provider rule. The installed observer stays in force until SetExportLogObserver
 * replaces it.
 */
#include "mvr/export/mvr_export_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <tinyxml2.h>
#include <wx/log.h>

#include "mvr/export/mvr_export_xml.h"

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/key_color.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"

namespace {

// Built on first use and handed out by reference, so the setter assigns to the same object that
// LogExport tests and calls.
ExportLogObserver& Observer() {
    static ExportLogObserver observer;
    return observer;
}

// A missing provider attribute reads as empty text and therefore counts as own; " CORVALUME " also
// matches after trimming and lower-casing.
template <typename Element>
bool IsOwnProvider(const Element* data) {
    const char* provider = data->Attribute("provider");
    const std::string text = ToLower(TrimWhitespace(provider ? provider : ""));
    return text.empty() || text == "corvalume";
}

// Undoes the sRGB transfer curve for a channel in 0..1; the straight segment covers the dark end.
// 128/255 = 0.502 gives about 0.216.
double LinearSrgb(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

// The longest result has a sign, 309 digits, the point and six decimals, 317 characters, so the
// conversion cannot run out of room. to_chars writes no terminating zero, hence the string is
// built from the end pointer.
std::string FormatFixed6(double value) {
    char buffer[400];  // room for the largest double in fixed notation
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

bool IsTrussGeometryAuthority() { return ConfigManager::Get().GetFloat("mvr_truss_geometry_authority") >= 0.5f; }

std::string TrimWhitespace(std::string_view text) { return std::string(TrimAsciiWhitespace(text)); }

// Without the test for empty text, an empty input would equal its own empty normalized form and
// pass.
bool IsCanonicalUuid(std::string_view text) { return !text.empty() && NormalizeUuid(text) == text; }

// The observer gets the line first, whatever its level. More severe levels have smaller values, so
// the comparison with WARN lets errors through to the console as well.
void LogExport(Logger::Level level, const std::string& message) {
    if (Observer()) {
        Observer()(level, message);
    }
    Logger::Instance().Log(level, message);
    // Warnings and errors are for the user too, not for the log alone.
    if (level <= Logger::WARN && console_sink::HasHandler()) {
        console_sink::Append(level, message);
    }
}

void LogExportWarning(const std::string& message) { LogExport(Logger::WARN, message); }

void SetExportLogObserver(ExportLogObserver observer) { Observer() = std::move(observer); }

void ReportExportError(const char* function, const std::string& message) {
    // The message is an argument of "%s" and not the format itself, so a percent sign in it is
    // printed as it stands.
    wxLogger(wxLOG_Error, kMvrExportLogSource, 0, function, wxLOG_COMPONENT)
        .Log("%s", wxString::FromUTF8(message.c_str(), message.size()));
}

// Goes from linear RGB to XYZ and then to chromaticity. "#FFFFFF" gives X = 0.9505, Y = 1, Z =
// 1.089 with the sum 3.0395, hence "0.312716,0.329001,1.000000".
std::string HexColorToCie(const std::string& color) {
    const std::optional<core::RgbBytes> rgb = core::ParseHexColor(color, core::kLeadingDigitsHexColor);
    if (!rgb) {
        return {};
    }
    const double r = LinearSrgb((*rgb)[0] / 255.0);
    const double g = LinearSrgb((*rgb)[1] / 255.0);
    const double b = LinearSrgb((*rgb)[2] / 255.0);
    const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    // Black has the sum 0; the tests below then write zeros instead of dividing by it.
    const double sum = x + y + z;
    return FormatFixed6(sum > 0 ? x / sum : 0.0) + "," + FormatFixed6(sum > 0 ? y / sum : 0.0) + "," + FormatFixed6(y);
}

namespace {

// Returns the UserData, not the Data inside it. One own Data is enough, even when blocks of other
// providers stand beside it.
template <typename Element>
Element* FindOwnUserDataOf(Element* element) {
    if (!element) {
        return nullptr;
    }
    for (auto* userData = element->FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (auto* data = userData->FirstChildElement("Data"); data; data = data->NextSiblingElement("Data")) {
            if (IsOwnProvider(data)) {
                return userData;
            }
        }
    }
    return nullptr;
}

// An own UserData that was found leads the loop to its Data; a new one is empty and falls through
// to the creation below. UserData of other providers is left alone. The new Data is allocated from
// `doc`, so that must be the document that holds `element`.
template <typename Document, typename Element>
Element* EnsureOwnDataBlockOf(Document& doc, Element* element) {
    if (!element) {
        return nullptr;
    }
    Element* userData = FindOwnUserDataOf(element);
    if (!userData) {
        userData = element->InsertNewChildElement("UserData");
    }
    for (auto* data = userData->FirstChildElement("Data"); data; data = data->NextSiblingElement("Data")) {
        if (IsOwnProvider(data)) {
            return data;
        }
    }
    Element* data = doc.NewElement("Data");
    data->SetAttribute("provider", "Corvalume");
    data->SetAttribute("ver", "1.0");
    userData->InsertEndChild(data);
    return data;
}

}  // namespace

tinyxml2::XMLElement* FindOwnUserData(tinyxml2::XMLElement* element) { return FindOwnUserDataOf(element); }
ExportXmlElement* FindOwnUserData(ExportXmlElement* element) { return FindOwnUserDataOf(element); }

tinyxml2::XMLElement* EnsureOwnDataBlock(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* element) {
    return EnsureOwnDataBlockOf(doc, element);
}
ExportXmlElement* EnsureOwnDataBlock(ExportXmlDocument& doc, ExportXmlElement* element) {
    return EnsureOwnDataBlockOf(doc, element);
}

bool SupportHasHoistData(const Support& support) {
    // A NaN compares unequal to 0 and so counts as a value.
    if (support.capacityKg != 0.0f || support.weightKg != 0.0f || support.loadKg != 0.0f) {
        return true;
    }
    if (!support.hoistFunction.empty()) {
        return true;
    }
    if (!support.motorName.empty() || !support.motorManufacturer.empty() || !support.motorModel.empty() ||
        !support.motorFixtureUuid.empty()) {
        return true;
    }
    if (!support.useMotorDefaults) {
        return true;
    }
    if (!support.dummyProfileId.empty() || !support.dummyPreset.empty()) {
        return true;
    }
    // A value whose source is anything but "Inherited" counts as data even when the value itself
    // is zero or empty. The sources are compared in normalized form, not as stored.
    for (const std::string* source :
         {&support.valueSource, &support.motorNameSource, &support.motorManufacturerSource, &support.motorModelSource,
          &support.capacitySource, &support.weightSource, &support.functionSource}) {
        if (NormalizeValueSource(*source) != "Inherited") {
            return true;
        }
    }
    return false;
}
