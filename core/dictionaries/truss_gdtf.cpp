/*
 * Packs a truss's names, sizes, weight and model files into a GDTF archive. WriteTrussGdtf checks
 * the geometry, writes the XML text into a scratch folder and hands that file and the models,
 * under fixed entry names, to WriteZipFromFiles, which fills a temporary file and renames it over
 * the output. The XML names the model without folder or extension, so its text and the entry names
 * have to change together. The identifier in it hashes a text key built from the same input, so a
 * change to the slugs or number formats alters the identifiers of existing trusses.
 */
#include "core/dictionaries/truss_gdtf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

#include <tinyxml2.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/base/zip_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = 4096;

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// A float as printf's "%.8g" writes it, whatever the process locale.
std::string FormatFloat8(float value) {
    // The classic locale keeps the decimal point a ".", where a global locale may set a comma.
    // Trailing zeros are dropped: 2500 mm, passed as 2.5, gives "2.5", and 2000 mm gives "2".
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(8) << static_cast<double>(value);
    return out.str();
}

// Fixed decimals hide tiny differences from the key: 2000 and 2000.0002 both give "2000.000".
std::string FormatFixed3(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(3) << static_cast<double>(value);
    return out.str();
}

std::string GenericPathText(const fs::path& path) {
    std::string text = PathToUtf8String(path);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// The text is an argument to "%s" and not the format itself, so a percent sign in a type key is
// logged as it stands.
void LogFixtureTypeId(const std::string& typeKey, const std::string& id) {
    wxLogger(wxLOG_Message, "core/truss_gdtf_builder", __LINE__, "BuildStableFixtureTypeId", wxLOG_COMPONENT)
        .Log("%s", wxString::FromUTF8("Truss GDTF FixtureTypeID generated typeKey='" + typeKey + "' fixtureTypeId='" +
                                      id + "'"));
}

// Removes a scratch folder when the scope ends; errors are ignored.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

// The mode a new file gets from the process's umask.
mode_t NewFileMode() {
    // umask reports the mask only by replacing it, so it is set to 0 and put back at once. With a
    // mask of 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string HashToUuidText(const std::string& key) { return MakeNameBasedUuid(key); }

std::string SlugifyIdPart(const std::string& value, const std::string& fallback) {
    std::string slug;
    // Other bytes only set this flag; the "_" is written before the next letter or digit, so none
    // can end the slug, and the test for an empty slug keeps it off the start. " Foo--Bar 30 "
    // becomes "foo_bar_30". Bytes of non-ASCII UTF-8 characters count as separators.
    bool pendingSeparator = false;
    for (const char c : value) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit) {
            if (pendingSeparator && !slug.empty())
                slug += '_';
            pendingSeparator = false;
            slug += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else {
            pendingSeparator = true;
        }
    }
    return slug.empty() ? fallback : slug;
}

std::string BuildStableFixtureTypeKey(const TrussGdtfInput& input) {
    // Appended part by part ("|" + part would build each part twice).
    std::string key = "corvalume-truss-type:v2|";
    key += input.typeKey;
    // The order of the parts and the fallback words belong to the hashed text: changing them
    // changes the identifiers.
    for (const std::string& part :
         {SlugifyIdPart(input.manufacturer, "manufacturer"), SlugifyIdPart(input.model, "model"),
          SlugifyIdPart(GenericPathText(input.geometryPath), "geometry"),
          SlugifyIdPart(GenericPathText(input.symbolPath), "symbol"), FormatFixed3(input.lengthMm),
          FormatFixed3(input.widthMm), FormatFixed3(input.heightMm), FormatFixed3(input.weightKg)}) {
        key += '|';
        key += part;
    }
    return key;
}

std::string BuildStableFixtureTypeId(const TrussGdtfInput& input) {
    const std::string id = HashToUuidText(BuildStableFixtureTypeKey(input));
    LogFixtureTypeId(input.typeKey, id);
    return id;
}

std::string BuildTrussDescriptionXml(const TrussGdtfInput& input) {
    using tinyxml2::XMLElement;
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    XMLElement* root = document.NewElement("GDTF");
    root->SetAttribute("DataVersion", "1.2");
    document.InsertEndChild(root);

    const std::string name = input.model.empty() ? std::string("Truss") : input.model;
    XMLElement* type = root->InsertNewChildElement("FixtureType");
    type->SetAttribute("Name", name.c_str());
    type->SetAttribute("ShortName", name.c_str());
    type->SetAttribute("Manufacturer", input.manufacturer.c_str());
    type->SetAttribute("FixtureTypeID", BuildStableFixtureTypeId(input).c_str());

    XMLElement* attributes = type->InsertNewChildElement("AttributeDefinitions");
    for (const char* child : {"ActivationGroups", "FeatureGroups", "Features", "Attributes"})
        attributes->InsertNewChildElement(child);

    XMLElement* model = type->InsertNewChildElement("Models")->InsertNewChildElement("Model");
    model->SetAttribute("Name", "Main");
    // The input is in millimetres, the XML in metres; ReadTrussGdtf multiplies by 1000 on the way
    // back.
    model->SetAttribute("Length", FormatFloat8(input.lengthMm / 1000.0f).c_str());
    model->SetAttribute("Width", FormatFloat8(input.widthMm / 1000.0f).c_str());
    model->SetAttribute("Height", FormatFloat8(input.heightMm / 1000.0f).c_str());
    model->SetAttribute("PrimitiveType", "Base");
    // A base name only: WriteTrussGdtf stores the files as main.glb or main.3ds and main.svg, and
    // the reader adds folder and extension again.
    model->SetAttribute("File", "main");

    XMLElement* geometry = type->InsertNewChildElement("Geometries")->InsertNewChildElement("Geometry");
    geometry->SetAttribute("Name", "Root");
    // The links go by name: the mode points to geometry "Root", which points to model "Main", so
    // both ends of a link have to be renamed together.
    geometry->SetAttribute("Model", "Main");

    XMLElement* mode = type->InsertNewChildElement("DMXModes")->InsertNewChildElement("DMXMode");
    mode->SetAttribute("Name", "Default");
    mode->SetAttribute("Geometry", "Root");
    for (const char* child : {"DMXChannels", "Relations", "FTMacros"})
        mode->InsertNewChildElement(child);

    XMLElement* weight = type->InsertNewChildElement("PhysicalDescriptions")
                             ->InsertNewChildElement("Properties")
                             ->InsertNewChildElement("Weight");
    weight->SetAttribute("Value", FormatFloat8(input.weightKg).c_str());

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

bool AssignTrussInputFile(TrussGdtfInput& input, const std::string& utf8Path) {
    if (utf8Path.empty())
        return false;
    const fs::path path = Utf8StringToPath(utf8Path);
    const std::string extension = core::LowerCaseExtension(path);
    if (extension != ".glb" && extension != ".3ds" && extension != ".svg")
        return false;
    if (!core::PathExists(path, kTrussTestFailure))
        return false;
    // A symbol is stored but answered with false, so that ExportTrussGdtf, which tries its second
    // path on false, goes on looking for geometry.
    if (extension == ".svg") {
        input.symbolPath = path;
        return false;
    }
    input.geometryPath = path;
    return true;
}

bool WriteTrussGdtf(const TrussGdtfInput& input, const fs::path& outputPath, std::string* error) {
    const std::string extension = PathToUtf8String(input.geometryPath.extension());
    if (extension != ".glb" && extension != ".3ds") {
        SetError(error, "Only .glb and .3ds truss geometry is supported");
        return false;
    }

    // A private staging folder of its own for every write.
    ScratchFolder staging;
    // The guard is destroyed only after the final return expression has run, so description.xml is
    // still on disk while the archive is built.
    try {
        staging.path = zip_utils::CreateScratchFolder(
            "corvalume-truss-gdtf-" + SlugifyIdPart(PathToUtf8String(outputPath.stem()), "truss") + "-");
    } catch (const fs::filesystem_error&) {
        SetError(error, "Failed to write description.xml");
        return false;
    }
    const fs::path description = staging.path / "description.xml";
    {
        std::ofstream out(description, std::ios::binary | std::ios::trunc);
        if (!out) {
            SetError(error, "Failed to write description.xml");
            return false;
        }
        out << BuildTrussDescriptionXml(input);
        // Buffered bytes may reach the disk only at the close, so the stream is tested after it; a
        // full disk can show up here.
        out.close();
        if (!out) {
            SetError(error, "Failed to write description.xml");
            return false;
        }
    }

    std::vector<std::pair<std::string, fs::path>> entries;
    entries.emplace_back("description.xml", description);
    entries.emplace_back(extension == ".glb" ? "models/gltf/main.glb" : "models/3ds/main.3ds", input.geometryPath);
    if (!input.symbolPath.empty() && input.symbolPath.extension() == ".svg")
        entries.emplace_back("models/svg/main.svg", input.symbolPath);

    if (outputPath.has_parent_path()) {
        std::error_code ec;
        // The result is ignored: without the folder, the temporary file beside the output cannot
        // be opened, and that is reported.
        fs::create_directories(outputPath.parent_path(), ec);
    }
    return WriteZipFromFiles(outputPath, entries, error);
}

bool WriteZipFromFiles(const fs::path& outputPath, const std::vector<std::pair<std::string, fs::path>>& entries,
                       std::string* error) {
    // The archive is built beside the output and renamed over it once it is
    // complete, so a failed write never destroys the file that was there.
    SiblingTemporaryFile temp(outputPath);
    const int fd = temp.Descriptor();
    if (fd < 0) {
        SetError(error, "Failed to open destination file");
        return false;
    }

    bool ok = true;
    std::string failure = "Failed to write destination file";
    {
        wxLogNull quiet;
        // The wx stream closes the descriptor it is given, so it gets a duplicate; `fd` stays open
        // for the fsync and fchmod that follow once the streams are gone.
        const int streamFd = ::dup(fd);
        if (streamFd < 0) {
            ::close(fd);
            SetError(error, "Failed to open destination file");
            return false;
        }
        wxFileOutputStream out(streamFd);
        wxZipOutputStream zip(out, -1, wxConvUTF8);
        char buffer[kCopyBlock];
        for (const auto& [name, source] : entries) {
            auto* entry = new wxZipEntry(wxString::FromUTF8(name), wxDateTime::Now());
            entry->SetMethod(wxZIP_METHOD_DEFLATE);
            if (!zip.PutNextEntry(entry)) {
                ok = false;
                break;
            }
            std::ifstream in(source, std::ios::binary);
            if (!in) {
                failure = "Failed to read source file: " + PathToUtf8String(source);
                ok = false;
                break;
            }
            // The last read is usually short and sets eof and fail, which ends the loop, while
            // gcount tells how many bytes are valid. A 5000-byte file takes two rounds, 4096 and
            // 904 bytes; an empty one writes nothing and still gets its entry.
            while (in) {
                in.read(buffer, sizeof buffer);
                const std::streamsize got = in.gcount();
                if (got > 0 && !zip.Write(buffer, static_cast<std::size_t>(got)).IsOk()) {
                    ok = false;
                    break;
                }
            }
            // Reaching the end of the file is no error; badbit marks a read that broke off.
            if (ok && in.bad()) {
                failure = "Failed to read source file: " + PathToUtf8String(source);
                ok = false;
            }
            if (!ok || !zip.CloseEntry()) {
                ok = false;
                break;
            }
        }
        // Closing writes the ZIP's central directory, without which the archive cannot be read.
        // Both closes run after a failure too and can only turn `ok` to false.
        if (!zip.Close())
            ok = false;
        if (!out.Close())
            ok = false;
    }

    struct stat info {};
    // The rename carries the temporary file's mode along, so the mode of the file being replaced,
    // or the umask default for a new one, is set before it.
    const mode_t mode = ::stat(outputPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();
    // The data goes to disk before the rename, so a crash does not leave the output name on
    // content that was never written.
    if (::fsync(fd) != 0 || ::fchmod(fd, mode) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        SetError(error, failure);
        return false;
    }
    if (::rename(temp.Path().c_str(), outputPath.c_str()) != 0) {
        SetError(error, "Failed to open destination file");
        return false;
    }
    temp.Keep();
    return true;
}
