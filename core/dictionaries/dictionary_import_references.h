#pragma once
// The file references of an import file's entries, read as the file streams
// past: only the members the reference check looks at are kept, no document
// of the whole file is built.

#include <string>
#include <vector>

// The bytes of an import file; false with `error` "Could not open import
// file" when it cannot be opened or read (a folder, say).
bool ReadImportFileText(const std::string& path, std::string& text, std::string& error);

struct ImportEntryReference {
    std::string name;       // the entry's name
    std::string reference;  // its "file", else its "path", as written; never empty
};

// The references of the entries of `type` ("fixtures" or "trusses", also as
// a member of a combined file), in the order the check visits them: object
// members in ascending byte order of their names (of equal names the last
// one written counts, as in the parsed document), array elements in order.
// An entry gives one when it is an object with a string "file" (else a
// string "path") that is not empty; array elements also need a string
// "name". False with `error` set for a file that cannot be read (the texts
// of ReadImportJsonFile) or whose root holds no such entries (the texts of
// GetDictionaryEntriesForType).
bool ReadImportEntryReferences(const std::string& path, const std::string& type,
                               std::vector<ImportEntryReference>& references, std::string& error);
