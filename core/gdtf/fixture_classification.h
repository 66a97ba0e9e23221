#pragma once
// Categories of fixture types. A GDTF fixture type is condensed into a few
// features (its DMX attributes, geometries, beam types and angles, lamp and
// names) and a fixed, ordered list of rules picks one of the category names
// below together with a short reason. The names of a type are tried first and
// win over everything its description says.
//
// Every operation here is a pure function of its input (and of the file's
// content at the time of the call); nothing is cached, nothing is logged.
// Safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/gdtf/gdtf_description.h"

// The whole category vocabulary; "Unknown" means no category was decided.
inline constexpr const char* kFixtureCategoryNames[] = {"Beam",   "Blinder", "Conventional", "FX",    "Hoist",
                                                        "Hybrid", "Laser",   "LED",          "Smoke", "Spot",
                                                        "Strobe", "Unknown", "Video",        "Wash"};

struct FixtureCategoryResult {
    std::string category;  // a category name, or empty (name hints only)
    std::string reason;    // why, for instance "name hint smoke" or "moving without gobo"

    bool operator==(const FixtureCategoryResult&) const = default;
};

// The category of the GDTF file at path. Never fails: every problem ends in
// "Unknown" with a reason ("missing description.xml" for a file that cannot
// be read, "empty attribute definitions" for a description without
// attributes). The category is never empty.
FixtureCategoryResult ClassifyFixtureType(const std::string& gdtfPath);

// The same decision over a description.xml text already in memory.
FixtureCategoryResult ClassifyFixtureDescription(const std::string& descriptionText);

// Only the name rules over one free text (a type name or a fixture name);
// ("Unknown", "name hints unavailable") when the names say nothing.
FixtureCategoryResult ClassifyFixtureTypeName(const std::string& text);

// The category name for free category text (any case, white space around it,
// a few synonyms such as "haze" or "cegadora"); empty when not recognised.
std::string NormalizeFixtureCategory(const std::string& text);

// The bytes of the "description.xml" at the root of the archive (entry name
// compared without regard to ASCII case). False when the file cannot be read
// as an archive, has no such entry, the entry is empty or larger than
// kMaxGdtfDescriptionBytes.
bool ReadGdtfDescriptionText(const std::string& gdtfPath, std::string& text);

// The maximal runs of ASCII letters and digits of text, lower-cased; every
// other byte separates tokens.
std::vector<std::string> SplitAlnumTokens(std::string_view text);

// True when any keyword matches the lower-cased names text. A keyword made
// of ASCII letters and digits only must equal one of the text's tokens; any
// other keyword (one holding a blank, a hyphen or a non-ASCII letter) matches
// when it occurs in the text as a substring.
bool NamesMatchAnyKeyword(std::string_view names, const std::vector<std::string_view>& keywords);
