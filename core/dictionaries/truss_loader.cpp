/*
 * Turns a truss file into a filled Truss, converts ".gtruss" archives into GDTF and exports a
 * Truss as GDTF. LoadTrussDefinition picks the way by extension; a ".gtruss" is read through the
 * ".gdtf" beside it, which is made when absent. Reading unpacks the archive into a cache folder
 * and leaves it there, because the Truss refers to the model file inside it by path. Conversion
 * works through a staging folder that changes hands: ConvertLegacyTrussArchive fills it, and
 * ConvertLegacyTrussToGdtf deletes it after the write. Export tries the truss's own model files
 * first and falls back on its ".gtruss".
 */
#include "core/dictionaries/truss_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "core/base/file_utils.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_description.h"
#include "core/base/user_cache.h"
#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/base/zip_utils.h"

namespace fs = std::filesystem;
using tinyxml2::XMLElement;

namespace {

constexpr std::size_t kMaxMetadataBytes = 4 * 1024 * 1024;

// The caps of one truss archive, as for any GDTF file.
zip_utils::ZipLimits TrussArchiveLimits() {
    zip_utils::ZipLimits limits;
    limits.maxEntries = 10000;
    limits.maxTotalBytes = 512ull * 1024 * 1024;
    return limits;
}

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// Clean-up must not change the outcome: an error is dropped and not thrown, which the destructor
// of StagingGuard relies on.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Empty when there is no cache root; GetTrussGdtfCacheFolder passes that on, and ReadTrussGdtf
// then unpacks into a scratch folder.
fs::path TrussCacheBase() {
    const fs::path root = user_cache::Root();
    return root.empty() ? fs::path() : root / "Corvalume" / "truss-gdtf-cache";
}

using user_cache::EnsurePrivateFolder;

std::string GenericText(const fs::path& path) {
    std::string text = PathToUtf8String(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

const char* AttributeOf(const XMLElement* element, const char* name) {
    return element ? element->Attribute(name) : nullptr;
}

// Leaves the value alone when the attribute is missing or does not parse, so the default of Truss
// stays; "2.5" gives 2500.
void ReadMetres(const XMLElement& model, const char* name, float& millimetres) {
    float metres = 0.0f;
    if (const char* text = model.Attribute(name); text && TryParseFloat(text, metres))
        millimetres = metres * 1000.0f;
}

// Unpacks the archive into its cache folder: into a private folder beside
// it first, which takes the cache folder's place only once the whole
// archive is written.
bool FillCacheFolder(const fs::path& archive, const fs::path& cacheFolder) {
    if (!EnsurePrivateFolder(cacheFolder.parent_path()))
        return false;
    // mkdtemp writes the unique suffix into the string itself, so the text has to be writable. The
    // folder lies beside the cache folder because a rename cannot cross file systems.
    std::string pattern =
        PathToUtf8String(cacheFolder.parent_path() / (PathToUtf8String(cacheFolder.filename()) + ".partial-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    const fs::path partial = PathFromUtf8(pattern);
    if (!ExtractZipToFolder(archive, partial)) {
        RemoveQuietly(partial);
        return false;
    }
    // A folder left by an earlier, incomplete run holds no description.xml.
    if (!core::PathExists(cacheFolder / "description.xml", kTrussTestFailure))
        RemoveQuietly(cacheFolder);
    std::error_code ec;
    // If another process filled the cache folder in the meantime, the rename fails on the
    // non-empty folder. This copy is then dropped, and the result is still true because the other
    // copy's description.xml is there.
    fs::rename(partial, cacheFolder, ec);
    if (ec)
        RemoveQuietly(partial);
    return core::PathExists(cacheFolder / "description.xml", kTrussTestFailure) || !ec;
}

}  // namespace

fs::path FindFirstExistingPath(const fs::path& folder, const std::vector<fs::path>& candidates) {
    // The order of the candidates is the preference, as the first hit wins.
    for (const fs::path& candidate : candidates) {
        const fs::path full = folder / candidate;
        if (core::PathExists(full, kTrussTestFailure))
            return full;
    }
    return {};
}

fs::path GetTrussGdtfCacheFolder(const fs::path& gdtfPath) {
    const fs::path base = TrussCacheBase();
    if (base.empty())
        return {};
    std::error_code ec;
    // Resolving links and dots gives a file one key under its different spellings. If that fails,
    // the absolute path is used, and failing that the path as given.
    fs::path keyPath = fs::weakly_canonical(gdtfPath, ec);
    if (ec) {
        keyPath = fs::absolute(gdtfPath, ec);
        if (ec)
            keyPath = gdtfPath;
    }
    std::string key = GenericText(keyPath);
    // The modification time is part of the key, so an edited file gets a new folder and not the
    // old content. A key looks like "/trusses/a.gdtf#1234"; if the time cannot be read, it is the
    // path alone.
    const fs::file_time_type modified = fs::last_write_time(gdtfPath, ec);
    if (!ec)
        key += "#" + std::to_string(static_cast<long long>(modified.time_since_epoch().count()));
    const std::uint64_t hash = Fnv1a64(key.data(), key.size());
    return base / std::to_string(hash);
}

bool ExtractZipToFolder(const fs::path& archivePath, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    const zip_utils::ExtractResult result =
        zip_utils::ExtractZipToFolder(archivePath, destination, TrussArchiveLimits());
    if (!result.ok)
        return false;
    // A name that would land outside the destination fails the whole
    // extraction; names without any component are merely skipped.
    return std::none_of(result.skipped.begin(), result.skipped.end(),
                        [](const std::string& name) { return zip_utils::IsUnsafeArchivePath(name); });
}

// `truss` is untouched when the file is absent but reset before the archive is opened, so a later
// false can leave it partly filled; callers have to go by the result.
bool ReadTrussGdtf(const std::string& utf8Path, Truss& truss) {
    const fs::path path = Utf8StringToPath(utf8Path);
    if (!core::PathExists(path, kTrussTestFailure))
        return false;
    truss = Truss{};
    truss.modelFile = PathToUtf8String(path);
    truss.gdtfSpec = truss.modelFile;

    fs::path cache = GetTrussGdtfCacheFolder(path);
    if (cache.empty()) {
        // No cache folder can be named: unpack into a private folder of
        // this read, which stays for the files it names.
        try {
            cache = zip_utils::CreateScratchFolder("corvalume-truss-gdtf-");
        } catch (const fs::filesystem_error&) {
            return false;
        }
        if (!ExtractZipToFolder(path, cache))
            return false;
    } else if (!core::PathExists(cache / "description.xml", kTrussTestFailure) && !FillCacheFolder(path, cache)) {
        return false;
    }
    const fs::path description = cache / "description.xml";
    if (!core::PathExists(description, kTrussTestFailure))
        return false;

    tinyxml2::XMLDocument document;
    if (document.LoadFile(description.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    CapGdtfDescriptionTexts(document, utf8Path);
    const XMLElement* gdtf = document.FirstChildElement("GDTF");
    // A FixtureType at the top of the document, without the GDTF element around it, is accepted
    // too.
    const XMLElement* type = gdtf ? gdtf->FirstChildElement("FixtureType") : document.FirstChildElement("FixtureType");
    if (!type)
        return false;

    if (const char* manufacturer = type->Attribute("Manufacturer"))
        truss.manufacturer = manufacturer;
    if (const char* name = type->Attribute("Name")) {
        truss.model = name;
        truss.name = name;
    }

    const XMLElement* models = type->FirstChildElement("Models");
    if (const XMLElement* model = models ? models->FirstChildElement("Model") : nullptr) {
        ReadMetres(*model, "Length", truss.lengthMm);
        ReadMetres(*model, "Width", truss.widthMm);
        ReadMetres(*model, "Height", truss.heightMm);
        const char* file = model->Attribute("File");
        // A missing or empty File falls back on "main", the name WriteTrussGdtf uses. The search
        // then goes through models/gltf/main.glb, models/3ds/main.3ds and last
        // models/svg/main.svg, so a plan symbol is taken only when there is no 3D model. The hit
        // goes into symbolFile, while modelFile keeps the path of the archive.
        const std::string base = file && *file ? file : "main";
        fs::path found = FindFirstExistingPath(cache, {fs::path("models/gltf") / PathFromUtf8(base + ".glb"),
                                                       fs::path("models/3ds") / PathFromUtf8(base + ".3ds")});
        if (found.empty())
            found = FindFirstExistingPath(cache, {fs::path("models/svg") / PathFromUtf8(base + ".svg")});
        if (!found.empty())
            truss.symbolFile = PathToUtf8String(found);
    }

    const XMLElement* physical = type->FirstChildElement("PhysicalDescriptions");
    const XMLElement* properties = physical ? physical->FirstChildElement("Properties") : nullptr;
    float weight = 0.0f;
    if (const char* value = AttributeOf(properties ? properties->FirstChildElement("Weight") : nullptr, "Value");
        value && TryParseFloat(value, weight))
        truss.weightKg = weight;

    const XMLElement* modes = type->FirstChildElement("DMXModes");
    if (const char* mode = AttributeOf(modes ? modes->FirstChildElement("DMXMode") : nullptr, "Name"))
        truss.gdtfMode = mode;
    if (truss.gdtfMode.empty())
        truss.gdtfMode = "Default";

    // An archive without a model file under the expected names counts as a failure, even when its
    // texts and sizes were read.
    return !truss.symbolFile.empty();
}

bool LoadTrussDefinition(const std::string& utf8Path, Truss& truss) {
    const fs::path path = Utf8StringToPath(utf8Path);
    const std::string extension = core::LowerCaseExtension(path);
    if (extension == ".gdtf")
        return ReadTrussGdtf(utf8Path, truss);
    if (extension == ".gtruss") {
        fs::path sibling = path;
        sibling.replace_extension(".gdtf");
        // An existing twin is used as it is, without comparing it with the ".gtruss". From here on
        // the Truss names the twin as its model file.
        if (!core::PathExists(sibling, kTrussTestFailure) && !ConvertLegacyTrussToGdtf(path, sibling))
            return false;
        return ReadTrussGdtf(PathToUtf8String(sibling), truss);
    }
    // Any other extension is taken as a bare model: both fields get the path, the rest keeps its
    // defaults, and the file is not tested for existence.
    truss = Truss{};
    truss.symbolFile = PathToUtf8String(path);
    truss.modelFile = truss.symbolFile;
    return true;
}

bool ConvertLegacyTrussToGdtf(const fs::path& archivePath, const fs::path& outputPath, std::string* error) {
    TrussGdtfInput input;
    // On failure the staging folder is already gone, so there is nothing to remove on this return.
    if (!ConvertLegacyTrussArchive(archivePath, input, error))
        return false;
    const bool written = WriteTrussGdtf(input, outputPath, error);
    // The staged models are only needed for this write.
    RemoveQuietly(input.geometryPath.parent_path());
    return written;
}

bool ConvertLegacyTrussArchive(const fs::path& archivePath, TrussGdtfInput& input, std::string* error) {
    zip_utils::ZipReader reader(archivePath, TrussArchiveLimits());
    if (!reader.IsOpen()) {
        SetError(error, "Failed to open legacy truss archive");
        return false;
    }
    fs::path staging;
    try {
        staging = zip_utils::CreateScratchFolder("corvalume-gtruss-" +
                                                 SlugifyIdPart(PathToUtf8String(archivePath.stem()), "truss") + "-");
    } catch (const fs::filesystem_error&) {
        SetError(error, "Failed to extract embedded model");
        return false;
    }
    // Owns the staging folder until the conversion has succeeded; the error returns below delete
    // it through this guard.
    struct StagingGuard {
        fs::path path;
        bool keep = false;
        ~StagingGuard() {
            if (!keep)
                RemoveQuietly(path);
        }
    } guard{staging};

    std::string metadata;
    fs::path geometry;
    fs::path symbol;
    zip_utils::ZipEntryInfo entry;
    // Metadata and models may come in either order, so what is missing is judged only after the
    // whole pass.
    while (reader.Next(entry)) {
        if (entry.isDirectory)
            continue;
        const std::vector<std::string> parts = zip_utils::SplitArchivePath(entry.name);
        if (parts.empty())
            continue;
        // Only the last part of the name is used: "models/a.glb" lands as a.glb directly in the
        // staging folder. No folder of the archive is recreated, and ConvertLegacyTrussToGdtf can
        // find the staging folder as the parent of the geometry.
        const std::string& fileName = parts.back();
        if (fileName == "Truss.json") {
            if (!zip_utils::ReadCurrentEntry(reader, metadata, kMaxMetadataBytes)) {
                SetError(error, "Invalid Truss.json metadata");
                return false;
            }
            continue;
        }
        // Compared as written, as in WriteTrussGdtf, so "A.GLB" is skipped here.
        const std::string extension = PathToUtf8String(PathFromUtf8(fileName).extension());
        if (extension != ".glb" && extension != ".3ds" && extension != ".svg")
            continue;
        // When the archive holds several models, the last one becomes the geometry; the same goes
        // for symbols.
        const fs::path target = staging / PathFromUtf8(fileName);
        const zip_utils::EntryCopyStatus copied = zip_utils::CopyCurrentEntryToFile(reader, target);
        if (copied != zip_utils::EntryCopyStatus::Ok || reader.EntryDamaged() ||
            reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None) {
            SetError(error, "Failed to extract embedded model");
            return false;
        }
        (extension == ".svg" ? symbol : geometry) = target;
    }
    // The loop may have ended on a cap and not at the end of the archive, and a cut-off archive
    // must not pass for a complete one.
    if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None) {
        SetError(error, "Failed to extract embedded model");
        return false;
    }
    if (metadata.empty() || geometry.empty()) {
        SetError(error, "Legacy archive is missing Truss.json or geometry");
        return false;
    }

    // With exceptions turned off, a syntax error comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(metadata, nullptr, false);
    const auto invalid = [&] {
        SetError(error, "Invalid Truss.json metadata");
        return false;
    };
    if (json.is_discarded() || !json.is_object())
        return invalid();
    // The optionals tell a missing key from an empty text: with Name "Box 30" and no Model the
    // model becomes "Box 30", but an empty Model wins over the Name. A value that is no string,
    // null included, fails the conversion.
    std::optional<std::string> texts[3];
    const char* textKeys[3] = {"Manufacturer", "Name", "Model"};
    for (int i = 0; i < 3; ++i) {
        if (const auto it = json.find(textKeys[i]); it != json.end()) {
            if (!it->is_string())
                return invalid();
            texts[i] = it->get<std::string>();
        }
    }
    // A missing size stays 0, but one that is present has to be a JSON number; "2000" in quotes is
    // refused.
    float sizes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const char* sizeKeys[4] = {"Length_mm", "Width_mm", "Height_mm", "Weight_kg"};
    for (int i = 0; i < 4; ++i) {
        if (const auto it = json.find(sizeKeys[i]); it != json.end()) {
            if (!it->is_number())
                return invalid();
            sizes[i] = it->get<float>();
        }
    }
    input.manufacturer = texts[0].value_or("");
    input.model = texts[2] ? *texts[2] : texts[1].value_or("");
    input.lengthMm = sizes[0];
    input.widthMm = sizes[1];
    input.heightMm = sizes[2];
    input.weightKg = sizes[3];
    input.geometryPath = geometry;
    if (!symbol.empty())
        input.symbolPath = symbol;
    // The caller owns the staging folder from here on, since the paths in `input` point into it.
    guard.keep = true;
    return true;
}

bool ExportTrussGdtf(const Truss& truss, const fs::path& outputPath, std::string* error) {
    TrussGdtfInput input;
    input.manufacturer = truss.manufacturer;
    input.model = truss.model.empty() ? truss.name : truss.model;
    input.lengthMm = truss.lengthMm;
    input.widthMm = truss.widthMm;
    input.heightMm = truss.heightMm;
    input.weightKg = truss.weightKg;
    input.typeKey = truss.typeKey;
    // symbolFile may hold a 3D model or a plan symbol. An existing ".glb" gives true and modelFile
    // is not looked at; an ".svg" is kept as the symbol, and its false sends the search on to
    // modelFile.
    if (!AssignTrussInputFile(input, truss.symbolFile))
        AssignTrussInputFile(input, truss.modelFile);
    if (input.geometryPath.empty()) {
        // This way takes names, sizes and weight from the archive's own metadata; the input filled
        // above is not used.
        const fs::path legacy = Utf8StringToPath(truss.modelFile);
        if (!truss.modelFile.empty() && core::LowerCaseExtension(legacy) == ".gtruss" &&
            core::PathExists(legacy, kTrussTestFailure))
            return ConvertLegacyTrussToGdtf(legacy, outputPath, error);
        SetError(error, "No truss geometry file found");
        return false;
    }
    return WriteTrussGdtf(input, outputPath, error);
}
