/*
 * Runs the MVR exporter against the scene held by the ConfigManager singleton and gives tests the
 * result to inspect. A test fills Scene(), calls Export(), then reads the archive through
 * Listing() and its first entry, the scene description, through two parsed documents. Before a
 * successful read both documents are empty and Root() returns null. Each Export() replaces both
 * documents, so element pointers taken from an earlier one must not be used afterwards. The
 * singleton outlives a test, which is why it is reset on both sides of each one.
 */
#pragma once
// Shared by the export driver tests: a fresh project and TMPDIR per test,
// capture of the export's log lines, export into a work folder, and readers
// of the written archive and its scene description.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "core/config/config_manager.h"
#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/import/mvr_own_data.h"
#include "mvr_export_test_support.h"
#include "test_support.h"

namespace mvrtest {

class ExportDriverTest : public ::testing::Test {
protected:
    ExportDriverTest() : tmpEnv_("TMPDIR", PathToUtf8String(tmp_.path())) {
        UseSourceLibraryFallbackGdtf();
        ConfigManager::Get().Reset();
    }
    ~ExportDriverTest() override { ConfigManager::Get().Reset(); }

    MvrScene& Scene() { return ConfigManager::Get().GetScene(); }
    const std::filesystem::path& Work() const { return work_.path(); }
    const std::filesystem::path& Tmp() const { return tmp_.path(); }

    // Exports the current scene to Work()/name; loads its description: Doc()
    // with the program's own data back on the objects, as the import reads
    // it; RawDoc() as written.
    bool Export(const std::string& name = "out.mvr", const MvrExportOptions& options = {}) {
        output_ = work_.path() / name;
        const bool ok = MvrExporter::ExportToFile(PathToUtf8String(output_), options);
        // Read whatever the export returned, so a test of a failing export can still look at what
        // was left on disk.
        listing_ = ReadZip(output_);
        doc_ = std::make_unique<tinyxml2::XMLDocument>();
        rawDoc_ = std::make_unique<tinyxml2::XMLDocument>();
        // The description is taken to be the first entry, without a look at its name. With an
        // unreadable or empty archive both documents stay empty.
        if (listing_.opened && !listing_.names.empty()) {
            doc_->Parse(listing_.contents[0].c_str(), listing_.contents[0].size());
            rawDoc_->Parse(listing_.contents[0].c_str(), listing_.contents[0].size());
            RestoreOwnObjectData(*doc_);
        }
        return ok;
    }
    tinyxml2::XMLDocument& RawDoc() { return *rawDoc_; }

    bool Import(const std::filesystem::path& path) {
        return MvrImporter::ImportFromFile(PathToUtf8String(path), false, false);
    }

    const std::filesystem::path& Output() const { return output_; }
    const ZipListing& Listing() const { return listing_; }
    tinyxml2::XMLDocument& Doc() { return *doc_; }
    const tinyxml2::XMLElement* Root() { return doc_->FirstChildElement("GeneralSceneDescription"); }

    // Every element called `name` in document order.
    std::vector<const tinyxml2::XMLElement*> All(const char* name) {
        std::vector<const tinyxml2::XMLElement*> found;
        // An empty document has no root element; Collect accepts null, so the result is then an
        // empty list.
        Collect(doc_->RootElement(), name, found);
        return found;
    }

    // The element called `name` whose "uuid" is `uuid`; null when none.
    const tinyxml2::XMLElement* ByUuid(const char* name, const std::string& uuid) {
        for (const tinyxml2::XMLElement* element : All(name)) {
            const char* value = element->Attribute("uuid");
            // Elements without a "uuid" are passed over. The comparison is exact, including letter
            // case, and the first match in document order wins.
            if (value && uuid == value) {
                return element;
            }
        }
        return nullptr;
    }

    // A null element, a missing child and a child without text all give "", so calls can be
    // chained onto ByUuid without a null check. A test that must tell these cases apart has to
    // look at the element itself.
    static std::string Text(const tinyxml2::XMLElement* element, const char* child) {
        const tinyxml2::XMLElement* found = element ? element->FirstChildElement(child) : nullptr;
        return found && found->GetText() ? found->GetText() : "";
    }

    // The text of the first descendant called `name` of `element`.
    static std::string DeepText(const tinyxml2::XMLElement* element, const char* name) {
        std::vector<const tinyxml2::XMLElement*> found;
        // Collect looks at the starting element too, so an element that itself has this name comes
        // first.
        Collect(element, name, found);
        return !found.empty() && found.front()->GetText() ? found.front()->GetText() : "";
    }

    bool ArchiveHas(const std::string& name) const {
        return std::find(listing_.names.begin(), listing_.names.end(), name) != listing_.names.end();
    }

    ExportLogCapture log_;
    WxLogCapture wxLog_;

private:
    // Walks depth first and adds an element before its children, which yields document order. A
    // match is still descended into, so nested elements of the same name are found as well.
    static void Collect(const tinyxml2::XMLElement* element, const char* name,
                        std::vector<const tinyxml2::XMLElement*>& found) {
        if (!element) {
            return;
        }
        if (std::string_view(element->Name()) == name) {
            found.push_back(element);
        }
        for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            Collect(child, name, found);
        }
    }

    // Declaration order matters: tmpEnv_ is built from tmp_.path(), so tmp_ has to be constructed
    // first. It is also destroyed last, after tmpEnv_.
    testsupport::TempDir tmp_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv tmpEnv_;
    std::filesystem::path output_;
    ZipListing listing_;
    std::unique_ptr<tinyxml2::XMLDocument> doc_ = std::make_unique<tinyxml2::XMLDocument>();
    std::unique_ptr<tinyxml2::XMLDocument> rawDoc_ = std::make_unique<tinyxml2::XMLDocument>();
};

// A placement rotated by a quarter turn `turns` times about z, then moved.
inline Matrix TurnedAndMoved(int turns, float x, float y, float z) {
    Matrix m;
    // Brings any turn count into 0..3, negative ones included: -1 becomes 3 and 5 becomes 1.
    for (int i = 0; i < ((turns % 4) + 4) % 4; ++i) {
        const Matrix before = m;
        // A quarter turn maps (x, y, z) to (-y, x, z), so (1, 0, 0) becomes (0, 1, 0). Swapping
        // and negating keeps the values exact, with no rounding from sine and cosine.
        m.u = {-before.u[1], before.u[0], before.u[2]};
        m.v = {-before.v[1], before.v[0], before.v[2]};
    }
    // Set after the turns, so the position itself is not rotated.
    m.o = {x, y, z};
    return m;
}

inline bool MatrixNear(const Matrix& a, const Matrix& b, float tolerance) {
    const std::array<float, 3> Matrix::*axes[] = {&Matrix::u, &Matrix::v, &Matrix::w, &Matrix::o};
    for (const auto axis : axes) {
        for (int i = 0; i < 3; ++i) {
            // Written as a negated "<=" so that a NaN in either matrix counts as a difference; a
            // plain ">" would let it pass.
            if (!(std::abs((a.*axis)[i] - (b.*axis)[i]) <= tolerance)) {
                return false;
            }
        }
    }
    return true;
}

// Returns an AssertionResult rather than a bool so that a failing EXPECT_TRUE prints both
// matrices. The one tolerance applies to the axes and to the position alike.
inline ::testing::AssertionResult PlacedAt(const Matrix& actual, const Matrix& expected, float tolerance = 1e-3f) {
    if (MatrixNear(actual, expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << MatrixToString(actual) << " is not " << MatrixToString(expected);
}

}  // namespace mvrtest
