// An SVG symbol view as the symbol reader parses it.

#include <cstddef>
#include <cstdint>

#include "core/symbols/svg_symbol_document.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SvgSymbol symbol;
    ParseSvgSymbolDocument(reinterpret_cast<const char*>(data), size, symbol);
    return 0;
}
