#pragma once
// Whether a fixture type's GDTF already carries the plan symbols this
// application writes (top, side and front views of its model), read without
// changing anything. The bottom view plays no part. A maker's own symbol
// entries are never replaced: a GDTF not written by this application whose
// symbol entries give its fixture a symbol needs no update; one whose
// entries show single parts, or nothing this program reads, gets views of
// this application beside them.

#include <string>

struct FixtureSymbolInspection {
    bool gdtfFound = false;
    bool writtenByCorvalume = false;
    bool hasCorvalumeViews = false;
    bool needsUpdate = false;
    // The file holds symbol entries of its maker (none of this
    // application's), which are kept as they are.
    bool makersOwn = false;
    // The file holds its maker's symbol entries, which give no symbol of the
    // whole fixture; views of this application go beside them.
    bool makersPartViews = false;
    std::string auditWarning;
    std::string scenePath;
    std::string libraryPath;
};

// Inspects the archive at gdtfPath into inspection (gdtfFound set, the paths
// left as they are). False, with error "Could not open fixture GDTF file for
// inspection.", only when the archive cannot be opened; a description that
// is missing, does not parse or names no model gives true with no update.
bool InspectGdtfSymbolViews(const std::string& gdtfPath, FixtureSymbolInspection& inspection, std::string& error);
