#pragma once
// The GDTF Share fixture list as the search dialog shows it: the reply text
// read into entries (several key names accepted per field), the display
// texts of odd JSON values and of dates, the filter, and the file name
// proposed for a chosen fixture. GUI-free.

#include <functional>
#include <string>
#include <vector>

struct GdtfSearchResult {
    std::string manufacturer;
    std::string fixture;
    std::string rid;
    std::string url;
    std::string modes;
    std::string creator;
    std::string uploader;
    std::string creationDate;
    std::string revision;
    std::string lastModified;
    std::string version;
    std::string rating;
};

// Receives trace lines ("Parse list: ...", "Parsed ... entries").
using GdtfListTrace = std::function<void(const std::string& line)>;

// Reads the reply: a JSON array, possibly under "data", then "fixtures",
// then "list". Not JSON gives no entries and the lines "JSON parse error"
// and "Sample: " + the first 200 bytes; a value that is no array gives no
// entries. Elements that are no objects give entries of empty texts.
std::vector<GdtfSearchResult> ReadGdtfShareList(const std::string& text, const GdtfListTrace& trace = {});

// A creation or modification date as "YYYY-MM-DD HH:MM:SS" in local time:
// an ISO 8601 date and time ("T" between them); else a leading integer, as
// seconds (up to 10^12) or milliseconds since 1970; else the text unchanged.
std::string FormatGdtfDateText(const std::string& text);

// A filter text or a searched text: lower-cased (as the GUI framework does),
// blanks and hyphens removed.
std::string NormalizeGdtfFilterText(const std::string& text);

// Indices of the entries whose manufacturer and fixture name contain the
// normalised filters (an empty filter matches everything).
std::vector<int> FilterGdtfSearchResults(const std::vector<GdtfSearchResult>& results,
                                         const std::string& manufacturerFilter, const std::string& fixtureFilter);

// The file name (without ".gdtf") proposed for a fixture: one path
// component; separators and control characters become "_", no leading dot
// or blank, at most 120 bytes (never cutting a UTF-8 character), "fixture"
// when nothing is left.
std::string ProposeGdtfFileName(const std::string& fixtureName);
