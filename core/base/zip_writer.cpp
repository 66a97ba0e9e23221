#include "core/base/zip_writer.h"

#include <fstream>

#include <unistd.h>

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"

bool WriteZipFileAtomically(const std::filesystem::path& path, const std::function<bool(wxZipOutputStream& zip)>& fill,
                            AtomicWriteStatus* status, std::string* reason) {
    if (!fill) {
        if (status)
            *status = AtomicWriteStatus::WriteFailed;
        if (reason)
            *reason = AtomicWriteFailureText(AtomicWriteStatus::WriteFailed);
        return false;
    }
    const AtomicWriteStatus result = WriteFileAtomicallyThrough(path, [&fill](int fd) {
        wxLogNull silence;
        // The stream owns and closes its own descriptor; the original stays
        // open for the flush to disk.
        const int streamFd = ::dup(fd);
        if (streamFd < 0)
            return false;
        wxFileOutputStream out(streamFd);
        bool ok = out.IsOk();
        {
            wxZipOutputStream zip(out, -1, wxConvUTF8);
            ok = ok && fill(zip);
            ok = zip.Close() && ok;
        }
        ok = out.Close() && ok;
        return ok;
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
    auto* entry = new wxZipEntry(wxString::FromUTF8(entryName.c_str()), wxDateTime::Now());
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    if (!zip.PutNextEntry(entry))
        return false;
    char buffer[4096];
    while (in) {
        in.read(buffer, sizeof(buffer));
        const std::streamsize count = in.gcount();
        if (count > 0 && !zip.Write(buffer, static_cast<std::size_t>(count)).IsOk())
            return false;
    }
    if (in.bad())
        return false;
    return zip.CloseEntry();
}

bool AddZipEntryFromBytes(wxZipOutputStream& zip, std::string_view bytes, const std::string& entryName) {
    auto* entry = new wxZipEntry(wxString::FromUTF8(entryName.c_str()), wxDateTime::Now());
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    if (!zip.PutNextEntry(entry))
        return false;
    if (!bytes.empty() && !zip.Write(bytes.data(), bytes.size()).IsOk())
        return false;
    return zip.CloseEntry();
}
