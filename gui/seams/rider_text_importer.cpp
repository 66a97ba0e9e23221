/*
 * Holds one process-wide importer slot and a built-in least form that answers while the slot is
 * null. SetRiderTextImporter fills or empties the slot, and GetRiderTextImporter looks at it
 * afresh on each call. The reference it gives can dangle once another importer is installed, so
 * fetch it again instead of keeping it.
 */
#include "gui/seams/rider_text_importer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"

namespace {

class LeastRiderTextImporter : public RiderTextImporter {
public:
    std::string LoadRiderText(const std::string& path) override {
        const std::filesystem::path file = PathFromUtf8(path);
        // The lower-cased extension lets "Plan.TXT" through; other types return empty before the
        // file is opened, so even a missing one does not throw.
        if (ToLower(PathToUtf8String(file.extension())) != ".txt") {
            return {};
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot open " + path);
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            throw std::runtime_error("cannot read " + path);
        }
        return text;
    }

    std::string FilterText(const std::string& text) override {
        // Starts true so the first line counts too: "Truss\n4 hoists" is kept whole, while " 4
        // hoists" gives empty because the space clears the flag.
        bool lineStart = true;
        for (const char c : text) {
            if (lineStart && c >= '0' && c <= '9') {
                return text;
            }
            lineStart = c == '\n';
        }
        return {};
    }
};

std::shared_ptr<RiderTextImporter>& Installed() {
    static std::shared_ptr<RiderTextImporter> importer;
    return importer;
}

}  // namespace

RiderTextImporter& GetRiderTextImporter() {
    static LeastRiderTextImporter least;
    if (const std::shared_ptr<RiderTextImporter>& importer = Installed()) {
        return *importer;
    }
    return least;
}

void SetRiderTextImporter(std::shared_ptr<RiderTextImporter> importer) { Installed() = std::move(importer); }

std::string NoRiderTextMessage(const std::string& fileName) {
    return "No text was found in " + fileName +
           ": the file is empty, is not a text file, or is a PDF without text (an image-only scan).";
}
