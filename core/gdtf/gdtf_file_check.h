#pragma once
// Whether a file is a GDTF fixture type the program can open: a ZIP archive
// whose "description.xml" reads whole and parses as a description with a
// "FixtureType" (under a "GDTF" root, or as the root). Used before a file
// from outside (a download) is put into the user library.

#include <cstdint>
#include <string>

// True when the file opens as a GDTF; otherwise reason says why (UTF-8, one
// sentence, naming the compression when description.xml cannot be
// decompressed).
bool CheckGdtfFile(const std::string& path, std::string& reason,
                   std::uint64_t maxDescriptionBytes = 64ull * 1024 * 1024);

// The usual name of a ZIP compression method ("bzip2", "LZMA", ...), or
// "method N" for others.
std::string DescribeZipCompressionMethod(int method);
