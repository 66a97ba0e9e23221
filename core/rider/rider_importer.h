#pragma once
// The rider import: an equipment rider (plain text or PDF, English or
// Spanish) read into text and reduced to the canonical text of hang
// positions, item lines and one "RIGGING" block. All operations are static.

#include <string>

class Logger;

class RiderImporter {
public:
    RiderImporter() = delete;

    // The text of a rider file: a ".txt" file read whole (bytes as they are,
    // carriage returns included), a ".pdf" file's page text in reading order.
    // The extension is compared without ASCII case. "" for any other
    // extension, a file that cannot be read, or a PDF without text or that the
    // PDF library cannot open (that one also writes one line on standard
    // error).
    static std::string LoadRiderText(const std::string& path);

    // Reduces a rider to its canonical text: position blocks ("LX1 (frontal)"
    // and its "12 Acme Wash" lines), an empty line between blocks, then one
    // "RIGGING" block of motor, truss and pipe lines. "" when nothing was kept.
    // Lines are separated by one line feed, none after the last. A pure
    // function of its input, except that lines longer than 4096 bytes are cut
    // first and counted in one INFO line of the process logger.
    static std::string FilterText(const std::string& text);
    // The same, telling `logger` about cut lines.
    static std::string FilterText(const std::string& text, Logger& logger);
};
