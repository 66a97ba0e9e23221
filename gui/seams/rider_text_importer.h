#pragma once
// The text side of the rider import as the rider text dialog and the rider
// commands use it: a rider file's text, and a text reduced to the lines the
// importer understands. The least form here reads ".txt" files whole (any
// other file gives the empty text) and keeps a text only when one of its
// lines starts with a digit. It is what a process gets until an importer is
// installed: the application installs the rider import's own
// (gui/rider/rider_importer_text) at start-up; tests install fakes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RiderTextImporter {
public:
    virtual ~RiderTextImporter() = default;
    // The text of the rider file at this UTF-8 path; empty when nothing
    // could be extracted. Throws when the file cannot be read.
    virtual std::string LoadRiderText(const std::string& path) = 0;
    // The filtered form of a rider text; empty when no item line is found.
    virtual std::string FilterText(const std::string& text) = 0;

    // Progress of an import: the stage text, its number and the stage count.
    using ImportProgress = std::function<void(const std::string& message, int current, int total)>;
    // Adds a rider file's or a rider text's content to the open scene as one
    // undo step; false when there was nothing to import. The least form
    // imports nothing.
    virtual bool ImportRiderFile(const std::string& path, ImportProgress progress) {
        (void)path;
        (void)progress;
        return false;
    }
    virtual bool ImportRiderText(const std::string& text, ImportProgress progress) {
        (void)text;
        (void)progress;
        return false;
    }

    // What the last import told the user: its console lines, each led by
    // its level ("[INFO] 48 fixtures, 12 trusses, 4 hoists; 3 lines not
    // understood"); when it made nothing, the text of a message saying so;
    // when it failed, why. The least form tells nothing.
    struct ImportSummary {
        std::vector<std::string> consoleLines;
        std::string nothingMade;
        std::string failure;
    };
    virtual ImportSummary LastImportSummary() const { return {}; }
};

// The text of the message that a rider file gave no text to read.
std::string NoRiderTextMessage(const std::string& fileName);

// The importer in use (the least form until another is installed).
RiderTextImporter& GetRiderTextImporter();
// Installs an importer; null restores the least form.
void SetRiderTextImporter(std::shared_ptr<RiderTextImporter> importer);
