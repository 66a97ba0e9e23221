/*
 * Turns the records of a scene into the elements of an MVR description and registers the model and
 * GDTF files they name under archive entries. WriteSceneItem is the hub: it picks the writer for
 * an item's kind, marks the item as written and then fills its ChildList with what PlanNests
 * assigned to it. Scene records hold world placements, so a writer gets an ExportFrame of the
 * owning element and converts to a local placement through it. The contexts carry the shared
 * state: the resource registry, the written items, the GDTF entry per truss type and the patches
 * per entry. The id table and the nest plan are read while elements are written, so both have to
 * be made first, from the same scene object, which must stay unchanged until the export ends.
 */
#include "mvr/export/mvr_export_writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <locale>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include <tinyxml2.h>

#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/dmx_address.h"
#include "core/scene/glb_writer.h"
#include "core/base/path_utils.h"
#include "core/scene/primitive_mesh.h"
#include "core/config/project_utils.h"
#include "core/base/text_utils.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"
#include "core/base/uuid_utils.h"
#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_helpers.h"
#include "mvr/export/mvr_export_validator.h"
#include "mvr/export/mvr_export_xml.h"

namespace fs = std::filesystem;
using XMLDocument = ExportXmlDocument;
using XMLElement = ExportXmlElement;

namespace {

// The two file names are tried in this order by FindFallbackFixtureGdtf; the second one is reached
// when the first is not in the installed fixture library.
constexpr const char kFallbackGdtfName[] = "Dummy 1ch.gdtf";
constexpr const char kLegacyFallbackGdtfName[] = "Generic 1ch.gdtf";

// The number as a classic-locale stream writes a float with the given
// precision (general format, "%.*g").
std::string FormatGeneral(double value, int precision) {
    // The callers here ask for 6 or 8 digits, so even a text like "-1.2345678e-05" is far shorter
    // than the buffer. std::to_chars writes no terminating zero, hence the string is built from
    // the end pointer. General format drops trailing zeros: 2500 stays "2500", and a float 0.1
    // with 8 digits gives "0.1" rather than its binary tail.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

// Writes the element for an empty text too, which OriginalGDTFSpec relies on. The new element is
// returned so that a caller can add attributes such as a unit to it after it has been placed.
XMLElement* AddTextChild(XMLDocument& doc, XMLElement* parent, const char* name, const std::string& text) {
    XMLElement* child = doc.NewElement(name);
    child->SetText(text.c_str());
    parent->InsertEndChild(child);
    return child;
}

// For values whose absence means the same as empty; a required element has to go through
// AddTextChild instead.
void AddTextChildIfAny(XMLDocument& doc, XMLElement* parent, const char* name, const std::string& text) {
    if (!text.empty()) {
        AddTextChild(doc, parent, name, text);
    }
}

// Nothing for the identity: MVR reads an element without Matrix as placed
// by the identity.
void AddMatrixChild(XMLDocument& doc, XMLElement* parent, const Matrix& matrix) {
    // The comparison is exact, so a placement that differs from the identity in a single bit is
    // still written, and MatrixToExactString keeps it for the next import.
    if (!(matrix == Matrix{})) {
        AddTextChild(doc, parent, "Matrix", MatrixToExactString(matrix));
    }
}

// Parses each XML text and appends copies of its elements to `parent`;
// a text that does not parse is skipped. Returns the appended elements.
std::vector<XMLElement*> AppendXmlTexts(XMLDocument& doc, XMLElement* parent, const std::vector<std::string>& texts) {
    std::vector<XMLElement*> appended;
    for (const std::string& text : texts) {
        // The parsed document lives for one round of the loop, so its elements cannot be moved
        // into the export; they are cloned into `doc` instead. Whitespace is preserved to keep
        // texts as they were read.
        tinyxml2::XMLDocument parsed(true, tinyxml2::PRESERVE_WHITESPACE);
        if (parsed.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
            continue;
        }
        // One text may hold several top-level elements; each is copied, so the result can have
        // more entries than `texts`.
        for (const tinyxml2::XMLElement* element = parsed.FirstChildElement(); element;
             element = element->NextSiblingElement()) {
            XMLElement* copy = doc.Clone(*element);
            parent->InsertEndChild(copy);
            appended.push_back(copy);
        }
    }
    return appended;
}

// The program's own Data block in a new UserData appended to the element.
XMLElement* AppendOwnData(XMLDocument& doc, XMLElement* element, bool withVersion = true) {
    // A new UserData is added on each call, so calling this twice for one element gives two of
    // them. Callers here gather their content first and call it once. The returned Data block is
    // already in place and is filled by the caller.
    XMLElement* userData = element->InsertNewChildElement("UserData");
    XMLElement* data = userData->InsertNewChildElement("Data");
    data->SetAttribute("provider", "Corvalume");
    if (withVersion) {
        data->SetAttribute("ver", "1.0");
    }
    (void)doc;
    return data;
}

// Falls back to 1 when the uuid is not in the table or its number is below 1, so that the id
// elements get a positive number in every case.
int NumberFromIds(const ExportIdTable& ids, const std::string& uuid) {
    const auto entry = ids.find(uuid);
    return entry != ids.end() && entry->second.number >= 1 ? entry->second.number : 1;
}

// The source when it names an existing file; otherwise empty, with one WARN
// line naming the file, the item and what the export does instead.
std::string ExistingSourceOrWarn(const ExportResourceRegistry& registry, const std::string& source,
                                 const std::string& what, const std::string& instead) {
    // An empty source means the item names no file at all, which is not worth a warning; only a
    // file that was named and cannot be found is reported.
    if (source.empty()) {
        return {};
    }
    if (ExportSourceExists(registry, source)) {
        return source;
    }
    LogExportWarning("MVR export: file '" + source + "' of " + what + " does not exist; " + instead);
    return {};
}

std::string DescribeItem(const char* kind, const std::string& name, const std::string& uuid) {
    return std::string(kind) + " '" + name + "' (uuid=" + uuid + ")";
}

// Scales the three axes of a placement, the offset unchanged.
void ScaleAxes(Matrix& matrix, float su, float sv, float sw) {
    // Multiplying each axis column by its own factor scales the shape along its own axes before it
    // is rotated and moved. With u = (0, 1, 0) and su = 2 the result is (0, 2, 0): twice as long
    // along the shape's x axis, which points along y in the parent.
    for (int i = 0; i < 3; ++i) {
        matrix.u[i] *= su;
        matrix.v[i] *= sv;
        matrix.w[i] *= sw;
    }
}

// The placement of the symbol's first geometry within its symbol
// definition (identity when the scene does not know it).
Matrix FirstSymdefGeometryPlacement(const MvrScene& scene, const std::string& symdef) {
    // The geometry list wins over the single matrix. A definition whose list exists but is empty
    // still falls through to that matrix, and then to the identity.
    if (const auto list = scene.symdefGeometries.find(symdef);
        list != scene.symdefGeometries.end() && !list->second.empty()) {
        return list->second.front().transform;
    }
    if (const auto matrix = scene.symdefMatrices.find(symdef); matrix != scene.symdefMatrices.end()) {
        return matrix->second;
    }
    return Matrix{};
}

void WriteTrussInfo(XMLDocument& doc, XMLElement* element, const Truss& truss, const std::string& key,
                    const std::string& spec) {
    XMLElement* data = AppendOwnData(doc, element);
    // The block is the truss's own: it says neither its uuid nor its GDTF
    // file again, which the element carries.
    XMLElement* info = data->InsertNewChildElement("TrussInfo");
    AddTextChildIfAny(doc, info, "Manufacturer", truss.manufacturer);
    AddTextChildIfAny(doc, info, "Model", truss.model);
    WriteValueWithUnit(doc, info, "Length", truss.lengthMm, "mm");
    WriteValueWithUnit(doc, info, "Width", truss.widthMm, "mm");
    WriteValueWithUnit(doc, info, "Height", truss.heightMm, "mm");
    WriteValueWithUnit(doc, info, "Weight", truss.weightKg, "kg");
    AddTextChildIfAny(doc, info, "CrossSection", truss.crossSection);
    AddTextChildIfAny(doc, info, "ModelFile", truss.modelFile);
    AddTextChildIfAny(doc, info, "HangPos", truss.positionName);
    // Only the codes 1 to 4 are turned into text by name; the value is checked as a number because
    // a stored representation outside that range should be written as "Unknown".
    const int code = static_cast<int>(truss.representation);
    AddTextChild(doc, info, "Representation",
                 code >= 1 && code <= 4 ? TrussRepresentationToString(truss.representation) : "Unknown");
    // The key under which the GDTF of this truss was looked up is stored with the values it was
    // made from, so that type and values stay together.
    AddTextChild(doc, info, "TypeKey", key);
    // The block holds the name and type values as stored: on import they
    // win over those of the type GDTF (a truss without name stays without).
    AddTextChild(doc, info, "StoredValues", "true");
}

// The type GDTF of a truss type met for the first time: its own file, or
// one generated into the export's scratch folder.
std::string ResolveTrussTypeSource(TrussWriterContext& context, const Truss& truss, const std::string& key) {
    // The truss's own GDTF comes first. Without one, a model file counts as the type when its
    // extension is exactly ".gdtf", in lower case. Whatever is chosen here must also exist, or a
    // file is generated below.
    std::string source = truss.gdtfSpec;
    if (source.empty() && PathToUtf8String(PathFromUtf8(truss.modelFile).extension()) == ".gdtf") {
        source = truss.modelFile;
    }
    source = ExistingSourceOrWarn(context.registry, source, DescribeItem("truss", truss.name, truss.uuid),
                                  "a truss type GDTF is generated instead");
    // An existing file is used as it is. Without a scratch folder nothing can be generated, so the
    // empty source goes back and the truss may end up without a GDTFSpec.
    if (!source.empty() || context.scratchFolder.empty()) {
        return source;
    }
    // The name comes from the type key, so different types get different files in the shared
    // scratch folder and the same type gets the same name on each export. A hash of 0x1f, for
    // example, gives "truss_type_1f.gdtf".
    const std::uint64_t hash = Fnv1a64(key.data(), key.size());
    std::ostringstream name;
    name << "truss_type_" << std::hex << hash << ".gdtf";
    const fs::path target = PathFromUtf8(context.scratchFolder) / name.str();
    // The paths are made absolute in a copy; the scene's truss keeps its relative references,
    // which are still needed when its element is written.
    Truss input = truss;
    // Relative model paths are read against the scene's folder.
    for (std::string* file : {&input.symbolFile, &input.modelFile}) {
        if (!file->empty()) {
            *file = ResolveResourceSourcePath(context.registry.basePath, *file);
        }
    }
    // If generating fails, the empty string below makes the caller write the truss without
    // GDTFSpec and GDTFMode instead of naming a file that is not there.
    if (ExportTrussGdtf(input, target)) {
        return PathToUtf8String(target);
    }
    return {};
}

}  // namespace

// Gives the archive entry for a model file, or an empty string when the file is missing. Results
// are remembered under the source text as it was passed in, so later items that use the same text
// get the same entry without a new look at the disk. `what` and `instead` serve the warning alone.
std::string ExportModelFiles::Register(const std::string& source, const std::string& fallbackName,
                                       const std::string& what, const std::string& instead) {
    if (const auto known = entryBySource_.find(source); known != entryBySource_.end()) {
        return known->second;
    }
    // A missing file is not remembered, so each item that names it gets its own warning line with
    // its own name and uuid.
    if (ExistingSourceOrWarn(registry_, source, what, instead).empty()) {
        return {};
    }
    std::string entry = RegisterGeometry(registry_, source, fallbackName);
    entryBySource_.emplace(source, entry);
    return entry;
}

// ---- ids ----

ExportIdTable AssignExportFixtureIds(const MvrScene& scene) {
    // The numbers taken before any is handed out, sorted; a number handed
    // out is above every number looked at so far, so the free-number walk
    // never needs to see it again.
    std::vector<int> used = KeptElementNumbers(scene);
    // The same precedence as in WriteFixtureElement: the numeric id, then the plain id, and 0 for
    // "has none". Both places must agree, or the written number would differ from the one reserved
    // here.
    const auto storedNumber = [](const Fixture& fixture) {
        if (fixture.fixtureIdNumeric >= 1) {
            return fixture.fixtureIdNumeric;
        }
        return fixture.fixtureId >= 1 ? fixture.fixtureId : 0;
    };
    // All stored numbers are collected before the first free one is handed out. Otherwise a
    // fixture without a number could be given 5 just before another fixture turns up that has 5
    // already. Two fixtures that store the same number both keep it.
    for (const auto& [key, fixture] : scene.fixtures) {
        if (const int number = storedNumber(fixture); number >= 1) {
            used.push_back(number);
        }
    }
    // The walk in `nextFree` moves through the list once and never goes back, which works only on
    // ascending numbers.
    std::sort(used.begin(), used.end());
    int counter = 1;
    auto next = used.begin();
    // Hands out the lowest number that is neither taken nor handed out before. With 1, 2 and 4
    // taken, the counter steps over 1 and 2 and gives 3; the next call finds 4 taken and gives 5.
    // Duplicates in the list do no harm, since entries below the counter are skipped. After the
    // last taken number it simply counts on.
    const auto nextFree = [&]() {
        for (;;) {
            while (next != used.end() && *next < counter) {
                ++next;
            }
            if (next == used.end() || *next != counter) {
                break;
            }
            ++counter;
        }
        return counter++;
    };
    ExportIdTable ids;
    ids.reserve(scene.fixtures.size() + scene.trusses.size() + scene.supports.size() + scene.sceneObjects.size());
    // Fixtures come first, so those without a number get the lowest free ones; trusses, supports
    // and scene objects then continue the same counter.
    for (const auto& [key, fixture] : scene.fixtures) {
        ExportIdEntry entry;
        entry.number = storedNumber(fixture);
        if (entry.number < 1) {
            entry.number = nextFree();
        }
        // The id text is free text and independent of the number: " 101A " becomes "101A", while
        // an empty text becomes the number, for instance "7".
        entry.fixtureIdText = TrimWhitespace(fixture.fixtureIdText);
        if (entry.fixtureIdText.empty()) {
            entry.fixtureIdText = std::to_string(entry.number);
        }
        ids.insert_or_assign(key, std::move(entry));
    }
    // These kinds bring no stored number here, so each takes a fresh one, and the trimmed name
    // serves as id text. The table is shared by all kinds: if one uuid occurs in two of them, the
    // entry added last replaces the earlier one.
    const auto addNamed = [&](const std::string& key, const std::string& name) {
        ExportIdEntry entry;
        entry.number = nextFree();
        entry.fixtureIdText = TrimWhitespace(name);
        if (entry.fixtureIdText.empty()) {
            entry.fixtureIdText = std::to_string(entry.number);
        }
        ids.insert_or_assign(key, std::move(entry));
    };
    for (const auto& [key, truss] : scene.trusses) {
        addNamed(key, truss.name);
    }
    for (const auto& [key, support] : scene.supports) {
        addNamed(key, support.name);
    }
    // Scene objects pass no name, so their id text is the assigned number.
    for (const auto& [key, object] : scene.sceneObjects) {
        addNamed(key, std::string());
    }
    return ids;
}

// ---- frames ----

bool InvertMatrix(const Matrix& m, Matrix& inverse) {
    // Columns u, v, w form R; inverse R^-1 = adj(R) / det.
    const double a = m.u[0], b = m.v[0], c = m.w[0];
    const double d = m.u[1], e = m.v[1], f = m.w[1];
    const double g = m.u[2], h = m.v[2], i = m.w[2];
    // The determinant is computed in double, although the matrix holds floats, to keep rounding
    // small in the differences of products.
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const double scale = std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d), std::abs(e), std::abs(f),
                                   std::abs(g), std::abs(h), std::abs(i)});
    // The limit grows with the cube of the largest entry because a determinant does so too. A
    // placement scaled evenly by 0.001 has a determinant of 1e-9 against a limit of 1e-21 and is
    // accepted, while one flattened along an axis is refused whatever its size. A NaN among the
    // entries gives a determinant that is not finite. On refusal `inverse` is left untouched.
    if (!std::isfinite(det) || scale == 0.0 || std::abs(det) <= 1e-12 * scale * scale * scale) {
        return false;
    }
    const double r[3][3] = {
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    };
    // The result is collected apart and assigned at the end, so the caller may pass the same
    // object as input and output.
    Matrix out;
    for (int row = 0; row < 3; ++row) {
        out.u[row] = static_cast<float>(r[row][0]);
        out.v[row] = static_cast<float>(r[row][1]);
        out.w[row] = static_cast<float>(r[row][2]);
        // The inverse offset is the original one run through the inverted axes and negated. With
        // the x axis scaled by 2 and an offset of (10, 0, 0), this gives (-5, 0, 0), so the point
        // at x = 10 maps back to 0.
        out.o[row] = static_cast<float>(-(r[row][0] * m.o[0] + r[row][1] * m.o[1] + r[row][2] * m.o[2]));
    }
    inverse = out;
    return true;
}

