/*
 * Scans the text once without building a tree and notes where the elements of the layers' child
 * lists lie. Run handles the top level, Element and Content call each other down the nesting, and
 * a Frame carries what an open element knows of its place. The skeleton is pieced together from
 * stretches of text: Element copies up to and with a list's start tag, Content moves copied_ to
 * its end tag, and Run adds the rest. A refusal at any depth comes back as false and ends in an
 * empty, unusable outline.
 */
#include "mvr/import/mvr_scene_outline.h"

#include <cstring>

namespace {

// Far below the XML library's own nesting limit, so that no element the
// library would refuse in the whole document is read alone.
constexpr int kMaxDepth = 80;

// A role follows from the place and not from the name alone: a Layer outside Layers is Other. The
// contents of a WalkedList are what the skeleton leaves out.
enum class Role { Other, Root, Scene, Layers, Layer, WalkedList };

// The seen flags belong to the parent and tell its first child of a name from later ones.
struct Frame {
    std::string_view name;
    Role role = Role::Other;
    bool activeList = false;    // a child list whose elements the walk reads
    bool itemOfActive = false;  // an element directly in such a list
    bool belowScene = false;
    bool seenScene = false;
    bool seenLayers = false;
    bool seenChildList = false;
};

bool IsObjectKind(std::string_view name) {
    return name == "Fixture" || name == "Truss" || name == "Support" || name == "SceneObject" || name == "GroupObject";
}

// The XML library's own name rules.
bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up belong to UTF-8 sequences and count as letters; the unsigned type keeps
    // them from turning negative.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Outliner {
public:
    Outliner(std::string_view text, SceneOutline& out) : text_(text), out_(out) {}

    bool Run() {
        // The XML library stops at a zero byte while this scan would go on, so the two would see
        // different texts.
        if (std::memchr(text_.data(), '\0', text_.size()))
            return false;
        // Only the scan steps over the byte order mark; copied_ stays 0, so the skeleton keeps it.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        int elements = 0;
        for (;;) {
            while (pos_ < text_.size() && IsSpace(text_[pos_]))
                ++pos_;
            if (pos_ == text_.size())
                break;
            if (text_[pos_] != '<')
                return false;
            if (Starts("<?")) {
                if (!SkipPast(pos_ + 2, "?>"))
                    return false;
            } else if (Starts("<!--")) {
                // Comments are tested before the general "<!" below, which refuses document types.
                if (!SkipPast(pos_ + 4, "-->"))
                    return false;
            } else if (Starts("<!") || Starts("</") || ++elements > 1 || !Element(nullptr, 1)) {
                return false;
            }
        }
        if (elements != 1)
            return false;
        // From the last list's end tag to the end, or the whole text when no list was cut.
        out_.skeleton.append(text_, copied_, std::string_view::npos);
        return true;
    }

private:
    bool Starts(std::string_view marker) const { return text_.compare(pos_, marker.size(), marker) == 0; }

    // The search starts behind the opening marker, so that the dashes of "<!-->" do not serve as
    // both opening and closing.
    bool SkipPast(std::size_t from, std::string_view marker) {
        const std::size_t at = text_.find(marker, from);
        if (at == std::string_view::npos)
            return false;
        pos_ = at + marker.size();
        return true;
    }

    bool Name(std::string_view& name) {
        const std::size_t start = pos_;
        if (pos_ >= text_.size() || !IsNameStart(static_cast<unsigned char>(text_[pos_])))
            return false;
        while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        name = text_.substr(start, pos_ - start);
        return true;
    }

    // The attributes of a start tag up to its '>' or "/>"; `uuid` gets the
    // value of a uuid attribute.
    bool Attributes(bool& empty, std::string_view& uuid, bool& hasUuid) {
        // One vector serves the whole scan; that works because this method does not call Element
        // and is done with the names when it returns.
        attributeNames_.clear();
        for (;;) {
            const std::size_t before = pos_;
            while (pos_ < text_.size() && IsSpace(text_[pos_]))
                ++pos_;
            if (pos_ >= text_.size())
                return false;
            if (text_[pos_] == '>') {
                ++pos_;
                empty = false;
                return true;
            }
            if (text_[pos_] == '/') {
                if (!Starts("/>"))
                    return false;
                pos_ += 2;
                empty = true;
                return true;
            }
            std::string_view name;
            // No blank was passed since the last value, as in a="1"b="2", so the tag is refused.
            if (pos_ == before || !Name(name))
                return false;
            for (std::string_view seen : attributeNames_) {
                if (seen == name)
                    return false;
            }
            attributeNames_.push_back(name);
            while (pos_ < text_.size() && IsSpace(text_[pos_]))
                ++pos_;
            if (pos_ >= text_.size() || text_[pos_] != '=')
                return false;
            ++pos_;
            while (pos_ < text_.size() && IsSpace(text_[pos_]))
                ++pos_;
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                return false;
            const char quote = text_[pos_++];
            const std::size_t close = text_.find(quote, pos_);
            if (close == std::string_view::npos)
                return false;
            const std::string_view value = text_.substr(pos_, close - pos_);
            if (value.find('<') != std::string_view::npos)
                return false;
            if (name == "uuid") {
                // The view holds the uuid as written, whereas the parser resolves entities; with
                // one in it the two would not compare equal.
                if (value.find('&') != std::string_view::npos)
                    return false;
                uuid = value;
                hasUuid = true;
            }
            pos_ = close + 1;
        }
    }

