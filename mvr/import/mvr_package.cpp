#include "mvr/import/mvr_package.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <random>
#include <system_error>

#include "core/gdtf/gdtf_cache.h"
#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_importer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kSceneDescriptionKey[] = "generalscenedescription.xml";
// The framework's stream clears the whole buffer on every read: large enough for
// few reads per entry, small enough for the many small model files.
constexpr std::size_t kCopyBlock = 16 * 1024;
constexpr int kLongNameAttempts = 64;

// The extension of the last component of an archive name: its last dot and
// what follows; empty without a dot.
std::string LastComponentExtension(const std::string& name)
{
    const std::vector<std::string> parts = zip_utils::SplitArchivePath(name);
    if (parts.empty())
        return {};
    const std::string& last = parts.back();
    const std::size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

bool IsSceneDescriptionKey(const std::string& key)
{
    if (key == kSceneDescriptionKey)
        return true;
    const std::size_t slash = key.rfind('/');
    return slash != std::string::npos && key.compare(slash + 1, std::string::npos, kSceneDescriptionKey) == 0;
}

bool IsGdtfName(const std::string& key)
{
    return key.size() >= 5 && key.compare(key.size() - 5, 5, ".gdtf") == 0;
}

std::string WithForwardSlashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

}  // namespace

std::string CreateExtractionFolder()
{
    // Four characters of our own before the six that mkdtemp picks, so that
    // the name is "cv_" and ten characters, as before.
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937_64 generator(device());
    std::uniform_int_distribution<int> pick(0, 35);
    std::string prefix = "cv_";
    for (int i = 0; i < 4; ++i)
        prefix += kAlphabet[pick(generator)];
    const fs::path folder = zip_utils::CreateScratchFolder(prefix);
    // Held while the import and then the scene use it; a sweep at the next
    // start removes it should this run end without doing so.
    scratch_folders::Hold(folder);
    return PathToUtf8String(folder);
}

std::string NormalizeGdtfKey(const std::string& reference)
{
    std::string text = reference;
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    text = Trim(text);
    const std::size_t at = ToLower(text).find(".gdtf");
    if (at != std::string::npos && at > 0) {
        std::size_t start = at;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        text.erase(start, at - start);
    }
    return ToLower(std::move(text));
}

std::optional<bool> MvrImporter::ExtractedPathExists(const std::string& path) const
{
    if (extractedFolder_.empty() || path.size() <= extractedFolder_.size() + 1 ||
        path.compare(0, extractedFolder_.size(), extractedFolder_) != 0 || path[extractedFolder_.size()] != '/')
        return std::nullopt;
    const std::string_view relative = std::string_view(path).substr(extractedFolder_.size() + 1);
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        start = slash + 1;
    }
    return extractedPaths_.count(std::string(relative)) > 0;
}

std::string MvrImporter::RemapGdtfSpec(const std::string& reference) const
{
    if (longPathRemap_.empty())
        return reference;
    const auto it = longPathRemap_.find(NormalizeGdtfKey(reference));
    return it != longPathRemap_.end() ? it->second : reference;
}