// The inverse is computed once per owner and then used for each of its children. When there is
// none, `invertible_` keeps the other methods away from `inverse_`.
ExportFrame::ExportFrame(const Matrix& ownerWorld) : owner_(ownerWorld) {
    invertible_ = InvertMatrix(ownerWorld, inverse_);
}

// Solves owner * local = world for the local placement. With an owner at x = 3000 and an item at x
// = 5000, the item is written at x = 2000. For an owner that cannot be inverted the world
// placement is returned unchanged; WriteGroupObject checks Invertible() first to choose otherwise.
Matrix ExportFrame::Place(const Matrix& world) const {
    if (!invertible_) {
        return world;
    }
    return MultiplyMatrix(inverse_, world);
}

// Returns the placement as it was read if it still leads to exactly this world placement. Going
// through the inverse would change the last bits, so an unedited item would drift a little with
// each import and export. The test needs no inverse and so also holds for an owner without one.
Matrix ExportFrame::PlaceKeeping(const Matrix& world, const Matrix& local) const {
    if (MultiplyMatrix(owner_, local) == world) {
        return local;
    }
    return Place(world);
}

// ---- small shared pieces ----

std::string GroupItemKey(int kind, const std::string& uuid) { return std::to_string(kind) + ":" + uuid; }

// Zero stands for "not given" and writes nothing. Required numbers, such as a fixture's
// UnitNumber, must not go through here.
void WriteIntChild(XMLDocument& doc, XMLElement* parent, const char* name, int value) {
    if (value != 0) {
        AddTextChild(doc, parent, name, std::to_string(value));
    }
}

// Tells whether a named file is on disk, without registering it. Positive answers are cached in
// the registry under the text as given; a negative answer is checked again the next time.
bool ExportSourceExists(const ExportResourceRegistry& registry, const std::string& source) {
    if (source.empty()) {
        return false;
    }
    // A file found once counts as there for the rest of the export (no
    // export removes a source); the registry's canonical key is not needed
    // to tell whether the file is there.
    if (registry.existingSources.count(source) != 0) {
        return true;
    }
    // Relative paths are read against the scene's folder. IsAbsoluteReference is asked as well, so
    // that a reference it counts as absolute is not joined to that folder even where the path type
    // calls it relative.
    fs::path path = PathFromUtf8(source);
    if (path.is_relative() && !registry.basePath.empty() && !IsAbsoluteReference(source)) {
        path = PathFromUtf8(registry.basePath) / path;
    }
    if (!fs::exists(path)) {
        return false;
    }
    registry.existingSources.insert(source);
    return true;
}

// The search runs once per process, also when several threads call at the same time. Its result
// stays, including "nothing found", so a library file added later is seen only after a restart.
std::string FindFallbackFixtureGdtf() {
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] {
        const fs::path folder = ProjectUtils::GetInstalledLibraryPath("fixtures");
        for (const char* name : {kFallbackGdtfName, kLegacyFallbackGdtfName}) {
            std::error_code ec;
            // The overload with an error code makes an unreadable folder count as "not there" and
            // lets the loop go on to the second name.
            if (fs::is_regular_file(folder / name, ec)) {
                found = PathToUtf8String(folder / name);
                return;
            }
        }
    });
    return found;
}

// Trusses with equal keys share one type GDTF. The key has nine fields joined by "|": GDTF file,
// model file, manufacturer, model, cross section, and four sizes and weights. Six digits hide
// float noise, so 2500 and 2500.0002 both give "2500". TrussTypeKeyOf depends on the two files
// being the first two fields.
std::string MakeTrussTypeKey(const Truss& truss) {
    return TrimWhitespace(truss.gdtfSpec) + "|" + TrimWhitespace(truss.modelFile) + "|" +
           TrimWhitespace(truss.manufacturer) + "|" + TrimWhitespace(truss.model) + "|" +
           TrimWhitespace(truss.crossSection) + "|" + FormatGeneral(truss.lengthMm, 6) + "|" +
           FormatGeneral(truss.widthMm, 6) + "|" + FormatGeneral(truss.heightMm, 6) + "|" +
           FormatGeneral(truss.weightKg, 6);
}

// Gives the key to group a truss by: the one read with it while that still describes it, otherwise
// a fresh one. This keeps a truss in its earlier type although its file references have changed in
// the meantime.
std::string TrussTypeKeyOf(const Truss& truss) {
    std::string key = MakeTrussTypeKey(truss);
    const std::string& read = truss.typeKey;
    // The key as read is considered only while the truss still points to the same GDTF it noted in
    // `auxGdtf`. Once another GDTF is chosen, or none was noted, the fresh key counts.
    if (read.empty() || TrimWhitespace(truss.auxGdtf).empty() ||
        TrimWhitespace(truss.auxGdtf) != TrimWhitespace(truss.gdtfSpec)) {
        return key;
    }
    // The type values: everything after the GDTF file and the model file.
    const auto values = [](const std::string& text) -> std::optional<std::string_view> {
        // Finds the second "|" and returns the text from there on. For "a.gdtf|b.3ds|Maker|T1|..."
        // this is "|Maker|T1|...". A text with fewer than two separators has no comparable values.
        const std::size_t first = text.find('|');
        const std::size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        if (second == std::string::npos) {
            return std::nullopt;
        }
        return std::string_view(text).substr(second);
    };
    const auto readValues = values(read);
    const auto ownValues = values(key);
    // Equal values with different files give the key as read; a length changed from 2000 to 3000
    // gives the fresh one. The compared views point into `read` and `key`, which both live until
    // the return.
    return readValues && ownValues && *readValues == *ownValues ? read : key;
}

