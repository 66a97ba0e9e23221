#pragma once
// The compact text of a layout template document, written again after a
// change at about the cost of what changed. The writer keeps, per layout and
// per element, the text it last wrote together with a copy of what it was
// made from; a later write serialises only the elements and layout heads that
// differ from their copies and splices the kept texts into the document. The
// text is byte for byte DumpCompactJson(LayoutTemplateDocumentToJson(...)).

#include <array>
#include <string>
#include <vector>

#include "core/layouts/layout_types.h"

namespace layouts {

class LayoutDocumentTextWriter {
public:
    // The document text of `layouts`, valid until the next call.
    const std::string& Write(const std::vector<LayoutDefinition>& layouts);

private:
    // One element's text and the element it was made from.
    template <typename Element>
    struct WrittenElement {
        Element source;
        std::string text;
    };

    // One layout's texts: its members other than the element lists, the
    // elements of each list, and the whole layout object.
    struct WrittenLayout {
        std::string name;
        PageSize pageSize = kPageSizeA4;
        bool landscape = true;
        bool headWritten = false;
        std::string head;
        std::vector<WrittenElement<Layout2DViewDefinition>> view2dViews;
        std::vector<WrittenElement<LayoutLegendDefinition>> legendViews;
        std::vector<WrittenElement<LayoutEventTableDefinition>> eventTables;
        std::vector<WrittenElement<LayoutTextDefinition>> textViews;
        std::vector<WrittenElement<LayoutImageDefinition>> imageViews;
        std::string text;
    };

    std::vector<WrittenLayout> layouts_;
    std::string document_;
    bool documentWritten_ = false;
};

}  // namespace layouts