bool MvrImporter::ExtractPackage(const std::string& mvrPath, const std::string& extractionFolder)
{
    zip_utils::ZipReader reader(PathFromUtf8(mvrPath), limits_);
    if (!reader.IsOpen()) {
        LogMessage(Logger::ERROR, "Failed to open MVR file.");
        return false;
    }
    const fs::path folder = PathFromUtf8(extractionFolder);
    extractedFolder_ = extractionFolder;
    extractedPaths_.clear();
    // A written file or folder and the folders above it, relative to the
    // extraction folder.
    const auto noteWritten = [&](const fs::path& written) {
        for (fs::path relative = written.lexically_relative(folder); !relative.empty() && relative != ".";
             relative = relative.parent_path()) {
            if (!extractedPaths_.insert(relative.generic_string()).second)
                break;
        }
    };
    zip_utils::ZipEntryInfo entry;
    std::vector<char> buffer(kCopyBlock);
    // The folder the previous file went into: most entries share theirs,
    // which then needs no second look.
    fs::path madeFolder;
    while (reader.Next(entry)) {
        const std::string name = WithForwardSlashes(entry.name);
        const std::string key = NormalizeGdtfKey(entry.name);
        const std::optional<fs::path> safeTarget = zip_utils::SafeArchiveTarget(folder, entry.name);
        const std::string targetText = safeTarget ? PathToUtf8String(*safeTarget) : extractionFolder + "/" + name;
        const std::size_t length = targetText.size();
        std::error_code ec;

        if (entry.isDirectory) {
            if (safeTarget) {
                fs::create_directories(*safeTarget, ec);
                if (!ec)
                    noteWritten(*safeTarget);
            }
            continue;
        }

        std::ofstream out;
        std::string remapped;
        if (safeTarget) {
            fs::path parent = safeTarget->parent_path();
            if (parent != madeFolder) {
                fs::create_directories(parent, ec);
                if (!ec) {
                    noteWritten(parent);
                    madeFolder = std::move(parent);
                }
            }
            if (length <= kMaxDirectTargetPathBytes)
                out.open(*safeTarget, std::ios::binary | std::ios::trunc);
            if (!out.is_open()) {
                const fs::path longFolder = folder / "_long";
                fs::create_directories(longFolder, ec);
                const std::string hash = std::to_string(Fnv1a64(key.data(), key.size()));
                const std::string extension = LastComponentExtension(entry.name);
                for (int n = 0; n < kLongNameAttempts && !out.is_open(); ++n) {
                    std::string fileName = hash;
                    if (n > 0) {
                        fileName += '_';
                        fileName += std::to_string(n);
                    }
                    fileName += extension;
                    out.open(longFolder / PathFromUtf8(fileName), std::ios::binary | std::ios::trunc);
                    if (out.is_open())
                        remapped = "_long/" + fileName;
                }
            }
        }

        const std::string cannotCreate = "Cannot create file while extracting MVR entry. entry='" + name +
                                         "', path='" + targetText + "', pathLength=" + std::to_string(length);
        if (!out.is_open()) {
            if (IsSceneDescriptionKey(key)) {
                LogMessage(Logger::ERROR, cannotCreate + " (required scene XML; aborting import)");
                return false;
            }
            LogMessage(Logger::WARN, cannotCreate + " (asset entry skipped, continuing import)");
            continue;
        }
        if (!remapped.empty()) {
            longPathRemap_[key] = remapped;
            LogMessage(Logger::WARN, "MVR extraction remapped long path entry. entry='" + name + "', remapped='" +
                                         remapped + "', originalLength=" + std::to_string(length));
        }

        for (std::size_t got; (got = reader.Read(buffer.data(), buffer.size())) > 0;)
            out.write(buffer.data(), static_cast<std::streamsize>(got));
        out.close();
        const bool damaged = reader.EntryDamaged();
        const bool writeFailed = out.fail();
        if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None)
            break;
        const fs::path written = remapped.empty() ? *safeTarget : folder / PathFromUtf8(remapped);
        if (gdtfPreload_ && !damaged && !writeFailed && IsGdtfName(key))
            gdtfPreload_->Add(PathToUtf8String(written));
        if (!damaged && !writeFailed)
            noteWritten(written);
        if (damaged || writeFailed) {
            fs::remove(written, ec);
            extractedPaths_.erase(written.lexically_relative(folder).generic_string());
            const std::string what = std::string(damaged ? "Damaged" : "Cannot write") +
                                     " MVR entry while extracting. entry='" + name + "', path='" +
                                     PathToUtf8String(written) + "'";
            if (IsSceneDescriptionKey(key)) {
                if (damaged)
                    damagedEntry_ = name;
                LogMessage(Logger::ERROR, what + " (required scene XML; aborting import)");
                return false;
            }
            LogMessage(Logger::WARN, what + " (asset entry skipped, continuing import)");
        }
    }
    if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None) {
        LogMessage(Logger::ERROR, "MVR extraction stopped: " + reader.DescribeLimitHit() + ".");
        return false;
    }
    return true;
}