// Makes a file name for a type GDTF: the model name if there is one, else a name from the length,
// else "truss". A length of 2500 mm is 2.5 m and is rounded to "truss 3m"; 400 mm rounds to 0 and
// falls back to "truss". The upper bound keeps the conversion to an integer in range.
std::string MakeTrussSidecarFileName(const Truss& truss) {
    std::string base = TrimWhitespace(truss.model);
    if (base.empty() && truss.lengthMm > 0.0f) {
        const double metres = std::round(static_cast<double>(truss.lengthMm) / 1000.0);
        if (metres > 0.0 && metres < 1e9) {
            base = "truss " + std::to_string(static_cast<long long>(metres)) + "m";
        }
    }
    if (base.empty()) {
        base = "truss";
    }
    // A model such as "Box 2.5m" has a dot but is no file name with an
    // extension: only a name that already ends in ".gdtf" keeps its end.
    if (base.size() < 5 || ToLower(base.substr(base.size() - 5)) != ".gdtf") {
        // "Box 2.5m" becomes "Box 2.5m.gdtf", while "Box.GDTF" is left as it is, because the
        // ending is compared in lower case.
        base += ".gdtf";
    }
    return SanitizeFileName(base, "truss.gdtf");
}

// ---- fixtures ----

void WriteFixtureElement(FixtureWriterContext& context, XMLElement* parent, const Fixture& fixture,
                         const ExportFrame& frame) {
    XMLDocument& doc = context.doc;
    // The seed of a fallback uuid, made only when one is needed.
    const auto seed = [&fixture] {
        // Uuid, name and placement together make the seed, so an unchanged scene gives the same
        // fallback uuid on each export.
        return "mvr-export-fixture:" + fixture.uuid + ":" + fixture.name + ":" + MatrixToString(fixture.transform);
    };
    // NormalizeUuid gives an empty text for what it does not accept; such a fixture gets a uuid
    // derived from its seed.
    std::string uuid = NormalizeUuid(fixture.uuid);
    if (uuid.empty()) {
        LogExportWarning("Fixture '" + fixture.name + "' has non-canonical UUID '" + fixture.uuid +
                         "'. Applying deterministic fallback UUID for export.");
        uuid = MakeNameBasedUuid(seed());
    }
    // The first fixture written with a uuid keeps it. Two stored uuids can also meet here after
    // normalization, which is why the check uses the normalized form.
    if (context.usedFixtureUuids.count(uuid) != 0) {
        LogExportWarning("Fixture UUID collision detected during export for '" + fixture.name + "' (uuid=" + uuid +
                         "). Applying controlled fallback UUID.");
        // Tries the seed with "#1", "#2" and so on until a uuid is free. Each try is derived from
        // the seed, so the result can be repeated for the same scene written in the same order.
        for (int n = 1;; ++n) {
            uuid = MakeNameBasedUuid(seed() + "#" + std::to_string(n));
            if (context.usedFixtureUuids.count(uuid) == 0) {
                break;
            }
        }
    }
    context.usedFixtureUuids.insert(uuid);

    std::string displayName = TrimWhitespace(fixture.name);
    if (displayName.empty()) {
        displayName = "Fixture";
    }
    XMLElement* element = doc.NewElement("Fixture");
    element->SetAttribute("uuid", uuid.c_str());
    element->SetAttribute("name", displayName.c_str());

    // A fixture with a number of its own uses it directly; the table from AssignExportFixtureIds
    // is asked for the others.
    int number = 1;
    if (fixture.fixtureIdNumeric >= 1) {
        number = fixture.fixtureIdNumeric;
    } else if (fixture.fixtureId >= 1) {
        number = fixture.fixtureId;
    } else {
        number = NumberFromIds(context.exportIds, fixture.uuid);
    }
    std::string idText = TrimWhitespace(fixture.fixtureIdText);
    AddTextChild(doc, element, "FixtureID", idText.empty() ? std::to_string(number) : idText);
    AddTextChild(doc, element, "FixtureIDNumeric", std::to_string(number));
    // MVR 1.6 requires UnitNumber on every fixture; the stored value (0 when
    // none was given) reads back unchanged.
    AddTextChild(doc, element, "UnitNumber", std::to_string(fixture.unitNumber));
    WriteIntChild(doc, element, "CustomId", fixture.customId);
    WriteIntChild(doc, element, "CustomIdType", fixture.customIdType);

    const auto who = [&] { return "Fixture '" + displayName + "' (uuid=" + fixture.uuid + ")"; };
    // No GDTF of its own, or one whose file is missing.
    const bool missingOwnGdtf =
        fixture.gdtfSpec.empty() || !ExportSourceExists(context.gdtf.registry, fixture.gdtfSpec);
    // The project package keeps the fixture's own type (or none) when its
    // file is missing, so the fixture has it again once the file turns up.
    const bool keepOwnGdtf = missingOwnGdtf && context.keepMissingGdtf && context.unpackedGdtfSpecs &&
                             (fixture.gdtfSpec.empty() || IsValidArchiveFileName(fixture.gdtfSpec));
    // Three outcomes follow: the fixture's own file, its bare reference kept without a file, or
    // the installed fallback. `source` stays empty in the second case, and ExistingSourceOrWarn is
    // not called, so no warning about a fallback appears.
    std::string source = keepOwnGdtf ? std::string()
                                     : ExistingSourceOrWarn(context.gdtf.registry, fixture.gdtfSpec,
                                                            DescribeItem("fixture", displayName, fixture.uuid),
                                                            "the fallback GDTF is used instead");
    // The reference is noted because the archive will hold no such file: ValidateMvr16Export takes
    // this set to accept exactly these names. A fixture without any reference needs no entry.
    if (keepOwnGdtf) {
        if (!fixture.gdtfSpec.empty()) {
            context.unpackedGdtfSpecs->insert(fixture.gdtfSpec);
        }
    } else if (source.empty()) {
        source = FindFallbackFixtureGdtf();
        if (!source.empty()) {
            LogExport(Logger::INFO, who() + " has no GDTF. Using fallback '" +
                                        PathToUtf8String(PathFromUtf8(source).filename()) + "' for MVR export.");
        } else {
            LogExportWarning(who() + " has no GDTF and fallback '" + std::string(kFallbackGdtfName) +
                             " (legacy: " + kLegacyFallbackGdtfName + ")' is not available.");
        }
    }
    // A kept reference is written as it stands and is not registered, since there is no file to
    // pack for it.
    const std::string spec = keepOwnGdtf ? fixture.gdtfSpec : RegisterGdtf(context.gdtf, fixture.uuid, source);
    // A stand-in type is written with a mode of its own: the fixture's mode
    // names a mode of the missing file, which a reader cannot resolve.
    std::string mode = fixture.gdtfMode;
    if (missingOwnGdtf && !keepOwnGdtf && !source.empty()) {
        const std::vector<std::string> modes = GetGdtfModeNames(source);
        if (!modes.empty() && std::find(modes.begin(), modes.end(), mode) == modes.end()) {
            mode = modes.front();
        }
    }
    AddTextChildIfAny(doc, element, "GDTFSpec", spec);
    AddTextChildIfAny(doc, element, "GDTFMode", mode);
    AddTextChildIfAny(doc, element, "Focus", fixture.focus);
    AddTextChildIfAny(doc, element, "Function", fixture.function);
    if (!fixture.position.empty() || !fixture.positionName.empty()) {
        AddTextChildIfAny(doc, element, "Position",
                          ResolveExportPosition(context.positions, fixture.position, fixture.positionName));
    }
    // The type's own values come back from the type on import.
    float typeWeight = 0.0f;
    float typePower = 0.0f;
    if (keepOwnGdtf || missingOwnGdtf || !GetGdtfPhysicalProperties(source, typeWeight, typePower)) {
        typeWeight = 0.0f;
        typePower = 0.0f;
    }
    // A value equal to that of the type is left out. With a type of 25 kg, a fixture of 25 kg gets
    // no Weight and one of 27 kg does. Zero means "not given".
    if (fixture.powerConsumptionW != 0.0f && fixture.powerConsumptionW != typePower) {
        AddTextChild(doc, element, "PowerConsumption", FormatGeneral(fixture.powerConsumptionW, 8))
            ->SetAttribute("unit", "W");
    }
    if (fixture.weightKg != 0.0f && fixture.weightKg != typeWeight) {
        AddTextChild(doc, element, "Weight", FormatGeneral(fixture.weightKg, 8))->SetAttribute("unit", "kg");
    }
    // Only the form "#rrggbb" with its seven characters is converted; any other text gives no
    // Color element.
    if (fixture.color.size() == 7 && fixture.color[0] == '#') {
        AddTextChild(doc, element, "Color", HexColorToCie(fixture.color));
    }
    if (fixture.dmxInvertPan) {
        AddTextChild(doc, element, "DMXInvertPan", "true");
    }
    if (fixture.dmxInvertTilt) {
        AddTextChild(doc, element, "DMXInvertTilt", "true");
    }
    XMLElement* addresses = nullptr;
    if (!fixture.address.empty()) {
        const std::string text = TrimWhitespace(fixture.address);
        const core::dmx::Slot parsed = core::dmx::Read(text, core::dmx::Form::PatchText);
        // The patch is stored as Universe.Address but written as one absolute number. A text that
        // does not fit is reported with the reason and leaves `addresses` null, which the
        // following steps take into account.
        if (!core::dmx::FitsMvr(parsed)) {
            LogExportWarning("Skipping invalid DMX patch for fixture '" + fixture.name + "' (uuid=" + fixture.uuid +
                             "): '" + text + "' (expected Universe.Address with universe >= 1 and address in [1,512])");
        } else {
            addresses = element->InsertNewChildElement("Addresses");
            XMLElement* address = addresses->InsertNewChildElement("Address");
            address->SetAttribute("break", std::to_string(fixture.addressBreak).c_str());
            address->SetText(std::to_string(core::dmx::Absolute(parsed)).c_str());
        }
    }
    // An unpatched fixture keeps an empty Addresses (an invalid patch was
    // warned about and has none); the further breaks follow the first
    // address as they were read.
    if (!addresses &&
        (fixture.address.empty() || !fixture.breakAddresses.empty() || !fixture.addressNetworks.empty())) {
        // The condition makes sure that `addresses` exists whenever there is something to put into
        // it. It stays null only after an invalid patch without further breaks or networks; both
        // lists are empty then, so nothing below uses the null pointer.
        addresses = element->InsertNewChildElement("Addresses");
    }
    for (const core::dmx::Slot& extra : fixture.breakAddresses) {
        XMLElement* address = addresses->InsertNewChildElement("Address");
        address->SetAttribute("break", std::to_string(extra.dmxBreak).c_str());
        address->SetText(std::to_string(core::dmx::Absolute(extra)).c_str());
    }
    AppendXmlTexts(doc, addresses, fixture.addressNetworks);
    AppendXmlTexts(doc, element, fixture.extraTexts);
    Matrix asRead;
    // No matrix text, or one that cannot be parsed, counts as the identity, as for an element
    // without Matrix. PlaceKeeping then decides whether that is still where the fixture stands.
    if (fixture.matrixText.empty() || !ParseMatrixText(fixture.matrixText, asRead)) {
        asRead = Matrix{};
    }
    AddMatrixChild(doc, element, frame.PlaceKeeping(fixture.transform, asRead));

    // Only what the element does not say itself: the name as stored where
    // the element carries another (trimmed, or "Fixture" for none).
    XMLElement* info = doc.NewElement("FixtureInfo");
    // For a stored name " Spot " the element says "Spot", Script repeats "Spot" and InstanceName
    // keeps " Spot ". For an empty name Script is "Fixture" and InstanceName is absent.
    if (displayName != fixture.name) {
        AddTextChild(doc, info, "Script", displayName);
        AddTextChildIfAny(doc, info, "InstanceName", fixture.name);
    }
    // An automatic category shared by all fixtures of a type is left out. Without the set in the
    // context, or for a type not in it, the category is written with its source and reason.
    const bool derivedCategory = fixture.categorySource == "AutoFallback" && context.derivedCategoryTypes &&
                                 context.derivedCategoryTypes->count(FixtureCategoryTypeKey(fixture)) != 0;
    if (!derivedCategory) {
        AddTextChildIfAny(doc, info, "Category", fixture.category);
        AddTextChildIfAny(doc, info, "CategorySource", fixture.categorySource);
        AddTextChildIfAny(doc, info, "CategoryReason", fixture.categoryReason);
    }
    if (fixture.fixtureIdNumeric < 1 && fixture.fixtureId < 1) {
        // MVR needs ids the fixture did not have: it comes back without.
        AddTextChild(doc, info, "AssignedFixtureID", std::to_string(number));
        // The number and the text are recorded separately: a fixture may have had its own id text
        // and lacked just the number.
        if (idText.empty()) {
            AddTextChild(doc, info, "AssignedFixtureIDText", std::to_string(number));
        }
    }
    // OriginalGDTFSpec is written even when empty, so a fixture that had no GDTF is recorded as
    // such. Its `standIn` attribute names the entry written in its place.
    if (missingOwnGdtf && !keepOwnGdtf) {
        // The fallback stands in for a type whose file is missing (or for
        // none): the fixture's own reference and mode come back on import.
        AddTextChild(doc, info, "OriginalGDTFSpec", fixture.gdtfSpec)->SetAttribute("standIn", spec.c_str());
        AddTextChildIfAny(doc, info, "OriginalGDTFMode", fixture.gdtfMode);
    }
    // A block without content is not attached. It was created in the document and not yet placed,
    // so it has to be deleted explicitly.
    if (info->FirstChildElement()) {
        AppendOwnData(doc, element)->InsertEndChild(info);
    } else {
        doc.DeleteNode(info);
    }
    parent->InsertEndChild(element);
}

