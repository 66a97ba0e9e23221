/*
 * Walks a parsed XML tree and shortens the attribute values and text nodes that are longer than
 * their cap, adding a note for each cut. The walk knows no format of its own: caps, exceptions and
 * element names come from the callbacks in XmlTextCaps, and GdtfDescriptionTextCaps supplies a set
 * for GDTF descriptions. capOf must be set, as it is called without a test; the other two
 * callbacks may be empty.
 */
#include "core/gdtf/xml_text_caps.h"

#include <cstring>
#include <string_view>

#include <tinyxml2.h>

#include "core/base/text_caps.h"

using tinyxml2::XMLElement;

namespace {

std::string Named(const XmlTextCaps& caps, const XMLElement& element) {
    return caps.describe ? caps.describe(element) : std::string(element.Name());
}

}  // namespace

void CutLongXmlTexts(XMLElement* top, const XmlTextCaps& caps, std::vector<std::string>& notes) {
    std::vector<XMLElement*> stack{top};
    while (!stack.empty()) {
        XMLElement* element = stack.back();
        stack.pop_back();
        // A null top ends here without a note. The children of a kept element are not pushed,
        // which is what keeps everything below it whole.
        if (!element || (caps.keepWhole && caps.keepWhole(*element)))
            continue;
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next()) {
            const std::string_view value = attribute->Value();
            const std::size_t kept = TextCutLength(value, caps.capOf(*element, attribute->Name()));
            if (kept == value.size())
                continue;
            // Made before the cut, while value still views the full text and a describe callback
            // can still read an uncut Name.
            notes.push_back(TextCutNote(caps.reader, std::string(attribute->Name()) + " of " + Named(caps, *element),
                                        value.size(), kept));
            // The copy is needed because value points into the attribute's own storage, which
            // SetAttribute replaces, and because the shortened view has no terminating null.
            element->SetAttribute(attribute->Name(), std::string(value.substr(0, kept)).c_str());
        }
        // Last to first, so that the elements are taken in document order.
        for (tinyxml2::XMLNode* child = element->LastChild(); child; child = child->PreviousSibling()) {
            if (XMLElement* inner = child->ToElement()) {
                stack.push_back(inner);
            } else if (tinyxml2::XMLText* text = child->ToText()) {
                // Each text node is measured alone, so a text split by child elements gets the
                // full cap for each piece.
                const std::string_view value = text->Value();
                const std::size_t kept = TextCutLength(value, caps.capOf(*element, nullptr));
                if (kept == value.size())
                    continue;
                notes.push_back(TextCutNote(caps.reader, "text of " + Named(caps, *element), value.size(), kept));
                text->SetValue(std::string(value.substr(0, kept)).c_str());
            }
        }
    }
}

XmlTextCaps GdtfDescriptionTextCaps(const std::string& fileName) {
    XmlTextCaps caps;
    caps.reader = "GDTF " + fileName;
    caps.capOf = [](const XMLElement& element, const char* attribute) {
        // Description counts as a note on any element, Text only on a Revision. A null attribute,
        // meaning element text, falls through to the name cap.
        if (attribute && (std::strcmp(attribute, "Description") == 0 ||
                          (std::strcmp(attribute, "Text") == 0 && std::strcmp(element.Name(), "Revision") == 0)))
            return kMaxNoteTextBytes;
        return kMaxNameTextBytes;
    };
    caps.describe = [](const XMLElement& element) {
        std::string text = element.Name();
        if (const char* name = element.Attribute("Name"))
            text += " \"" + ShortForNote(name) + "\"";
        return text;
    };
    return caps;
}
