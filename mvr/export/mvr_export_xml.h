#pragma once
// The scene description of one export as light records: elements, their
// attributes and texts (plus the comments, declarations and unknown nodes a
// kept element brings), with the few calls the element writers, the own-data
// move and the validator need. The calls behave as tinyxml2's of the same
// name (attribute order, a text replacing the first text child, a node moved
// by inserting it elsewhere), and Print gives the text tinyxml2's printer
// gives for the same tree (not compact, entities escaped), byte for byte.
//
// Every record and every string lives in the document's blocks until the
// document goes: deleting a node only unlinks it, so an export builds and
// drops its description without one allocation per attribute.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLNode;
}  // namespace tinyxml2

class ExportXmlDocument;

class ExportXmlAttribute {
public:
    const char* Name() const { return name_; }
    const char* Value() const { return value_; }
    const ExportXmlAttribute* Next() const { return next_; }

private:
    friend class ExportXmlElement;
    const char* name_ = "";
    const char* value_ = "";
    ExportXmlAttribute* next_ = nullptr;
};

// One node of the description; elements and the other kinds share the type
// (ToElement tells them apart, as in tinyxml2).
class ExportXmlElement {
public:
    enum class Kind { Document, Element, Text, Comment, Declaration, Unknown };

    Kind NodeKind() const { return kind_; }
    // The element's name, or the text of the other kinds.
    const char* Name() const { return value_; }
    const char* Value() const { return value_; }
    bool CData() const { return cdata_; }

    ExportXmlElement* ToElement() { return kind_ == Kind::Element ? this : nullptr; }
    const ExportXmlElement* ToElement() const { return kind_ == Kind::Element ? this : nullptr; }
    ExportXmlElement* Parent() const { return parent_; }
    ExportXmlElement* FirstChild() const { return first_; }
    ExportXmlElement* LastChild() const { return last_; }
    ExportXmlElement* NextSibling() const { return next_; }
    ExportXmlElement* PreviousSibling() const { return previous_; }

    // The first child element (or sibling element after this node) with the
    // name, any name for null.
    ExportXmlElement* FirstChildElement(const char* name = nullptr) const;
    ExportXmlElement* NextSiblingElement(const char* name = nullptr) const;

    const ExportXmlAttribute* FirstAttribute() const { return attributes_; }
    // The attribute's value, null when the element has none of that name.
    const char* Attribute(const char* name) const;
    // Replaces the value of an attribute of that name, else appends one.
    void SetAttribute(const char* name, const char* value);
    void SetAttribute(const char* name, int value);
    void DeleteAttribute(const char* name);

    // The first child's text when the first child is a text, else null.
    const char* GetText() const;
    // Replaces the first child's text, or puts a new text first.
    void SetText(const char* text);

    ExportXmlElement* InsertNewChildElement(const char* name);
    // These move a node that already has a parent.
    ExportXmlElement* InsertEndChild(ExportXmlElement* node);
    ExportXmlElement* InsertFirstChild(ExportXmlElement* node);
    ExportXmlElement* InsertAfterChild(ExportXmlElement* after, ExportXmlElement* node);
    void DeleteChild(ExportXmlElement* node);

private:
    friend class ExportXmlDocument;
    void Unlink();

    ExportXmlDocument* document_ = nullptr;
    Kind kind_ = Kind::Element;
    bool cdata_ = false;
    const char* value_ = "";
    ExportXmlAttribute* attributes_ = nullptr;
    ExportXmlElement* parent_ = nullptr;
    ExportXmlElement* first_ = nullptr;
    ExportXmlElement* last_ = nullptr;
    ExportXmlElement* previous_ = nullptr;
    ExportXmlElement* next_ = nullptr;
};

class ExportXmlDocument {
public:
    ExportXmlDocument();
    ExportXmlDocument(const ExportXmlDocument&) = delete;
    ExportXmlDocument& operator=(const ExportXmlDocument&) = delete;

    ExportXmlElement* NewElement(const char* name);
    ExportXmlElement* NewDeclaration(const char* text);
    // A copy of a parsed node and everything below it.
    ExportXmlElement* Clone(const tinyxml2::XMLNode& node);

    ExportXmlElement* InsertEndChild(ExportXmlElement* node) { return root_->InsertEndChild(node); }
    ExportXmlElement* FirstChildElement(const char* name = nullptr) const { return root_->FirstChildElement(name); }
    // Unlinks the node (its memory goes with the document).
    void DeleteNode(ExportXmlElement* node);

    // The whole description as tinyxml2's printer writes it.
    std::string Print() const;

    // A copy of the string that lives as long as the document.
    const char* Keep(std::string_view text);

private:
    friend class ExportXmlElement;
    ExportXmlElement* NewNode(ExportXmlElement::Kind kind, const char* value);
    ExportXmlAttribute* NewAttribute();

    // Records in chunks of many, handed out in order.
    template <typename Record>
    struct Chunks {
        static constexpr std::size_t kRecords = 4096;
        std::vector<std::unique_ptr<Record[]>> chunks;
        std::size_t used = kRecords;
        std::size_t count = 0;
        Record* New() {
            if (used == kRecords) {
                chunks.push_back(std::make_unique<Record[]>(kRecords));
                used = 0;
            }
            ++count;
            return &chunks.back()[used++];
        }
    };

    Chunks<ExportXmlElement> nodes_;
    Chunks<ExportXmlAttribute> attributes_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* blockFree_ = nullptr;
    std::size_t blockLeft_ = 0;
    ExportXmlElement* root_ = nullptr;
};
