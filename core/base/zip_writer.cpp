/*
 * Builds a ZIP archive through a descriptor supplied by the atomic file writer, which puts the
 * result in the target's place only if the callback reports success. The caller's `fill` adds
 * entries with the two helpers while the archive stream is open. Write errors do not travel up
 * through the ZIP stream; the descriptor stream remembers them and is asked once everything is
 * closed.
 */
#include "core/base/zip_writer.h"

#include <fstream>

#include <unistd.h>

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"

namespace {

// An output stream over a borrowed descriptor that writes through
// WriteAllToDescriptor, so that a failed write keeps its own error number
// (the framework's file stream logs on failure, which overwrites errno).
// After a failed write the rest is dropped without an error to the ZIP
// stream, whose error paths are not safe in every state; Failed() tells.
class DescriptorOutputStream : public wxOutputStream {
public:
    explicit DescriptorOutputStream(int fd) : fd_(fd) {}
    bool IsSeekable() const override { return ::lseek(fd_, 0, SEEK_CUR) >= 0; }
    bool Failed() const { return failed_; }

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override {
        if (!failed_ && !WriteAllToDescriptor(fd_, std::string_view(static_cast<const char*>(buffer), size)))
            failed_ = true;
        return size;
    }
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override {
        const int whence = mode == wxFromStart ? SEEK_SET : mode == wxFromCurrent ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(fd_, static_cast<off_t>(pos), whence);
        return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
    }
    wxFileOffset OnSysTell() const override {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
    }

private:
    int fd_;
    bool failed_ = false;
};

}  // namespace

bool WriteZipFileAtomically(const std::filesystem::path& path, const std::function<bool(wxZipOutputStream& zip)>& fill,
                            AtomicWriteStatus* status, std::string* reason) {
    // An empty callback would throw when called, so it is answered as a failed write before any
    // file is touched.
    if (!fill) {
        if (status)
            *status = AtomicWriteStatus::WriteFailed;
        if (reason)
            *reason = AtomicWriteFailureText(AtomicWriteStatus::WriteFailed);
        return false;
    }
    const AtomicWriteStatus result = WriteFileAtomicallyThrough(path, [&fill](int fd) {
        wxLogNull silence;
        DescriptorOutputStream out(fd);
        bool ok = out.IsOk();
        {
            // The inner block ends the ZIP stream's life before `out` is closed, as the archive's
            // directory is written through `out`.
            wxZipOutputStream zip(out, -1, wxConvUTF8);
            ok = ok && fill(zip);
            // Close stands on the left so that it runs even when `fill` failed; the same order is
            // used for `out` below.
            ok = zip.Close() && ok;
        }
        ok = out.Close() && ok;
        // The only place where a write error counts: the streams above were told that their bytes
        // had arrived.
        return ok && !out.Failed();
    });
    if (status)
        *status = result;
    if (reason && result != AtomicWriteStatus::Ok)
        *reason = AtomicWriteFailureText(result);
    return result == AtomicWriteStatus::Ok;
}

bool AddZipEntryFromFile(wxZipOutputStream& zip, const std::filesystem::path& source, const std::string& entryName) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    // PutNextEntry takes ownership of the entry, so it is not deleted here, not even when the call
    // fails.
    auto* entry = new wxZipEntry(wxString::FromUTF8(entryName.c_str()), wxDateTime::Now());
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    if (!zip.PutNextEntry(entry))
        return false;
    char buffer[4096];
    while (in) {
        // The last read usually falls short and sets the fail state, but its bytes still count. A
        // file of 5000 bytes gives blocks of 4096 and 904.
        in.read(buffer, sizeof(buffer));
        const std::streamsize count = in.gcount();
        if (count > 0 && !zip.Write(buffer, static_cast<std::size_t>(count)).IsOk())
            return false;
    }
    // A normal end of file also sets the fail state; only bad() points to a read error.
    if (in.bad())
        return false;
    return zip.CloseEntry();
}

bool AddZipEntryFromBytes(wxZipOutputStream& zip, std::string_view bytes, const std::string& entryName) {
    auto* entry = new wxZipEntry(wxString::FromUTF8(entryName.c_str()), wxDateTime::Now());
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    if (!zip.PutNextEntry(entry))
        return false;
    // An empty view may have a null data pointer, so nothing is written and the entry stays empty.
    if (!bytes.empty() && !zip.Write(bytes.data(), bytes.size()).IsOk())
        return false;
    return zip.CloseEntry();
}