// DerivedCategoryTypes and WriteFixtureElement must group fixtures by the same key, which is why
// both call this. With neither a type name nor a GDTF the key is empty; such fixtures form no
// type, and their category is written out.
std::string FixtureCategoryTypeKey(const Fixture& fixture) {
    return fixture.typeName.empty() ? fixture.gdtfSpec : fixture.typeName;
}

// Collects the types whose fixtures all have the same automatic category and reason. Two "Spot"
// fixtures of a type keep it in the result; a third one with "Wash", or with a category that was
// not set automatically, takes it out for good.
std::unordered_set<std::string> DerivedCategoryTypes(const MvrScene& scene) {
    // Type key -> the one automatic category of its fixtures, empty once
    // they differ (or one of them has another kind of category).
    std::unordered_map<std::string, std::optional<std::string>> byType;
    for (const auto& [key, fixture] : scene.fixtures) {
        const std::string type = FixtureCategoryTypeKey(fixture);
        if (type.empty()) {
            continue;
        }
        // Category and reason are joined by a line break so that both must match. An automatic
        // category thus has at least that one character, even if both texts are empty, and an
        // empty string can stand for "not automatic".
        std::string category;
        if (fixture.categorySource == "AutoFallback") {
            category = fixture.category + '\n' + fixture.categoryReason;
        }
        // The first fixture of a type stores its category; later ones compare against it. Once the
        // slot is reset it compares unequal to any text, so a later matching fixture cannot bring
        // the type back.
        const auto [slot, first] = byType.try_emplace(type, category);
        if (category.empty() || (!first && slot->second != category)) {
            slot->second.reset();
        }
    }
    std::unordered_set<std::string> types;
    for (const auto& [type, category] : byType) {
        if (category) {
            types.insert(type);
        }
    }
    return types;
}

// ---- trusses ----

void WriteTrussElement(TrussWriterContext& context, XMLElement* parent, const Truss& truss, const ExportFrame& frame) {
    XMLDocument& doc = context.doc;
    XMLElement* element = doc.NewElement("Truss");
    element->SetAttribute("uuid", truss.uuid.c_str());
    if (!truss.name.empty()) {
        element->SetAttribute("name", truss.name.c_str());
    }

    const std::string key = TrussTypeKeyOf(truss);
    std::string spec;
    // The first truss of a type resolves and registers the GDTF; later ones reuse the entry and
    // just add their uuid to the table. If the first attempt gave no entry, nothing is remembered
    // and the next truss of that type tries again.
    if (const std::string* known = context.gdtfSpecByTypeKey.Find(key)) {
        spec = *known;
        if (!truss.uuid.empty()) {
            context.gdtf.gdtfSpecByUuid[truss.uuid] = spec;
        }
    } else {
        const std::string source = ResolveTrussTypeSource(context, truss, key);
        spec = RegisterGdtf(context.gdtf, truss.uuid, source, MakeTrussSidecarFileName(truss));
        if (!spec.empty()) {
            context.gdtfSpecByTypeKey.Set(key, spec);
        }
    }
    context.typeKeyByTrussUuid.Set(truss.uuid, key);
    if (!spec.empty()) {
        // Patches are kept per archive entry, not per truss. If several trusses share an entry,
        // the values of the one written last stand.
        GdtfExportPatch& patch = context.gdtfPatches[spec];
        patch.weight = truss.weightKg;
        patch.length = truss.lengthMm;
        patch.width = truss.widthMm;
        patch.height = truss.heightMm;
        patch.manufacturer = truss.manufacturer;
        patch.name = truss.model;
    }

    // The scene keeps a truss's placement with its geometry's own placement
    // composed in; the element carries the placement without it.
    XMLElement* geometries = doc.NewElement("Geometries");
    Matrix geometryPlacement;
    // With `geometryAuthority` set, the truss writes an empty Geometries and its geometry
    // placement stays the identity, so the full scene placement goes into the element.
    if (!context.geometryAuthority) {
        if (truss.representation == TrussRepresentation::SymbolSymdef && !truss.symdefUuid.empty()) {
            XMLElement* symbol = geometries->InsertNewChildElement("Symbol");
            // Derived from the truss's uuid, so the symbol instance keeps its uuid from one export
            // to the next.
            symbol->SetAttribute("uuid", MakeNameBasedUuid("mvr-export-truss-symbol:" + truss.uuid).c_str());
            symbol->SetAttribute("symdef", truss.symdefUuid.c_str());
            AddMatrixChild(doc, symbol, truss.symbolTransform);
            // The order of the product matters: the definition's first geometry is placed inside
            // the symbol, and the symbol inside the truss. This is the part to be taken out of the
            // scene's placement below.
            geometryPlacement =
                MultiplyMatrix(truss.symbolTransform, FirstSymdefGeometryPlacement(context.scene, truss.symdefUuid));
            LogExport(Logger::INFO,
                      "MVR export truss keeps Symbol/Symdef uuid=" + truss.uuid + " symdef=" + truss.symdefUuid);
        } else if (!truss.symbolFile.empty() && (core::LowerCaseExtension(PathFromUtf8(truss.symbolFile)) == ".3ds" ||
                                                 core::LowerCaseExtension(PathFromUtf8(truss.symbolFile)) == ".glb")) {
            const std::string entry =
                context.models.Register(truss.symbolFile, "truss.3ds", DescribeItem("truss", truss.name, truss.uuid),
                                        "the truss is written without its Geometry3D");
            // The geometry placement is set only if a Geometry3D is really written. If the file is
            // missing, it remains the identity and no offset is removed from the truss's
            // placement.
            if (!entry.empty()) {
                XMLElement* geometry = geometries->InsertNewChildElement("Geometry3D");
                geometry->SetAttribute("fileName", entry.c_str());
                if (!truss.geometryType.empty()) {
                    geometry->SetAttribute("geometryType", truss.geometryType.c_str());
                }
                AddMatrixChild(doc, geometry, truss.geometryTransform);
                geometryPlacement = truss.geometryTransform;
                LogExport(Logger::INFO, "MVR export truss uses direct Geometry3D uuid=" + truss.uuid);
            }
        }
    }

    // The scene's placement is owner * placement * geometry, and the middle factor is wanted. If
    // the values as read still give exactly the scene's placement, they are kept. Otherwise, with
    // a truss at x = 5000, a geometry offset of 1000 and an owner at 3000, removing the geometry
    // gives 4000 and the frame turns that into 1000. If the geometry placement has no inverse, the
    // stored local placement is used.
    Matrix placement = truss.localTransform;
    if (truss.exportLocalTransform && MultiplyMatrix(MultiplyMatrix(frame.OwnerWorld(), truss.localTransform),
                                                     geometryPlacement) == truss.transform) {
        // Unedited since it was read: the placement as read, to the bit.
    } else if (Matrix inverse; InvertMatrix(geometryPlacement, inverse)) {
        placement = frame.Place(MultiplyMatrix(truss.transform, inverse));
    }
    AddMatrixChild(doc, element, placement);
    // MVR 1.6 wants the class right after the placement.
    AddTextChildIfAny(doc, element, "Classing", truss.classing);
    const std::string position = ResolveExportPosition(context.positions, truss.position, truss.positionName);
    AddTextChildIfAny(doc, element, "Position", position);
    // Geometries is filled earlier, because the placement depends on what it holds, but attached
    // here to keep the order of the child elements.
    element->InsertEndChild(geometries);
    AddTextChildIfAny(doc, element, "Function", truss.function);
    if (!spec.empty()) {
        AddTextChild(doc, element, "GDTFSpec", spec);
        // A GDTF is not written without a mode; "Default" stands in when the truss names none.
        AddTextChild(doc, element, "GDTFMode", truss.gdtfMode.empty() ? std::string("Default") : truss.gdtfMode);
    }
    const int number = NumberFromIds(context.exportIds, truss.uuid);
    AddTextChild(doc, element, "FixtureID", std::to_string(number));
    AddTextChild(doc, element, "FixtureIDNumeric", std::to_string(number));
    WriteIntChild(doc, element, "UnitNumber", truss.unitNumber);
    WriteIntChild(doc, element, "CustomIdType", truss.customIdType);
    WriteIntChild(doc, element, "CustomId", truss.customId);
    // Always written: on import our own block gives back the type values
    // as stored, also empty ones, over those of the type GDTF made for them.
    WriteTrussInfo(doc, element, truss, key, spec);
    parent->InsertEndChild(element);
}

