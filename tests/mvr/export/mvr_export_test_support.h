#pragma once
// Shared by the MVR export tests: capture of the GUI framework's log and of
// the export's Logger lines, ZIP listing, and small model file builders.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/zip_archive.h"
#include "mvr/export/mvr_export_helpers.h"

namespace mvrtest {

struct CapturedLogLine {
    wxLogLevel level = 0;
    std::string text;
    std::string file;
    std::string function;
};

// Installs itself as the GUI framework's log target for its lifetime and
// keeps every record.
class WxLogCapture : public wxLog {
public:
    WxLogCapture() { previous_ = wxLog::SetActiveTarget(this); }
    ~WxLogCapture() override { wxLog::SetActiveTarget(previous_); }

    std::vector<CapturedLogLine> lines;

    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.level == wxLOG_Error) {
                out.push_back(line.text);
            }
        }
        return out;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        lines.push_back(
            {level, std::string(msg.ToUTF8()), info.filename ? info.filename : "", info.func ? info.func : ""});
    }

private:
    wxLog* previous_ = nullptr;
};

// Collects the export's Logger lines for its lifetime.
class ExportLogCapture {
public:
    ExportLogCapture() {
        SetExportLogObserver([this](Logger::Level level, const std::string& text) { lines.emplace_back(level, text); });
    }
    ~ExportLogCapture() { SetExportLogObserver({}); }

    std::vector<std::string> At(Logger::Level level) const {
        std::vector<std::string> out;
        for (const auto& [lineLevel, text] : lines) {
            if (lineLevel == level) {
                out.push_back(text);
            }
        }
        return out;
    }

    std::vector<std::pair<Logger::Level, std::string>> lines;
};

struct ZipListing {
    bool opened = false;
    std::vector<std::string> names;     // archive order
    std::vector<std::string> contents;  // same order
    std::vector<int> methods;
};

inline ZipListing ReadZip(const std::filesystem::path& path) {
    ZipListing listing;
    zip_utils::ZipReadOptions options;
    options.limits.maxTotalBytes = UINT64_MAX;
    zip_utils::ZipArchive archive(path, options);
    if (!archive.IsOpen()) {
        return listing;
    }
    listing.opened = true;
    for (std::size_t i = 0; i < archive.Entries().size(); ++i) {
        listing.names.push_back(archive.Entries()[i].name);
        listing.methods.push_back(archive.Entries()[i].method);
        std::string data;
        archive.ReadEntry(i, [&](const char* bytes, std::size_t size) {
            data.append(bytes, size);
            return true;
        });
        listing.contents.push_back(std::move(data));
    }
    return listing;
}

// Writes a ZIP file with the given (name, content) entries, names as given.
inline bool WriteZip(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    wxFFileOutputStream file(wxString::FromUTF8(path.string().c_str()), "wb");
    if (!file.IsOk()) {
        return false;
    }
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    for (const auto& [name, content] : entries) {
        if (!zip.PutNextEntry(wxString::FromUTF8(name.c_str())) || !zip.Write(content.data(), content.size()).IsOk()) {
            return false;
        }
    }
    return zip.Close() && file.Close();
}

// A 3DS chunk: 16-bit id, 32-bit length including the 6-byte header.
inline std::string Chunk3ds(uint16_t id, const std::string& body) {
    const uint32_t length = static_cast<uint32_t>(body.size() + 6);
    std::string out;
    out += static_cast<char>(id & 0xFF);
    out += static_cast<char>(id >> 8);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((length >> shift) & 0xFF);
    }
    return out + body;
}

// A 3DS file whose materials use the given first texture maps; bumpMap, when
// not empty, is added to the first material as a bump map (0xA230).
inline std::string Make3ds(const std::vector<std::string>& textures, const std::string& bumpMap = {}) {
    std::string editor = Chunk3ds(0x3D3E, std::string("\x03\x00\x00\x00", 4));  // mesh version
    for (std::size_t i = 0; i < textures.size(); ++i) {
        std::string material = Chunk3ds(0xA000, "mat" + std::to_string(i) + std::string(1, '\0'));
        if (i == 0 && !bumpMap.empty()) {
            material += Chunk3ds(0xA230, Chunk3ds(0xA300, bumpMap + std::string(1, '\0')));
        }
        material += Chunk3ds(0xA200, Chunk3ds(0xA351, std::string(2, '\0')) +
                                         Chunk3ds(0xA300, textures[i] + std::string(1, '\0')));
        editor += Chunk3ds(0xAFFF, material);
    }
    return Chunk3ds(0x4D4D, Chunk3ds(0x0002, std::string("\x03\x00\x00\x00", 4)) + Chunk3ds(0x3D3D, editor));
}

}  // namespace mvrtest

#include "core/config/project_utils.h"
#include "mvr/export/mvr_export_writers.h"

namespace mvrtest {

// The export looks its fallback GDTF up once per process in the installed
// library; this makes that lookup find the sources' library, whichever test
// asks first. Returns the fallback path.
inline std::string UseSourceLibraryFallbackGdtf() {
    ProjectUtils::SetExecutableDirForTesting(std::filesystem::path(CORVALUME_SOURCE_DIR) / "resources" / "bin");
    std::string path = FindFallbackFixtureGdtf();
    ProjectUtils::SetExecutableDirForTesting({});
    return path;
}

}  // namespace mvrtest

#include <cstdlib>

#include "test_support.h"

namespace mvrtest {

// A schema of the shared format references (../shared/reference beside the
// sources), checked with xmllint.
class SchemaCheck {
public:
    explicit SchemaCheck(const std::string& schemaName)
        : schema_(testsupport::SourceRoot().parent_path() / "shared" / "reference" / "mvrdevelopment__tools" /
                  schemaName) {}

    // Why the check cannot run here, or empty when it can.
    std::string SkipReason() const {
        if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
            return "xmllint is not installed (Debian package libxml2-utils)";
        }
        if (!std::filesystem::exists(schema_)) {
            return "schema not available: " + schema_.string();
        }
        return {};
    }

    // xmllint's report on the file; empty when it validates.
    std::string Problems(const std::filesystem::path& xml) const {
        const std::filesystem::path report = xml.string() + ".xmllint.txt";
        const std::string command = "xmllint --noout --schema '" + schema_.string() + "' '" + xml.string() + "' >'" +
                                    report.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::string text = testsupport::ReadFileBytes(report);
        std::filesystem::remove(report);
        return status == 0 ? std::string() : (text.empty() ? std::string("xmllint failed") : text);
    }

private:
    std::filesystem::path schema_;
};

}  // namespace mvrtest
