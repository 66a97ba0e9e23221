// A layout template document as a template import reads it, and the
// accepted layouts written back, also by the writer that keeps the texts of
// the previous input and re-serialises only what differs: both texts must be
// the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/layouts/layout_document.h"
#include "core/layouts/layout_document_text.h"
#include "core/layouts/layout_types.h"
#include "fuzz_support.h"

using layouts::LayoutDefinition;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<LayoutDefinition> read;
    // The import catches what the parse throws, as here.
    try {
        std::string error;
        const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
        if (!layouts::ParseLayoutTemplateDocument(document, read, nullptr, &error)) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
    for (LayoutDefinition& layout : read) {
        layouts::EnsureUniqueElementIds(layout);
    }
    // Writing never throws.
    const std::string whole = layouts::DumpCompactJson(layouts::LayoutTemplateDocumentToJson(read));
    static layouts::LayoutDocumentTextWriter kept;
    if (kept.Write(read) != whole) {
        std::abort();
    }
    return 0;
}