// ---- supports ----

void WriteHoistInfo(XMLDocument& doc, XMLElement* data, const Support& support) {
    XMLElement* info = data->InsertNewChildElement("HoistInfo");
    WriteValueWithUnit(doc, info, "Capacity", support.capacityKg, "kg");
    WriteValueWithUnit(doc, info, "Weight", support.weightKg, "kg");
    WriteValueWithUnit(doc, info, "Load", support.loadKg, "kg");
    // The normalized function is written under two names, RiggingPoint and Function, and so is its
    // source further down. The two must stay equal.
    const std::string function = NormalizeHoistFunction(support.hoistFunction);
    AddTextChild(doc, info, "RiggingPoint", function);
    AddTextChild(doc, info, "Function", function);
    AddTextChildIfAny(doc, info, "MotorName", support.motorName);
    AddTextChildIfAny(doc, info, "MotorManufacturer", support.motorManufacturer);
    AddTextChildIfAny(doc, info, "MotorModel", support.motorModel);
    AddTextChildIfAny(doc, info, "MotorFixtureUuid", support.motorFixtureUuid);
    // Only the deviation is written: no UseMotorDefaults element stands for true.
    if (!support.useMotorDefaults) {
        AddTextChild(doc, info, "UseMotorDefaults", "false");
    }
    AddTextChildIfAny(doc, info, "DummyProfileId", support.dummyProfileId);
    std::string preset = support.dummyPreset;
    // A preset name the support stores itself wins. Otherwise the name is looked up by profile id;
    // an id that is not known leaves it empty and no DummyPreset is written.
    if (preset.empty() && !support.dummyProfileId.empty()) {
        if (const auto profile = FindDummyHoistProfileById(support.dummyProfileId)) {
            preset = profile->displayName;
        }
    }
    AddTextChildIfAny(doc, info, "DummyPreset", preset);
    const std::string value = NormalizeValueSource(support.valueSource);
    AddTextChild(doc, info, "ValueSource", value);
    AddTextChild(doc, info, "DataSource", value);
    // A field without a source of its own takes over the general one, so each of the source
    // elements below has a value.
    const auto source = [&](const std::string& field) { return field.empty() ? value : NormalizeValueSource(field); };
    AddTextChild(doc, info, "MotorNameSource", source(support.motorNameSource));
    AddTextChild(doc, info, "MotorManufacturerSource", source(support.motorManufacturerSource));
    AddTextChild(doc, info, "MotorModelSource", source(support.motorModelSource));
    AddTextChild(doc, info, "CapacitySource", source(support.capacitySource));
    AddTextChild(doc, info, "WeightSource", source(support.weightSource));
    AddTextChild(doc, info, "RiggingPointSource", source(support.functionSource));
    AddTextChild(doc, info, "FunctionSource", source(support.functionSource));
}

void WriteSupportElement(SupportWriterContext& context, XMLElement* parent, const Support& support,
                         const ExportFrame& frame) {
    XMLDocument& doc = context.doc;
    LogExport(Logger::INFO,
              "MVR export support uuid=" + support.uuid + " uses SceneObject fallback to keep XML MVR 1.6-compliant");
    // The support becomes a SceneObject marked by its geometryType. What a scene object has no
    // place for, such as chain length, GDTF and hoist values, goes into the program's own data
    // block.
    XMLElement* element = doc.NewElement("SceneObject");
    element->SetAttribute("uuid", support.uuid.c_str());
    element->SetAttribute("geometryType", "support");
    if (!support.name.empty()) {
        element->SetAttribute("name", support.name.c_str());
    }
    const int number = NumberFromIds(context.exportIds, support.uuid);
    AddTextChild(doc, element, "FixtureID", std::to_string(number));
    AddTextChild(doc, element, "FixtureIDNumeric", std::to_string(number));
    // MVR 1.6 requires Geometries on every scene object.
    element->InsertNewChildElement("Geometries");

    XMLElement* data = EnsureOwnDataBlock(doc, element);
    // The element carries the support's uuid; its blocks do not repeat it.
    XMLElement* info = doc.NewElement("SupportInfo");
    const std::string source = ExistingSourceOrWarn(context.gdtf.registry, support.gdtfSpec,
                                                    DescribeItem("support", support.name, support.uuid),
                                                    "the support is written without GDTF");
    // The file is registered and packed like any other GDTF, but its entry name is written in the
    // SupportInfo block, not as a child of the element.
    const std::string spec = RegisterGdtf(context.gdtf, support.uuid, source);
    AddTextChildIfAny(doc, info, "GDTFSpec", spec);
    AddTextChildIfAny(doc, info, "GDTFMode", support.gdtfMode);
    AddTextChildIfAny(doc, info, "Function", support.function);
    AddTextChildIfAny(doc, info, "HoistFunction", support.hoistFunction);
    // Zero or a negative length means none is known, and the element is left out.
    if (support.chainLength > 0.0f) {
        AddTextChild(doc, info, "ChainLength", FormatFixed6(support.chainLength));
    }
    AddTextChildIfAny(doc, info, "Position",
                      ResolveExportPosition(context.positions, support.position, support.positionName));
    // The plain name is kept beside Position, which holds whatever ResolveExportPosition made of
    // position and name.
    AddTextChildIfAny(doc, info, "PositionName", support.positionName);
    if (info->FirstChildElement()) {
        data->InsertEndChild(info);
    } else {
        doc.DeleteNode(info);
    }
    AddMatrixChild(doc, element, frame.Place(support.transform));
    AddTextChildIfAny(doc, element, "Classing", support.classing);
    if (SupportHasHoistData(support)) {
        WriteHoistInfo(doc, data, support);
    }
    parent->InsertEndChild(element);
}

// ---- scene objects and primitives ----

std::string ConvertCylinderSpecToMetres(const std::string& spec) {
    // Works on the trimmed, lower-case text, and this is also what comes back for another shape or
    // for a cylinder with nothing after a semicolon. Callers can therefore use the result as a
    // lookup key.
    const std::string t = ToLower(TrimWhitespace(spec));
    constexpr std::string_view kCylinder = "primitive:cylinder";
    const std::size_t semicolon = t.find(';');
    if (t.compare(0, kCylinder.size(), kCylinder) != 0 || semicolon == std::string::npos || semicolon + 1 >= t.size()) {
        return t;
    }
    std::vector<std::string> tokens;
    std::vector<std::pair<std::size_t, float>> sizes;  // token index, value
    std::stringstream stream(t.substr(semicolon + 1));
    std::string token;
    while (std::getline(stream, token, ';')) {
        const std::size_t equals = token.find('=');
        if (equals != std::string::npos) {
            const std::string key = token.substr(0, equals);
            float value = 0.0f;
            if ((key == "top" || key == "bottom" || key == "height") &&
                ParseLeadingFloat(token.substr(equals + 1), value)) {
                // The size of `tokens` before the push below is the index this token is about to
                // get, so each size can be found again for rewriting.
                sizes.emplace_back(tokens.size(), value);
            }
        }
        tokens.push_back(token);
    }
    // Sizes of at most 20 are metres already, as every reader takes them.
    const bool inMetres =
        std::all_of(sizes.begin(), sizes.end(), [](const auto& size) { return size.second <= kLargestMetreSize; });
    // The choice is made for all sizes together. With top=10 and height=3000 the height is over
    // the limit, so both are taken as millimetres and become 0.01 and 3, although 10 alone would
    // pass as metres.
    if (sizes.empty() || inMetres) {
        return t;
    }
    for (const auto& [index, value] : sizes) {
        std::string& sized = tokens[index];
        // Replaces the value and keeps the key in front of the "=". Other tokens, such as the
        // axis, stay as they are and in their place.
        sized = sized.substr(0, sized.find('=')) + "=" + FormatFixed6(value / 1000.0);
    }
    std::string result(kCylinder);
    for (const std::string& part : tokens) {
        // Empty parts, as from a doubled semicolon, are dropped, so such spellings end up as the
        // same text.
        if (!part.empty()) {
            result += ";" + part;
        }
    }
    return result;
}

// Gives the archive entry of a GLB file for a primitive shape and writes the file if it is new.
// The result is empty when the text names no primitive, there is no scratch folder or writing
// fails. Files are shared by shape and entries by file, so many objects with the same box use a
// single entry.
std::string ResolvePrimitiveGlb(PrimitiveResolver& resolver, const std::string& spec, const SceneObject& object) {
    std::string base;
    if (!IdentifyPrimitiveSpec(spec, base)) {
        return {};
    }
    std::string key = ToLower(TrimWhitespace(spec));
    if (key.empty()) {
        key = base;
    }
    // Normalizing before the lookup lets a cylinder given in millimetres and the same one in
    // metres share one file.
    const std::string converted = ConvertCylinderSpecToMetres(key);
    std::string path;
    if (const auto known = resolver.glbBySpec.find(converted); known != resolver.glbBySpec.end()) {
        path = known->second;
    } else {
        if (resolver.scratchFolder.empty()) {
            return {};
        }
        // Takes the part after the colon, so "primitive:cylinder" gives "cylinder", and replaces
        // whatever is not an ASCII letter or digit. This part is for readers; the hash of the
        // whole text keeps shapes with different sizes apart.
        const std::size_t colon = base.find(':');
        std::string stem = colon == std::string::npos || colon + 1 >= base.size() ? base : base.substr(colon + 1);
        for (char& c : stem) {
            const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!alnum) {
                c = '_';
            }
        }
        if (stem.empty()) {
            stem = "shape";
        }
        std::ostringstream name;
        name << "primitive_" << stem << "_" << std::hex << Fnv1a64(converted.data(), converted.size()) << ".glb";
        const fs::path target = PathFromUtf8(resolver.scratchFolder) / name.str();
        if (!WritePrimitiveSpecGlb(converted, target)) {
            return {};
        }
        path = PathToUtf8String(target);
        // Remembered only after the file has been written, so a failed attempt is repeated for the
        // next object of that shape.
        resolver.glbBySpec[converted] = path;
    }
    ExportResourceRegistry& registry = resolver.registry;
    const std::string source = ResolveResourceSourcePath(registry.basePath, path);
    if (const auto known = registry.entryBySource.find(source); known != registry.entryBySource.end()) {
        return known->second;
    }
    // The entry name is made from the first object that uses the shape; later objects share it
    // whatever their own uuid is.
    std::string entry = MakeUniqueEntryName(MakePrimitiveGlbFileName(base, object.uuid), registry.usedEntryNames);
    registry.entryBySource.emplace(source, entry);
    // Both tables need the new file: `entryBySource` lets the next object find it, and `entries`
    // lists source and entry name together.
    registry.entries.push_back({source, entry});
    return entry;
}

