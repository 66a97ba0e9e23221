/*
 * Builds an XML tree in memory and prints it as indented text. The document creates nodes and
 * attributes and copies their strings into blocks it owns, so elements can hold plain pointers for
 * as long as the document lives. New nodes start unattached and enter the tree through the insert
 * methods; deleting only unlinks them. Clone copies a tinyxml2 subtree into such nodes, and Print
 * walks from the root with a fresh Printer, whose line breaks depend on whether text was met in
 * the element being written.
 */
#include "mvr/export/mvr_export_xml.h"

#include <cstring>

#include <tinyxml2.h>

namespace {

// Size of a shared text block. Strings needing more than a quarter of it (16384 bytes, terminator
// included) may get their own block instead, see Keep.
constexpr std::size_t kBlockSize = 64 * 1024;

// A null name accepts any element. Text, comments and other kinds are rejected before their Name
// is looked at.
bool NameMatches(const ExportXmlElement* node, const char* name) {
    return node->ToElement() && (!name || std::strcmp(node->Name(), name) == 0);
}

// The printer's state as tinyxml2's XMLPrinter keeps it (not compact).
class Printer {
public:
    explicit Printer(std::string& out) : out_(out) {}

    void Node(const ExportXmlElement& node) {
        switch (node.NodeKind()) {
        case ExportXmlElement::Kind::Document:
            Children(node);
            break;
        case ExportXmlElement::Kind::Element:
            Element(node);
            break;
        case ExportXmlElement::Kind::Text:
            Text(node);
            break;
        case ExportXmlElement::Kind::Comment:
            Framed("<!--", node.Value(), "-->");
            break;
        case ExportXmlElement::Kind::Declaration:
            Framed("<?", node.Value(), "?>");
            break;
        case ExportXmlElement::Kind::Unknown:
            Framed("<!", node.Value(), ">");
            break;
        }
    }

private:
    void Children(const ExportXmlElement& node) {
        for (const ExportXmlElement* child = node.FirstChild(); child; child = child->NextSibling()) {
            Node(*child);
        }
    }

    // The start tag stays without its '>' until a child seals it, so an element without children
    // can still end in "/>". An element holding an empty text is sealed by that text and prints as
    // "<a></a>".
    void Element(const ExportXmlElement& element) {
        PrepareForNewNode();
        out_ += '<';
        out_ += element.Name();
        for (const ExportXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
            out_ += ' ';
            out_ += attribute->Name();
            out_ += "=\"";
            Escaped(attribute->Value(), false);
            out_ += '"';
        }
        justOpened_ = true;
        ++depth_;
        Children(element);
        --depth_;
        if (justOpened_) {
            out_ += "/>";
        } else {
            // Once the element holds text, a line break before the end tag would become part of
            // its content, so the tag follows directly.
            if (textDepth_ < 0) {
                out_ += '\n';
                Indent();
            }
            out_ += "</";
            out_ += element.Name();
            out_ += '>';
        }
        // Only the element that directly held the text turns indentation back on. For "<a>hi</a>"
        // at the top, Text sets textDepth_ to 1 - 1 = 0, and closing brings depth_ back to 0,
        // which matches.
        if (textDepth_ == depth_) {
            textDepth_ = -1;
        }
        // Ends the output with a line break after the top element. Another top-level node would
        // follow an empty line, since PrepareForNewNode adds its own break.
        if (depth_ == 0) {
            out_ += '\n';
        }
        justOpened_ = false;
    }

    // Seals the start tag without going through PrepareForNewNode, whose line break and
    // indentation would be read back as part of the text. Setting textDepth_ also keeps the
    // siblings that follow on the same line.
    void Text(const ExportXmlElement& text) {
        textDepth_ = depth_ - 1;
        Seal();
        if (text.CData()) {
            Framed(nullptr, text.Value(), nullptr);
        } else {
            Escaped(text.Value(), true);
        }
    }

    // A comment, declaration or unknown node; with no frame, the inside of
    // a CDATA text.
    void Framed(const char* open, const char* value, const char* close) {
        // The value goes out unescaped, since entities are not decoded inside CDATA.
        if (!open) {
            out_ += "<![CDATA[";
            out_ += value;
            out_ += "]]>";
            return;
        }
        PrepareForNewNode();
        out_ += open;
        out_ += value;
        out_ += close;
    }

    void Seal() {
        if (justOpened_) {
            justOpened_ = false;
            out_ += '>';
        }
    }

    void PrepareForNewNode() {
        Seal();
        if (first_) {
            Indent();
        } else if (textDepth_ < 0) {
            out_ += '\n';
            Indent();
        }
        first_ = false;
    }

    // Four spaces for each open element.
    void Indent() { out_.append(static_cast<std::size_t>(depth_) * 4, ' '); }

