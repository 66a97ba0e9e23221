#pragma once
// The MVR 1.6 export of the current scene: one call builds the scene
// description, the program's own data blocks and the list of files it names,
// checks the result, and writes the archive. The output file is replaced
// only when the whole archive was written; on any failure an existing file
// stays as it was.

#include <string>

struct MvrExportOptions {
    // The file is the scene of the program's own project package: a fixture
    // whose GDTF file is missing keeps its own GDTFSpec and GDTFMode (the
    // archive then holds no file under that name) instead of the fallback.
    bool projectPackage = false;
};

class MvrExporter {
public:
    // Writes the scene of ConfigManager as an MVR file at `outputPath`
    // (UTF-8). True when the archive was written completely; false when the
    // description breaks an MVR 1.6 rule (logged by the validator) or the
    // archive cannot be written. File-system errors other than "not found"
    // while looking at the scene's files propagate as
    // std::filesystem::filesystem_error.
    static bool ExportToFile(const std::string& outputPath, const MvrExportOptions& options = {});
};