void WriteSceneObjectElement(SceneObjectWriterContext& context, XMLElement* parent, const SceneObject& object,
                             const ExportFrame& frame) {
    XMLDocument& doc = context.doc;
    XMLElement* element = doc.NewElement("SceneObject");
    element->SetAttribute("uuid", object.uuid.c_str());
    if (!object.name.empty()) {
        element->SetAttribute("name", object.name.c_str());
    }
    // MVR 1.6 requires Geometries on every scene object, empty or not.
    XMLElement* geometries = element->InsertNewChildElement("Geometries");
    const std::string who = DescribeItem("scene object", object.name, object.uuid);
    // The list of parts takes precedence; `modelFile` is looked at only when that list is empty.
    if (!object.geometries.empty()) {
        std::vector<std::pair<std::string, std::string>> mapEntries;
        for (const SceneObjectGeometry& part : object.geometries) {
            if (part.fileName.empty()) {
                continue;
            }
            std::string spec = part.fileName;
            Matrix local = part.transform;
            std::string primitiveBase;
            const bool isPrimitive = IdentifyPrimitiveSpec(part.fileName, primitiveBase);
            // Sizes as written: 0.5, 0.5 and 1 where the text names none.
            const std::optional<core::CylinderSpec> cylinder =
                isPrimitive ? core::ReadCylinderSpec(spec) : std::nullopt;
            // A radius of 0.5 where none is named gives a diameter of 1, which matches the plain
            // unit cylinder.
            const float top = cylinder ? static_cast<float>(cylinder->top.value_or(0.5)) : 0.0f;
            const float bottom = cylinder ? static_cast<float>(cylinder->bottom.value_or(0.5)) : 0.0f;
            // Only cylinders with equal ends qualify, since scaling the axes of a unit cylinder
            // cannot make a cone. A cone keeps its full text and gets a file of its own.
            if (cylinder && cylinder->namesSize && std::abs(top - bottom) < 0.001f) {
                // A uniform cylinder is one unit cylinder per axis, scaled by
                // the part's placement.
                spec = cylinder->axis == 'x'   ? "primitive:cylinder;axis=x"
                       : cylinder->axis == 'z' ? "primitive:cylinder;axis=z"
                                               : "primitive:cylinder";
                // A cylinder with radius 150 and height 3000 gives a length factor of 3 and a
                // diameter factor of 0.3. The lower limit keeps a zero size from collapsing an
                // axis, which would leave a matrix without an inverse.
                const float s = std::max(1e-6f, static_cast<float>(cylinder->height.value_or(1.0)) / 1000.0f);
                const float d = std::max(1e-6f, top * 2.0f / 1000.0f);
                // The length factor goes to the axis the cylinder stands along and the diameter to
                // the other two; without x or z it is the y axis.
                if (cylinder->axis == 'x') {
                    ScaleAxes(local, s, d, d);
                } else if (cylinder->axis == 'z') {
                    ScaleAxes(local, d, d, s);
                } else {
                    ScaleAxes(local, d, s, d);
                }
            }
            std::string entry = isPrimitive ? ResolvePrimitiveGlb(context.primitives, spec, object) : std::string();
            // A primitive whose file could not be made is left out; its text is no file name and
            // must not reach the model registry.
            if (!isPrimitive) {
                entry = context.models.Register(part.fileName, "object.3ds", who, "the geometry part is left out");
            }
            if (entry.empty()) {
                continue;
            }
            XMLElement* geometry = geometries->InsertNewChildElement("Geometry3D");
            geometry->SetAttribute("fileName", entry.c_str());
            AddMatrixChild(doc, geometry, local);
            if (isPrimitive) {
                // The map stores the text after the rewrite above. For a uniform cylinder its size
                // is already in the part's Matrix, so storing the original text would pair the
                // size with a placement that contains it too.
                mapEntries.emplace_back(entry, spec);
            }
        }
        if (!mapEntries.empty()) {
            // The own data block is made only if at least one primitive was written, and without a
            // version attribute, unlike the other blocks.
            XMLElement* data = AppendOwnData(doc, element, false);
            XMLElement* map = data->InsertNewChildElement("PrimitiveGeometryMap");
            for (const auto& [file, ref] : mapEntries) {
                XMLElement* row = map->InsertNewChildElement("Entry");
                row->SetAttribute("fileName", file.c_str());
                row->SetAttribute("corvalumeModelRef", ref.c_str());
            }
        }
    } else if (!object.modelFile.empty()) {
        std::string entry = ResolvePrimitiveGlb(context.primitives, object.modelFile, object);
        std::string base;
        // Tells apart the two reasons for an empty entry: a primitive that failed is dropped, and
        // a text that is no primitive is treated as a model file.
        if (entry.empty() && !IdentifyPrimitiveSpec(object.modelFile, base)) {
            entry = context.models.Register(object.modelFile, "object.3ds", who, "the model is left out");
        }
        if (!entry.empty()) {
            XMLElement* geometry = geometries->InsertNewChildElement("Geometry3D");
            geometry->SetAttribute("fileName", entry.c_str());
            AddMatrixChild(doc, geometry, Matrix{});
        }
    }
    // An object that has not moved relative to its owner keeps its local placement bit for bit;
    // one that was moved gets a newly computed one.
    AddMatrixChild(doc, element, frame.PlaceKeeping(object.transform, object.localTransform));
    AddTextChildIfAny(doc, element, "Classing", object.classing);
    parent->InsertEndChild(element);
}

// ---- groups ----

void WriteGroupObject(GroupWriterContext& context, XMLElement* parent, const GroupObject& group,
                      const ExportFrame& frame) {
    // The group is marked before its members are written, which is what stops the recursion. If A
    // lists B and B lists A, then A is written with B inside, and the second visit to A ends here
    // with a warning.
    if (!context.written.insert(GroupItemKey(4, group.uuid)).second) {
        LogExportWarning("MVR export skipped GroupObject uuid=" + group.uuid +
                         ": it is already written above (a group cannot contain itself)");
        return;
    }
    XMLDocument& doc = context.doc;
    XMLElement* element = doc.NewElement("GroupObject");
    element->SetAttribute("uuid", group.uuid.c_str());
    if (!group.name.empty()) {
        element->SetAttribute("name", group.name.c_str());
    }
    // If the owner has no inverse, the group's stored local placement is used, because Place would
    // return the world placement, which is wrong inside that owner.
    AddMatrixChild(doc, element,
                   frame.Invertible() ? frame.PlaceKeeping(group.transform, group.localTransform)
                                      : group.localTransform);
    AddTextChildIfAny(doc, element, "Classing", group.classing);
    // MVR 1.6 requires the ChildList, empty or not.
    XMLElement* childList = element->InsertNewChildElement("ChildList");
    parent->InsertEndChild(element);
    // Members are placed relative to the group's world placement, not to the frame the group
    // itself was written in.
    const ExportFrame inner(group.transform);
    const MvrScene& scene = context.scene;
    for (const GroupChildRef& child : group.children) {
        if (context.nests && context.nests->nested.count(GroupItemKey(child.kind, child.uuid)) != 0) {
            continue;  // written inside the element whose child list holds it
        }
        if (child.kind == 4) {
            // Groups are called directly so that a group already written produces its warning;
            // WriteSceneItem would skip it without a word. A uuid the scene does not know is
            // passed over.
            if (const auto found = scene.groupObjects.find(child.uuid); found != scene.groupObjects.end()) {
                WriteGroupObject(context, childList, found->second, inner);
            }
            continue;
        }
        // The result is not needed: a member that is gone or already written elsewhere simply
        // leaves no element in this list.
        WriteSceneItem(context, childList, child.kind, child.uuid, inner);
    }
    WriteKeptElements(context, childList, group.extraTexts, group.transform, "GroupObject uuid=" + group.uuid);
    LogExport(Logger::INFO, "MVR export preserved GroupObject uuid=" + group.uuid);
}

// ---- items and the items nested in them ----

namespace {

// The record under that uuid, null when the table has none.
template <typename Table>
const typename Table::mapped_type* FindItem(const Table& table, const std::string& uuid) {
    // Returns a pointer into the table, so it holds only as long as the record is not removed.
    const auto found = table.find(uuid);
    return found == table.end() ? nullptr : &found->second;
}

// The layer of the item of that kind (and, in `world`, its world placement),
// null when the scene has no such item.
const std::string* ItemLayer(const MvrScene& scene, int kind, const std::string& uuid, const Matrix** world) {
    // `world` may be null when just the layer is wanted; it is left as it was if the item does not
    // exist.
    const auto take = [world](const auto* item) -> const std::string* {
        if (!item) {
            return nullptr;
        }
        if (world) {
            *world = &item->transform;
        }
        return &item->layer;
    };
    // These kind numbers are used throughout: by PlanNests, by WriteSceneItem, in group members
    // and in GroupItemKey. A new kind has to be added in each of these places.
    switch (kind) {
    case 0:
        return take(FindItem(scene.fixtures, uuid));
    case 1:
        return take(FindItem(scene.trusses, uuid));
    case 2:
        return take(FindItem(scene.supports, uuid));
    case 3:
        return take(FindItem(scene.sceneObjects, uuid));
    case 4:
        return take(FindItem(scene.groupObjects, uuid));
    default:
        return nullptr;
    }
}

bool SameLayer(const std::string& a, const std::string& b) {
    // A record without a layer and one on "No Layer" count as being on the same layer.
    const auto plain = [](const std::string& name) { return name.empty() ? std::string("No Layer") : name; };
    return plain(a) == plain(b);
}

}  // namespace

namespace {

// The uuid under which a kept element holds what the file nested in it (a
// video screen's or projector's canonical uuid); empty for any other.
std::string KeptHolderKey(const std::string& text) {
    // Looks at the first element of the text alone. A uuid that NormalizeUuid does not accept
    // gives an empty key, and the element is then treated as one that can hold nothing.
    tinyxml2::XMLDocument parsed;
    if (parsed.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !parsed.FirstChildElement()) {
        return {};
    }
    const tinyxml2::XMLElement* element = parsed.FirstChildElement();
    const std::string_view name = element->Name();
    const char* uuid = element->Attribute("uuid");
    if ((name != "VideoScreen" && name != "Projector") || !uuid) {
        return {};
    }
    return NormalizeUuid(TrimWhitespace(uuid));
}

// The placement of an element's Matrix child; the identity without one.
Matrix ElementPlacement(const XMLElement* element) {
    Matrix placement;
    const XMLElement* matrix = element ? element->FirstChildElement("Matrix") : nullptr;
    if (matrix && matrix->GetText()) {
        ParseMatrixText(matrix->GetText(), placement);
    }
    return placement;
}

}  // namespace