    // Texts escape & < >, attribute values also " and '.
    void Escaped(const char* text, bool inText) {
        // Unescaped stretches are copied in one go: for "a<b" the loop appends "a", then "&lt;",
        // moves run to "b", and the tail is appended after the loop.
        const char* run = text;
        for (const char* p = text; *p; ++p) {
            const char* entity = nullptr;
            switch (*p) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = inText ? nullptr : "&quot;";
                break;
            case '\'':
                entity = inText ? nullptr : "&apos;";
                break;
            default:
                break;
            }
            if (entity) {
                out_.append(run, static_cast<std::size_t>(p - run));
                out_ += entity;
                run = p + 1;
            }
        }
        out_ += run;
    }

    std::string& out_;
    // Number of elements currently open.
    int depth_ = 0;
    // Depth of the element whose text suppresses line breaks, or -1 when indentation is on.
    int textDepth_ = -1;
    // Keeps the output from starting with a line break.
    bool first_ = true;
    // True while the latest start tag still lacks its '>'.
    bool justOpened_ = false;
};

}  // namespace

// ---- nodes ----

ExportXmlElement* ExportXmlElement::FirstChildElement(const char* name) const {
    for (ExportXmlElement* child = first_; child; child = child->next_) {
        if (NameMatches(child, name)) {
            return child;
        }
    }
    return nullptr;
}

ExportXmlElement* ExportXmlElement::NextSiblingElement(const char* name) const {
    for (ExportXmlElement* sibling = next_; sibling; sibling = sibling->next_) {
        if (NameMatches(sibling, name)) {
            return sibling;
        }
    }
    return nullptr;
}

const char* ExportXmlElement::Attribute(const char* name) const {
    for (const ExportXmlAttribute* attribute = attributes_; attribute; attribute = attribute->next_) {
        if (std::strcmp(attribute->name_, name) == 0) {
            return attribute->value_;
        }
    }
    return nullptr;
}

// Replaces the value in place or appends a new attribute, so the order of first setting is the
// order printed. Neither name nor value may be null, as Keep builds a string_view from them.
void ExportXmlElement::SetAttribute(const char* name, const char* value) {
    ExportXmlAttribute* last = nullptr;
    for (ExportXmlAttribute* attribute = attributes_; attribute; attribute = attribute->next_) {
        if (std::strcmp(attribute->name_, name) == 0) {
            attribute->value_ = document_->Keep(value);
            return;
        }
        last = attribute;
    }
    ExportXmlAttribute* attribute = document_->NewAttribute();
    attribute->name_ = document_->Keep(name);
    attribute->value_ = document_->Keep(value);
    (last ? last->next_ : attributes_) = attribute;
}

void ExportXmlElement::SetAttribute(const char* name, int value) { SetAttribute(name, std::to_string(value).c_str()); }

void ExportXmlElement::DeleteAttribute(const char* name) {
    // Walks the links rather than the attributes, so removing the first one needs no special case.
    for (ExportXmlAttribute** link = &attributes_; *link; link = &(*link)->next_) {
        if (std::strcmp((*link)->name_, name) == 0) {
            *link = (*link)->next_;
            return;
        }
    }
}

// Looks at the first child only: text that follows a comment or an element gives null.
const char* ExportXmlElement::GetText() const {
    return first_ && first_->kind_ == Kind::Text ? first_->value_ : nullptr;
}

// Changes a leading text node, which stays CDATA if it was, or puts a new one before the existing
// children, which are kept.
void ExportXmlElement::SetText(const char* text) {
    if (first_ && first_->kind_ == Kind::Text) {
        first_->value_ = document_->Keep(text);
        return;
    }
    InsertFirstChild(document_->NewNode(Kind::Text, text));
}

ExportXmlElement* ExportXmlElement::InsertNewChildElement(const char* name) {
    return InsertEndChild(document_->NewElement(name));
}

// Closes the gap between the neighbours, or moves the parent's first_ or last_ when there is none.
// Clearing the node's own links matters because InsertEndChild leaves next_ alone and
// InsertFirstChild leaves previous_ alone.
void ExportXmlElement::Unlink() {
    if (!parent_) {
        return;
    }
    (previous_ ? previous_->next_ : parent_->first_) = next_;
    (next_ ? next_->previous_ : parent_->last_) = previous_;
    parent_ = nullptr;
    previous_ = nullptr;
    next_ = nullptr;
}

ExportXmlElement* ExportXmlElement::InsertEndChild(ExportXmlElement* node) {
    // Must come before last_ is read: moving A to the end of A, B first leaves B as the only
    // child, then A is linked behind it.
    node->Unlink();
    node->parent_ = this;
    node->previous_ = last_;
    (last_ ? last_->next_ : first_) = node;
    last_ = node;
    return node;
}

