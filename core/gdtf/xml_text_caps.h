#pragma once
// Caps on the attribute values and element texts of a parsed XML document
// (core/base/text_caps), shared by the GDTF readers and the MVR scene
// reader: a text over its cap is cut on a whole UTF-8 character and a line
// naming the element goes to the notes.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

struct XmlTextCaps {
    // The first words of each note ("MVR import", "GDTF <file>").
    std::string reader;
    // The cap of an attribute (`attribute` its name) or, with a null
    // `attribute`, of the text of `element`.
    std::function<std::size_t(const tinyxml2::XMLElement& element, const char* attribute)> capOf;
    // Elements whose texts, and those of all elements below, are kept whole
    // (the data of other programs); none when empty.
    std::function<bool(const tinyxml2::XMLElement& element)> keepWhole;
    // How a note names an element; its name when empty.
    std::function<std::string(const tinyxml2::XMLElement& element)> describe;
};

// Cuts every attribute value and element text of `top` and below that is
// over its cap; a line per cut text is added to `notes`. Walks without
// recursion.
void CutLongXmlTexts(tinyxml2::XMLElement* top, const XmlTextCaps& caps, std::vector<std::string>& notes);

// The caps of a GDTF description: notes (a fixture type's Description, a
// revision's Text) kMaxNoteTextBytes, every other attribute and text
// kMaxNameTextBytes. The notes name the file as `fileName`.
XmlTextCaps GdtfDescriptionTextCaps(const std::string& fileName);