// Decides which items are written inside another element's ChildList, and in what order. An item
// is accepted if its parent still exists, both are on the same layer and no chain of parents or
// groups leads back to it. Rejected items are not marked, so they are written on their layer or in
// their group as usual. The plan stores addresses of kept elements inside the scene, so it is
// valid only for this scene object while its lists do not change.
NestPlan PlanNests(const MvrScene& scene) {
    struct Link {
        int kind;
        std::string parent;
        int order;
        // Null for the scene's own records; set for a kept element, which has the kind 5 and is
        // found by address instead of by uuid.
        const NestedKeptElement* kept;
    };
    // Uuid of everything that can hold another element -> its layer.
    std::unordered_map<std::string, const std::string*> layerByHolder;
    std::vector<std::pair<std::string, Link>> links;
    const auto scan = [&](const auto& table, int kind) {
        for (const auto& [key, item] : table) {
            // A group holds its members by its own list, not as a holder.
            if (kind != 4) {
                layerByHolder.emplace(key, &item.layer);
            }
            // An item that names itself as parent is treated as one without a parent.
            if (!item.nestParent.empty() && item.nestParent != key) {
                links.push_back({key, Link{kind, item.nestParent, item.sourceOrder, nullptr}});
            }
        }
    };
    scan(scene.fixtures, 0);
    scan(scene.trusses, 1);
    scan(scene.supports, 2);
    scan(scene.sceneObjects, 3);
    scan(scene.groupObjects, 4);
    const auto holders = [&](const std::vector<std::string>& texts, const std::string* layer) {
        for (const std::string& text : texts) {
            if (std::string key = KeptHolderKey(text); !key.empty()) {
                layerByHolder.emplace(std::move(key), layer);
            }
        }
    };
    for (const auto& [key, layer] : scene.layers) {
        holders(layer.extraTexts, &layer.name);
        for (const NestedKeptElement& kept : layer.nestedTexts) {
            // A usable uuid makes the element a possible parent as well. Without one, its address
            // serves as a key that is unique within this plan and that no parent reference can
            // match.
            std::string holder = KeptHolderKey(kept.text);
            // A kept element without a uuid of its own is only held.
            std::string self =
                holder.empty() ? "kept:" + std::to_string(reinterpret_cast<std::uintptr_t>(&kept)) : holder;
            if (!holder.empty()) {
                layerByHolder.emplace(holder, &layer.name);
            }
            if (!kept.nestParent.empty() && kept.nestParent != self) {
                links.push_back({std::move(self), Link{5, kept.nestParent, kept.sourceOrder, &kept}});
            }
        }
    }
    for (const auto& [key, group] : scene.groupObjects) {
        holders(group.extraTexts, &group.layer);
    }
    std::unordered_map<std::string, const Link*> linkByUuid;
    // The pointers refer to elements of `links`, so that list must not grow from here on. If a
    // uuid occurs twice, the first link found counts.
    for (const auto& [uuid, link] : links) {
        linkByUuid.emplace(uuid, &link);
    }
    // Member uuid -> the groups that list it: a group nested in an element
    // that it holds itself (directly or further down) would be written by
    // neither.
    std::unordered_multimap<std::string, const std::string*> groupsListing;
    for (const auto& [key, group] : scene.groupObjects) {
        for (const GroupChildRef& child : group.children) {
            groupsListing.emplace(child.uuid, &group.uuid);
        }
    }
    // Walks upwards from the intended parent, both through nesting and through the groups that
    // list an item. If group G lists truss T and G names T as its parent, the walk goes from T to
    // G and the nesting is refused. `seen` ends the walk when the links form a loop that does not
    // include the group.
    const auto holdsItself = [&](const std::string& group, const std::string& parent) {
        std::unordered_set<std::string> seen;
        std::vector<std::string> open{parent};
        while (!open.empty()) {
            std::string at = std::move(open.back());
            open.pop_back();
            if (at == group) {
                return true;
            }
            if (!seen.insert(at).second) {
                continue;
            }
            if (const auto up = linkByUuid.find(at); up != linkByUuid.end()) {
                open.push_back(up->second->parent);
            }
            const auto [from, to] = groupsListing.equal_range(at);
            for (auto it = from; it != to; ++it) {
                open.push_back(*it->second);
            }
        }
        return false;
    };
    // The layer a kept element is on: the name of the layer record it is in.
    std::unordered_map<const NestedKeptElement*, const std::string*> keptLayer;
    for (const auto& [key, layer] : scene.layers) {
        for (const NestedKeptElement& kept : layer.nestedTexts) {
            keptLayer.emplace(&kept, &layer.name);
        }
    }
    NestPlan plan;
    std::vector<std::tuple<int, std::string, std::string, NestedChild>> accepted;  // order, uuid, parent, child
    for (const auto& [uuid, link] : links) {
        const auto parentLayer = layerByHolder.find(link.parent);
        if (parentLayer == layerByHolder.end()) {
            continue;  // the parent is gone: the item stands on its layer
        }
        // A kept element has no layer field of its own, so its layer comes from the record that
        // stores it.
        const std::string* layer = link.kept ? keptLayer.at(link.kept) : ItemLayer(scene, link.kind, uuid, nullptr);
        // Moving an item or its parent to another layer ends the nesting; writing it inside would
        // put it on the parent's layer.
        if (!layer || !SameLayer(*layer, *parentLayer->second)) {
            continue;
        }
        // A chain of parents that comes back to the item holds none of them.
        std::unordered_set<std::string> chain{uuid};
        // Follows the parents upwards and stops at the first uuid met twice. With A in B and B in
        // A, the chain from A is A, B, A, so both are refused. An item C that hangs below A is
        // refused too, because its chain runs into the same loop.
        bool cycle = false;
        for (const Link* up = &link; up;) {
            if (!chain.insert(up->parent).second) {
                cycle = true;
                break;
            }
            const auto next = linkByUuid.find(up->parent);
            up = next == linkByUuid.end() ? nullptr : next->second;
        }
        if (cycle || (link.kind == 4 && holdsItself(uuid, link.parent))) {
            continue;
        }
        // A negative order means the position in the source is unknown; such children go behind
        // all those with a known one.
        accepted.emplace_back(link.order < 0 ? std::numeric_limits<int>::max() : link.order, uuid, link.parent,
                              NestedChild{link.kind, link.kept ? std::string() : uuid, link.kept});
    }
    // The uuid breaks ties, so that children with the same order do not depend on the order in
    // which the tables are walked.
    std::sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
    });
    for (auto& [order, uuid, parent, child] : accepted) {
        if (child.kept) {
            plan.nestedKept.insert(child.kept);
        } else {
            plan.nested.insert(GroupItemKey(child.kind, child.uuid));
        }
        // Runs last because it moves the child away, after its key or address has been recorded.
        // The list is already sorted, so the children of each parent stay in source order.
        plan.childrenByParent[parent].push_back(std::move(child));
    }
    return plan;
}

namespace {

// Declared ahead because WriteNestedKept and WriteNestedChildren call each other: a kept element
// may hold items, and an item may hold kept elements.
void WriteNestedChildren(GroupWriterContext& context, XMLElement* element, const std::string& uuid,
                         const Matrix& world);

// Writes a kept element that the file nested in another into `list`, placed
// in `frame` (as read when that still gives its world placement), with what
// is nested in it.
void WriteNestedKept(GroupWriterContext& context, XMLElement* list, const NestedKeptElement& kept,
                     const ExportFrame& frame, const std::string& owner) {
    if (!context.kept) {
        return;
    }
    // Append also registers the files the text names and settles its ids, so the placement is
    // corrected on the finished copy.
    for (XMLElement* element : context.kept->Append(list, {kept.text}, owner)) {
        const Matrix local = ElementPlacement(element);
        // Compares the Matrix in the text with the stored world placement. If the owner has not
        // moved, the text's own Matrix stays untouched, with its original spelling.
        const Matrix placement = frame.PlaceKeeping(kept.world, local);
        if (!(placement == local)) {
            XMLElement* matrix = element->FirstChildElement("Matrix");
            if (!matrix) {
                matrix = context.doc.NewElement("Matrix");
                element->InsertFirstChild(matrix);
            }
            matrix->SetText(MatrixToExactString(placement).c_str());
        }
        // The element's world placement becomes the owner placement for whatever is nested in it,
        // down to any depth.
        if (std::string key = KeptHolderKey(kept.text); !key.empty()) {
            WriteNestedChildren(context, element, key, kept.world);
        }
    }
}

// Writes what the file nested in the element written for `uuid` (whose
// world placement is `world`) into the element's ChildList.
void WriteNestedChildren(GroupWriterContext& context, XMLElement* element, const std::string& uuid,
                         const Matrix& world) {
    if (!context.nests || !element) {
        return;
    }
    const auto children = context.nests->childrenByParent.find(uuid);
    if (children == context.nests->childrenByParent.end()) {
        return;
    }
    // A kept element may bring a ChildList in its text, and a writer may have made one; children
    // are added to it instead of to a second list.
    XMLElement* childList = element->FirstChildElement("ChildList");
    if (!childList) {
        // Where MVR 1.6 wants it in a truss, video screen or projector:
        // before the ids and numbers.
        childList = context.doc.NewElement("ChildList");
        XMLElement* ids = nullptr;
        for (const char* later :
             {"FixtureID", "FixtureIDNumeric", "FixtureTypeId", "UnitNumber", "CustomIdType", "CustomId"}) {
            if ((ids = element->FirstChildElement(later))) {
                break;
            }
        }
        // The list is placed through its neighbour: behind the sibling in front of the first id
        // element, as first child if that id element leads, and at the end if there is none.
        XMLElement* before = ids ? ids->PreviousSibling() : nullptr;
        if (!ids) {
            element->InsertEndChild(childList);
        } else if (before) {
            element->InsertAfterChild(before, childList);
        } else {
            element->InsertFirstChild(childList);
        }
    }
    // Children are placed against the world placement of the element that holds them, not against
    // the layer.
    const ExportFrame inner(world);
    const std::string owner = std::string(element->Name()) + " uuid=" + uuid;
    for (const NestedChild& child : children->second) {
        if (child.kept) {
            WriteNestedKept(context, childList, *child.kept, inner, owner);
        } else {
            WriteSceneItem(context, childList, child.kind, child.uuid, inner);
        }
    }
    // Children already written elsewhere leave nothing here, so the list may be empty and is
    // removed again.
    if (!childList->FirstChildElement()) {
        context.doc.DeleteNode(childList);
    }
}

}  // namespace