ExportXmlElement* ExportXmlElement::InsertFirstChild(ExportXmlElement* node) {
    node->Unlink();
    node->parent_ = this;
    node->next_ = first_;
    (first_ ? first_->previous_ : last_) = node;
    first_ = node;
    return node;
}

ExportXmlElement* ExportXmlElement::InsertAfterChild(ExportXmlElement* after, ExportXmlElement* node) {
    if (!after || after->parent_ != this) {
        return nullptr;
    }
    // Already in place; unlinking the node would clear the very links the insertion relies on.
    if (after == node) {
        return node;
    }
    if (!after->next_) {
        return InsertEndChild(node);
    }
    node->Unlink();
    node->parent_ = this;
    node->previous_ = after;
    node->next_ = after->next_;
    after->next_->previous_ = node;
    after->next_ = node;
    return node;
}

// Ignores null and nodes of another parent. The node's storage is not released here, so it can be
// inserted again.
void ExportXmlElement::DeleteChild(ExportXmlElement* node) {
    if (node && node->parent_ == this) {
        node->Unlink();
    }
}

// ---- document ----

ExportXmlDocument::ExportXmlDocument() : root_(NewNode(ExportXmlElement::Kind::Document, "")) {}

// Returns a terminated copy whose address stays fixed, because growing blocks_ moves the owning
// pointers and not the arrays.
const char* ExportXmlDocument::Keep(std::string_view text) {
    const std::size_t size = text.size() + 1;
    if (size > blockLeft_) {
        // With 1000 bytes left, a 20000-character string gets its own 20001-byte block and the
        // 1000 bytes remain in use. A 2000-character string starts a new shared block, and the old
        // remainder is given up.
        const std::size_t blockSize = size > kBlockSize / 4 ? size : kBlockSize;
        blocks_.push_back(std::make_unique<char[]>(blockSize));
        char* block = blocks_.back().get();
        if (blockSize != kBlockSize) {
            // A large string gets a block of its own; the current one stays.
            std::memcpy(block, text.data(), text.size());
            block[text.size()] = '\0';
            return block;
        }
        blockFree_ = block;
        blockLeft_ = blockSize;
    }
    char* copy = blockFree_;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    blockFree_ += size;
    blockLeft_ -= size;
    return copy;
}

ExportXmlElement* ExportXmlDocument::NewNode(ExportXmlElement::Kind kind, const char* value) {
    ExportXmlElement& node = *nodes_.New();
    node.document_ = this;
    node.kind_ = kind;
    node.value_ = Keep(value);
    return &node;
}

ExportXmlAttribute* ExportXmlDocument::NewAttribute() { return attributes_.New(); }

ExportXmlElement* ExportXmlDocument::NewElement(const char* name) {
    return NewNode(ExportXmlElement::Kind::Element, name);
}

ExportXmlElement* ExportXmlDocument::NewDeclaration(const char* text) {
    return NewNode(ExportXmlElement::Kind::Declaration, text);
}

// Copies the node with its whole subtree, recursing once per nesting level, and returns it
// unattached. Values are taken as tinyxml2 returns them, normally with entities decoded, and are
// escaped again when printed.
ExportXmlElement* ExportXmlDocument::Clone(const tinyxml2::XMLNode& node) {
    ExportXmlElement* copy = nullptr;
    if (const tinyxml2::XMLElement* element = node.ToElement()) {
        copy = NewElement(element->Name());
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next()) {
            copy->SetAttribute(attribute->Name(), attribute->Value());
        }
    } else if (const tinyxml2::XMLText* text = node.ToText()) {
        copy = NewNode(ExportXmlElement::Kind::Text, text->Value());
        // Without this flag the text would print escaped instead of as a CDATA section.
        copy->cdata_ = text->CData();
    } else if (node.ToComment()) {
        copy = NewNode(ExportXmlElement::Kind::Comment, node.Value());
    } else if (node.ToDeclaration()) {
        copy = NewNode(ExportXmlElement::Kind::Declaration, node.Value());
    } else if (node.ToUnknown()) {
        copy = NewNode(ExportXmlElement::Kind::Unknown, node.Value());
    } else {
        copy = NewNode(ExportXmlElement::Kind::Document, "");
    }
    for (const tinyxml2::XMLNode* child = node.FirstChild(); child; child = child->NextSibling()) {
        copy->InsertEndChild(Clone(*child));
    }
    return copy;
}

// Unlike DeleteChild, this takes the node out of whichever parent holds it; null is ignored.
void ExportXmlDocument::DeleteNode(ExportXmlElement* node) {
    if (node) {
        node->Unlink();
    }
}

std::string ExportXmlDocument::Print() const {
    std::string out;
    // Only a size estimate to save reallocations: 1000 nodes reserve 48000 bytes, and longer
    // output still grows the string.
    out.reserve(nodes_.count * 48);
    Printer(out).Node(*root_);
    return out;
}