    // The element whose '<' is at the current position, with everything in
    // it.
    bool Element(Frame* parent, int depth) {
        if (depth > kMaxDepth)
            return false;
        // Keeps the place of the '<', where the piece will be cut, and steps over it.
        const std::size_t begin = pos_++;
        Frame frame;
        if (!Name(frame.name))
            return false;
        const std::string_view name = frame.name;
        const bool childList = name == "ChildList";
        // Worked out before seenChildList is set below; afterwards no list would count as the
        // first.
        const bool firstChildList = childList && parent && !parent->seenChildList;
        if (!parent) {
            if (name == "GeneralSceneDescription")
                frame.role = Role::Root;
        } else {
            if (childList)
                parent->seenChildList = true;
            // Only the first Scene and the first Layers get a role, just as the reader takes them
            // with FirstChildElement.
            if (parent->role == Role::Root && name == "Scene" && !parent->seenScene) {
                parent->seenScene = true;
                frame.role = Role::Scene;
            } else if (parent->role == Role::Scene && name == "Layers" && !parent->seenLayers) {
                parent->seenLayers = true;
                frame.role = Role::Layers;
            } else if (parent->role == Role::Layers && name == "Layer") {
                frame.role = Role::Layer;
            } else if ((parent->role == Role::Layers && childList) || (parent->role == Role::Layer && firstChildList)) {
                frame.role = Role::WalkedList;
            }
            // Scene itself does not count as below Scene, so its own uuid attribute is not listed.
            frame.belowScene = parent->role == Role::Scene || parent->belowScene;
            frame.itemOfActive = parent->activeList;
            // Counting goes down through first child lists only: in a group on a layer, objects of
            // its first ChildList count and those of a second do not. CountSceneElements follows
            // the same rule.
            frame.activeList = frame.role == Role::WalkedList || (parent->itemOfActive && firstChildList);
        }
        const bool listElement = parent && parent->role == Role::WalkedList;
        // Everything nested in this element shares its number until it is reset to -1 after the
        // end tag.
        if (listElement)
            currentElement_ = elementCount_++;
        // Walked lists cannot lie inside one another, since their parent has to be Layers or a
        // Layer, so one current list is enough.
        if (frame.role == Role::WalkedList) {
            out_.lists.emplace_back();
            currentList_ = out_.lists.size() - 1;
        }
        if (frame.itemOfActive && IsObjectKind(name))
            ++out_.lists[currentList_].objectCount;

        bool empty = false;
        bool hasUuid = false;
        std::string_view uuid;
        if (!Attributes(empty, uuid, hasUuid))
            return false;
        // Noted before the content is scanned, so a holder comes before what it holds, as in
        // document order.
        if (hasUuid && frame.belowScene)
            out_.uuids.push_back(SceneOutlineUuid{name, uuid, currentElement_});
        if (!empty) {
            // A list closed with "/>" is not copied here: it stays in the running stretch and
            // counts as a list without elements, which keeps the list numbers in step.
            if (frame.role == Role::WalkedList)
                out_.skeleton.append(text_, copied_, pos_ - copied_);
            if (!Content(frame, depth))
                return false;
        }
        if (listElement) {
            // Pushed after the content, when pos_ stands just past the element's end.
            out_.lists[currentList_].elements.push_back(SceneOutlineElement{begin, pos_});
            currentElement_ = -1;
        }
        return true;
    }

    // What follows a start tag, up to and with its end tag.
    bool Content(Frame& frame, int depth) {
        for (;;) {
            if (pos_ >= text_.size())
                return false;
            // Plain text is passed over up to the next '<'; running out of text means that an end
            // tag is missing.
            if (text_[pos_] != '<') {
                const std::size_t next = text_.find('<', pos_);
                if (next == std::string_view::npos)
                    return false;
                pos_ = next;
                continue;
            }
            if (Starts("</")) {
                const std::size_t closeBegin = pos_;
                pos_ += 2;
                std::string_view name;
                // The '>' must follow the name at once; an end tag with a blank before it is
                // refused.
                if (!Name(name) || name != frame.name || pos_ >= text_.size() || text_[pos_] != '>')
                    return false;
                ++pos_;
                // The next copy starts at the end tag, so <ChildList><Fixture/></ChildList>
                // becomes <ChildList></ChildList> in the skeleton.
                if (frame.role == Role::WalkedList)
                    copied_ = closeBegin;
                return true;
            }
            if (Starts("<!--")) {
                if (!SkipPast(pos_ + 4, "-->"))
                    return false;
            } else if (Starts("<![CDATA[")) {
                if (!SkipPast(pos_ + 9, "]]>"))
                    return false;
            } else if (Starts("<!") || Starts("<?") || !Element(&frame, depth + 1)) {
                return false;
            }
        }
    }

    std::string_view text_;
    SceneOutline& out_;
    std::size_t pos_ = 0;
    // Text before this offset is already in the skeleton or was left out on purpose.
    std::size_t copied_ = 0;
    std::size_t currentList_ = 0;
    long currentElement_ = -1;
    long elementCount_ = 0;
    std::vector<std::string_view> attributeNames_;
};

}  // namespace

SceneOutline OutlineSceneDescription(std::string_view text) {
    SceneOutline outline;
    Outliner outliner(text, outline);
    // A fresh outline is returned, so lists and uuids gathered before the refusal do not get out.
    if (!outliner.Run())
        return SceneOutline{};
    outline.usable = true;
    return outline;
}