// Writes one item of the scene into `list` together with everything nested in it. Returns false if
// the item was already written or does not exist, so an item that is listed twice, say by a group
// and by its layer, appears once in the file.
bool WriteSceneItem(GroupWriterContext& context, XMLElement* list, int kind, const std::string& uuid,
                    const ExportFrame& frame) {
    std::string key = GroupItemKey(kind, uuid);
    if (context.written.count(key) != 0) {
        return false;
    }
    const MvrScene& scene = context.scene;
    if (const Fixture* fixture = kind == 0 ? FindItem(scene.fixtures, uuid) : nullptr) {
        WriteFixtureElement(context.fixture, list, *fixture, frame);
    } else if (const Truss* truss = kind == 1 ? FindItem(scene.trusses, uuid) : nullptr) {
        WriteTrussElement(context.truss, list, *truss, frame);
    } else if (const Support* support = kind == 2 ? FindItem(scene.supports, uuid) : nullptr) {
        WriteSupportElement(context.support, list, *support, frame);
    } else if (const SceneObject* object = kind == 3 ? FindItem(scene.sceneObjects, uuid) : nullptr) {
        WriteSceneObjectElement(context.sceneObject, list, *object, frame);
    } else if (const GroupObject* group = kind == 4 ? FindItem(scene.groupObjects, uuid) : nullptr) {
        // A group holds its members itself, and nothing by nesting.
        WriteGroupObject(context, list, *group, frame);
        // WriteGroupObject marks the group itself, before its members, so it is not marked again
        // here.
        return true;
    } else {
        return false;
    }
    // Marked before the nested children are written, so a reference back to this item finds it
    // done.
    context.written.insert(std::move(key));
    const Matrix* world = nullptr;
    // Takes the element just written from the end of the list. This relies on the writers adding
    // their element to `list` as the last step; one that inserted it elsewhere would send the
    // children into a neighbour.
    XMLElement* element = list->LastChild() ? list->LastChild()->ToElement() : nullptr;
    if (ItemLayer(scene, kind, uuid, &world)) {
        WriteNestedChildren(context, element, uuid, *world);
    }
    return true;
}

// Copies elements that were kept as text into `list` and fills video screens and projectors with
// what is nested in them. Their texts hold local placements, so the world placement for the
// children is the owner's multiplied by the element's own.
void WriteKeptElements(GroupWriterContext& context, XMLElement* list, const std::vector<std::string>& texts,
                       const Matrix& ownerWorld, const std::string& owner) {
    if (!context.kept) {
        return;
    }
    for (XMLElement* element : context.kept->Append(list, texts, owner)) {
        const char* name = element->Name();
        const char* uuid = element->Attribute("uuid");
        if (uuid && (std::string_view(name) == "VideoScreen" || std::string_view(name) == "Projector")) {
            WriteNestedChildren(context, element, NormalizeUuid(TrimWhitespace(uuid)),
                                MultiplyMatrix(ownerWorld, ElementPlacement(element)));
        }
    }
}

// Writes the nested kept elements that found no parent in the plan directly on the layer; without
// a plan that is all of them. The lookup is by address, so `layer` has to be the scene's own
// record and not a copy of it.
void WriteUnheldKeptElements(GroupWriterContext& context, XMLElement* list, const Layer& layer) {
    for (const NestedKeptElement& kept : layer.nestedTexts) {
        if (!context.nests || context.nests->nestedKept.count(&kept) == 0) {
            WriteNestedKept(context, list, kept, ExportFrame{}, "layer '" + layer.name + "'");
        }
    }
}

// ---- kept elements ----

std::vector<XMLElement*> KeptElementWriter::Append(XMLElement* parent, const std::vector<std::string>& texts,
                                                   const std::string& owner) {
    // The elements are copied first and then adjusted in place, since the file names, ids and GDTF
    // references of the source mean nothing in the new archive until they are registered.
    std::vector<XMLElement*> appended = AppendXmlTexts(doc, parent, texts);
    for (XMLElement* element : appended) {
        const char* uuidText = element->Attribute("uuid");
        const std::string uuid = uuidText ? uuidText : "";
        const std::string what = std::string(element->Name()) + " uuid=" + uuid + " of " + owner;
        // Model files of its geometry, under the entry names of this archive.
        std::vector<XMLElement*> stack{element};
        // Searches the whole element for Geometry3D at any depth, with a stack instead of
        // recursion. A Geometry3D is not searched further, so none of its children is waiting on
        // the stack when it is deleted below.
        while (!stack.empty()) {
            XMLElement* current = stack.back();
            stack.pop_back();
            if (std::string_view(current->Name()) != "Geometry3D") {
                for (XMLElement* child = current->FirstChildElement(); child; child = child->NextSiblingElement()) {
                    stack.push_back(child);
                }
                continue;
            }
            const char* fileName = current->Attribute("fileName");
            const std::string entry =
                fileName ? models.Register(fileName, "object.3ds", what, "its Geometry3D is left out") : std::string();
            if (entry.empty()) {
                // Without a file there is nothing the entry could name, so the geometry is taken
                // out and the rest of the element stays.
                current->Parent()->DeleteChild(current);
            } else {
                current->SetAttribute("fileName", entry.c_str());
            }
        }
        EnsureKeptElementIds(element);
        if (XMLElement* gdtfSpec = element->FirstChildElement("GDTFSpec")) {
            const std::string reference = TrimWhitespace(gdtfSpec->GetText() ? gdtfSpec->GetText() : "");
            const std::string source =
                ExistingSourceOrWarn(gdtf.registry, reference, what, "it is written without GDTF");
            const std::string spec = RegisterGdtf(gdtf, uuid, source);
            // The mode goes together with the type, since a mode name without a GDTF refers to
            // nothing.
            if (spec.empty()) {
                element->DeleteChild(gdtfSpec);
                if (XMLElement* mode = element->FirstChildElement("GDTFMode")) {
                    element->DeleteChild(mode);
                }
            } else {
                gdtfSpec->SetText(spec.c_str());
            }
        }
    }
    return appended;
}

// Copies the texts without any adjustment: no files are registered, no names replaced and no ids
// assigned. It suits only texts that need none of this.
void KeptElementWriter::AppendAsRead(XMLElement* parent, const std::vector<std::string>& texts) {
    AppendXmlTexts(doc, parent, texts);
}

// Makes sure that a video screen or projector has both an id text and a positive number not used
// by a kept element before it. Elements marked as multipatch and other element kinds are left as
// they are.
void KeptElementWriter::EnsureKeptElementIds(XMLElement* element) {
    const std::string_view name = element->Name();
    const char* multipatch = element->Attribute("multipatch");
    if ((name != "VideoScreen" && name != "Projector") ||
        (multipatch && (std::string_view(multipatch) == "true" || std::string_view(multipatch) == "1"))) {
        return;
    }
    XMLElement* id = element->FirstChildElement("FixtureID");
    XMLElement* numeric = element->FirstChildElement("FixtureIDNumeric");
    const std::string idText = id && id->GetText() ? TrimWhitespace(id->GetText()) : std::string();
    int number = 0;
    // The number is compared with those of the kept elements handled so far. Assigned numbers need
    // no check here, because AssignExportFixtureIds reserves the kept ones through
    // KeptElementNumbers.
    const bool numberUsable = numeric && numeric->GetText() &&
                              TryParseInt(TrimWhitespace(numeric->GetText()), number) && number > 0 &&
                              keptNumbers.count(number) == 0;
    if (!idText.empty() && numberUsable) {
        keptNumbers.insert(number);
        return;
    }
    // MVR 1.6 requires both ids: a free number, the element's own texts
    // (or their absence) kept for the import.
    XMLElement* original = doc.NewElement("OriginalFixtureIds");
    // A missing attribute says the element was absent, and an empty one says it was there without
    // text.
    if (id) {
        original->SetAttribute("fixtureId", id->GetText() ? id->GetText() : "");
    }
    if (numeric) {
        original->SetAttribute("fixtureIdNumeric", numeric->GetText() ? numeric->GetText() : "");
    }
    // The numbers of the id table are copied on first need; setting the pointer to null marks this
    // as done, so later calls skip it.
    if (exportIds) {
        for (const auto& [uuid, entry] : *exportIds) {
            usedNumbers.insert(entry.number);
        }
        exportIds = nullptr;
    }
    // Takes the lowest number used neither by the table nor by a kept element. With 1 and 2 in the
    // table and 3 kept, this gives 4. A later kept element that brings 4 itself then finds it
    // taken and is renumbered.
    int free = 1;
    while (usedNumbers.count(free) != 0 || keptNumbers.count(free) != 0) {
        ++free;
    }
    keptNumbers.insert(free);
    const std::string freeText = std::to_string(free);
    // The ids follow the child list and precede the other numbers.
    XMLElement* before = nullptr;
    // Finds the first element, in this order of names, that has to stay behind the ids; the new
    // ids are inserted ahead of it.
    for (const char* later : {"FixtureTypeId", "UnitNumber", "CustomIdType", "CustomId"}) {
        if ((before = element->FirstChildElement(later))) {
            break;
        }
    }
    // An existing element keeps its position and gets the new text. A new one goes behind the
    // sibling in front of `before`, or first if `before` leads, or at the end if none of the later
    // elements is there.
    const auto place = [&](const char* childName, XMLElement* existing, const std::string& text) {
        if (!existing) {
            existing = doc.NewElement(childName);
            if (before && before->PreviousSibling()) {
                element->InsertAfterChild(before->PreviousSibling(), existing);
            } else if (before) {
                element->InsertFirstChild(existing);
            } else {
                element->InsertEndChild(existing);
            }
        }
        existing->SetText(text.c_str());
        return existing;
    };
    // The element's own id text is kept if it has one. With "A1" and no number, and 4 as the free
    // one, the result is FixtureID "A1" and FixtureIDNumeric 4, with "A1" noted in the original
    // ids.
    id = place("FixtureID", id, idText.empty() ? freeText : idText);
    if (!numeric) {
        numeric = doc.NewElement("FixtureIDNumeric");
        element->InsertAfterChild(id, numeric);
    }
    numeric->SetText(freeText.c_str());
    AppendOwnData(doc, element)->InsertEndChild(original);
}

// Collects the positive numbers that kept elements bring with them, both those on layers and in
// groups and those nested in others. AssignExportFixtureIds starts from this list so that no item
// is given one of them. Duplicates may occur, and the caller sorts the result.
std::vector<int> KeptElementNumbers(const MvrScene& scene) {
    std::vector<int> numbers;
    const auto collect = [&numbers](const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            // A plain text search spares parsing the many texts that cannot contain a number.
            if (text.find("FixtureIDNumeric") == std::string::npos) {
                continue;
            }
            tinyxml2::XMLDocument parsed;
            if (parsed.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
                continue;
            }
            for (const tinyxml2::XMLElement* element = parsed.FirstChildElement(); element;
                 element = element->NextSiblingElement()) {
                // Only the number directly below a top-level element counts; one deeper inside
                // belongs to another element.
                const tinyxml2::XMLElement* number = element->FirstChildElement("FixtureIDNumeric");
                int value = 0;
                if (number && number->GetText() && TryParseInt(TrimWhitespace(number->GetText()), value) && value > 0) {
                    numbers.push_back(value);
                }
            }
        }
    };
    for (const auto& [key, layer] : scene.layers) {
        collect(layer.extraTexts);
        for (const NestedKeptElement& kept : layer.nestedTexts) {
            collect({kept.text});
        }
    }
    for (const auto& [key, group] : scene.groupObjects) {
        collect(group.extraTexts);
    }
    return numbers;
}
