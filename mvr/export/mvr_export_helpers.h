#pragma once
// Small routines shared by every step of the MVR 1.6 export: trimming, the
// canonical-uuid test, the export's log lines, colour forms,
// the program's own data block of an element, and the truss geometry
// authority setting. None of them keeps state between calls.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/logger.h"
#include "core/base/text_utils.h"  // HexDigitValue

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2
class ExportXmlDocument;
class ExportXmlElement;

struct Support;

// The source location that the export's error lines carry in the GUI
// framework's log.
inline constexpr const char* kMvrExportLogSource = "mvr/mvrexporter";

// True when the setting "mvr_truss_geometry_authority" is 0.5 or more: the
// truss GDTF alone then defines each truss's geometry.
bool IsTrussGeometryAuthority();

// The text without the six white-space characters at both ends.
std::string TrimWhitespace(std::string_view text);

// The text is not empty and already in canonical form (lower-case
// 8-4-4-4-12).
bool IsCanonicalUuid(std::string_view text);

// One line through the Logger at the given level (WARN for warnings).
void LogExport(Logger::Level level, const std::string& message);
void LogExportWarning(const std::string& message);

// Receives every line LogExport writes (besides the Logger), or nothing
// when empty. For tests; GUI thread only.
using ExportLogObserver = std::function<void(Logger::Level, const std::string&)>;
void SetExportLogObserver(ExportLogObserver observer);

// One error line through the GUI framework's log, with the source location
// kMvrExportLogSource and the given function name.
void ReportExportError(const char* function, const std::string& message);

// The number in "%f" form (six decimals), classic locale.
std::string FormatFixed6(double value);

// "#RRGGBB" as CIE 1931 "x,y,Y" (sRGB primaries, six decimals, classic
// locale), read by `core::kLeadingDigitsHexColor` (seven bytes beginning with
// "#", their leading hexadecimal digits); the empty text for anything else.
std::string HexColorToCie(const std::string& color);

// The element's first "UserData" child holding a "Data" whose provider is
// empty or "Corvalume" (any case, trimmed); null when none.
tinyxml2::XMLElement* FindOwnUserData(tinyxml2::XMLElement* element);
ExportXmlElement* FindOwnUserData(ExportXmlElement* element);

// The program's own "Data" block of the element, created (in a new
// "UserData" when the element has none of its own) when missing. Null only
// for a null element.
tinyxml2::XMLElement* EnsureOwnDataBlock(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* element);
ExportXmlElement* EnsureOwnDataBlock(ExportXmlDocument& doc, ExportXmlElement* element);

// Whether the support carries hoist data worth writing (true for every
// support with a hoist function, the default "Lighting" included).
bool SupportHasHoistData(const Support& support);

// The keys of the table: first those `order` lists (the order of the file
// read), each once, then the others in byte order, so that every export
// writes the same order.
template <typename Table>
std::vector<std::string> KeysInReadOrder(const Table& table, const std::vector<std::string>& order) {
    std::vector<std::string> keys;
    keys.reserve(table.size());
    std::unordered_set<std::string> taken;
    for (const std::string& key : order) {
        if (table.count(key) != 0 && taken.insert(key).second) {
            keys.push_back(key);
        }
    }
    std::vector<std::string> rest;
    for (const auto& entry : table) {
        if (taken.count(entry.first) == 0) {
            rest.push_back(entry.first);
        }
    }
    std::sort(rest.begin(), rest.end());
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}
