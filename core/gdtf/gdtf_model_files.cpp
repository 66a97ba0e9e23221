/*
 * Finds the mesh file behind a GDTF model, scales the loaded mesh to the model's stated size, and
 * classifies and names geometries. The file search tries the usual path for the extension first
 * and walks the whole models folder only when that misses. A missing path counts as not found,
 * while other file system errors are thrown to the caller. The lens test and the node names work
 * from text alone: element names, Name attributes, model names and file names.
 */
#include "core/gdtf/gdtf_model_files.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <tinyxml2.h>

#include "core/base/text_utils.h"

namespace fs = std::filesystem;

namespace {

// The status of a path; a missing path (or a missing folder on the way)
// gives not_found, any other error is raised.
fs::file_status StatusOrRaise(const fs::path& path) {
    // The overload with an error code is used so that a missing path can be told from a real
    // failure; the throwing one would also raise for some paths that merely do not exist.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        throw fs::filesystem_error("status", path, ec);
    }
    return status;
}

bool NameSuggestsLens(const std::string& text) {
    return ContainsIgnoreCase(text, "lens") || ContainsIgnoreCase(text, "optic") || ContainsIgnoreCase(text, "glass");
}

}  // namespace

std::string GdtfModelCandidatePath(const std::string& modelsFolder, const std::string& stem,
                                   const std::string& extension) {
    // The folder is the extension without its dot: ".3ds" and stem "base" give 3ds/base.3ds inside
    // the models folder.
    const std::string folder = extension.size() > 1 && extension.front() == '.' ? extension.substr(1) : extension;
    const fs::path candidate = fs::path(modelsFolder) / folder / (stem + extension);
    return fs::exists(StatusOrRaise(candidate)) ? candidate.string() : std::string();
}

std::string FindGdtfModelFile(const std::string& extractionFolder, const std::string& file) {
    const fs::path models = fs::path(extractionFolder) / "models";
    if (!fs::is_directory(StatusOrRaise(models))) {
        return {};
    }
    const fs::path filePath(file);
    // Folders in the given name are dropped here and the extension is lowered. "Base.GLB" is first
    // tried as glb/Base.glb; on a case-sensitive file system a file really called Base.GLB is left
    // to the walk below.
    const std::string stem = filePath.stem().string();
    const std::string extension = ToLower(filePath.extension().string());

    if (!extension.empty()) {
        if (std::string found = GdtfModelCandidatePath(models.string(), stem, extension); !found.empty()) {
            return found;
        }
    } else {
        // Without an extension, .3ds is preferred to .glb, but only at the usual paths; the walk
        // below takes whichever it meets first.
        for (const char* candidate : {".3ds", ".glb"}) {
            if (std::string found = GdtfModelCandidatePath(models.string(), stem, candidate); !found.empty()) {
                return found;
            }
        }
    }

    // Directory order as the file system lists it; the throwing iterator
    // reports access errors to the caller.
    for (fs::recursive_directory_iterator it(models, fs::directory_options::follow_directory_symlink), end; it != end;
         ++it) {
        if (!it->is_regular_file()) {
            continue;
        }
        const fs::path& path = it->path();
        // The stem must match exactly, case included, while the extension is compared without
        // case.
        if (path.stem().string() != stem) {
            continue;
        }
        const bool matches = extension.empty() ? HasExtensionIgnoreCase(path.string(), ".3ds") ||
                                                     HasExtensionIgnoreCase(path.string(), ".glb")
                                               : HasExtensionIgnoreCase(path.string(), extension);
        if (matches) {
            return path.string();
        }
    }
    return {};
}

bool HasExtensionIgnoreCase(const std::string& path, const std::string& extension) {
    return ToLower(fs::path(path).extension().string()) == ToLower(extension);
}

void ScaleMeshToGdtfModel(Mesh& mesh, float length, float width, float height) {
    // Vertices are a flat x, y, z list, so three floats make one point.
    const std::size_t count = mesh.vertices.size() / 3;
    if (count == 0) {
        return;
    }
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    // Starts from lowest(), the most negative float. min() is the smallest positive one and would
    // give a wrong maximum for a mesh with only negative coordinates.
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
    for (std::size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float value = mesh.vertices[i * 3 + axis];
            lo[axis] = std::min(lo[axis], value);
            hi[axis] = std::max(hi[axis], value);
        }
    }
    const float sizes[3] = {length, width, height};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = hi[axis] - lo[axis];
        // An axis with no stated size, or on which the mesh is flat, keeps factor 1; this also
        // avoids dividing by zero.
        if (sizes[axis] > 0.0f && extent > 0.0f) {
            // The target is 1000 times the stated size: length 0.5 on a mesh 250 wide in x gives
            // 0.5 * 1000 / 250 = 2. Each axis has its own factor, so proportions may change.
            scale[axis] = sizes[axis] * 1000.0f / extent;
        }
    }
    if (scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // Scales about the origin, not the mesh's centre, so a mesh lying off the origin also
            // moves.
            mesh.vertices[i * 3 + axis] *= scale[axis];
        }
    }
}

bool IsGdtfLensGeometry(const tinyxml2::XMLElement* geometry, const GdtfModelTable& models, const char* modelName,
                        bool parentIsLens) {
    if (!geometry) {
        return false;
    }
    // Everything below a lens counts as a lens, whatever its own name, provided the caller passes
    // the parent's result down.
    if (parentIsLens) {
        return true;
    }
    if (NameContainsBeam(geometry->Name())) {
        return true;
    }
    if (const char* name = geometry->Attribute("Name"); name && NameSuggestsLens(name)) {
        return true;
    }
    if (!modelName) {
        return false;
    }
    if (NameSuggestsLens(modelName)) {
        return true;
    }
    // The last resort is the model's file name; a model name missing from the table simply gives
    // false.
    const auto found = models.find(modelName);
    return found != models.end() && NameSuggestsLens(found->second.file);
}

bool NameContainsBeam(const std::string& text) { return ContainsIgnoreCase(text, "beam"); }

bool ContainsIgnoreCase(const std::string& text, const std::string& word) {
    // An empty word would otherwise be found at position 0 of any text and count as a match.
    if (text.empty() || word.empty()) {
        return false;
    }
    return ToLower(text).find(ToLower(word)) != std::string::npos;
}

bool HasDefinedPrimitiveType(const std::string& primitiveType) {
    return !primitiveType.empty() && ToLower(primitiveType) != "undefined";
}

std::string MakeGdtfGeometryNodeName(std::size_t nodeCount, int kind, const tinyxml2::XMLElement* geometry) {
    std::string name = kind == kGdtfNodeKindAxis ? "Axis_" : kind == kGdtfNodeKindBeam ? "Emitter_" : "Geometry_";
    const char* own = geometry ? geometry->Attribute("Name") : nullptr;
    const std::string_view text = own ? std::string_view(own) : std::string_view();
    // A name of blanks only counts as missing and the node count takes its place: an axis named
    // "Yoke" becomes "Axis_Yoke", an unnamed one at count 7 "Axis_7". A usable name is appended
    // untrimmed.
    if (!TrimAsciiWhitespace(text).empty()) {
        name += text;
    } else {
        name += std::to_string(nodeCount);
    }
    return name;
}
