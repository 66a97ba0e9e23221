#include "core/layouts/layout_document_text.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/layouts/layout_document.h"
#include "core/layouts/layout_elements.h"

namespace layouts {

namespace {

// --- Sameness of an element and its copy ---------------------------------------
//
// The records' own == takes 0.0 and -0.0 for equal, but the document writes
// them differently: floats are also compared bit for bit.

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool SameBits(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return SameBits(a[0], b[0]) && SameBits(a[1], b[1]) && SameBits(a[2], b[2]);
}

// A field added to the element records must be looked at here: a float
// among them has to be compared bit for bit below.
static_assert(sizeof(Layout2DViewDefinition) == 216, "compare a new float of the 2D view bit for bit");
static_assert(sizeof(Layout2DViewCamera) == 24, "compare a new float of the camera bit for bit");
static_assert(sizeof(LayoutRenderOptions) == 112, "compare a new float of the render options bit for bit");
static_assert(sizeof(LayoutLegendDefinition) == 56, "compare a new float of the legend bit for bit");
static_assert(sizeof(LayoutLegendItemSettings) == 72, "compare a new float of the legend rows bit for bit");
static_assert(sizeof(LayoutEventTableDefinition) == 248, "compare a new float of the event table bit for bit");
static_assert(sizeof(LayoutTextDefinition) == 96, "compare a new float of the text bit for bit");
static_assert(sizeof(LayoutImageDefinition) == 64, "compare a new float of the image bit for bit");

bool SameFloatBits(const Layout2DViewDefinition& a, const Layout2DViewDefinition& b) {
    const LayoutRenderOptions& p = a.renderOptions;
    const LayoutRenderOptions& q = b.renderOptions;
    return SameBits(a.camera.offsetPixelsX, b.camera.offsetPixelsX) &&
           SameBits(a.camera.offsetPixelsY, b.camera.offsetPixelsY) && SameBits(a.camera.zoom, b.camera.zoom) &&
           SameBits(p.gridColorR, q.gridColorR) && SameBits(p.gridColorG, q.gridColorG) &&
           SameBits(p.gridColorB, q.gridColorB) && SameBits(p.rulerColorR, q.rulerColorR) &&
           SameBits(p.rulerColorG, q.rulerColorG) && SameBits(p.rulerColorB, q.rulerColorB) &&
           SameBits(p.labelFontSizeName, q.labelFontSizeName) && SameBits(p.labelFontSizeId, q.labelFontSizeId) &&
           SameBits(p.labelFontSizeDmx, q.labelFontSizeDmx) && SameBits(p.labelOffsetDistance, q.labelOffsetDistance) &&
           SameBits(p.labelOffsetAngle, q.labelOffsetAngle);
}

bool SameFloatBits(const LayoutImageDefinition& a, const LayoutImageDefinition& b) {
    return SameBits(a.aspectRatio, b.aspectRatio);
}

// Legends, event tables and texts hold no float.
template <typename Element>
bool SameFloatBits(const Element&, const Element&) {
    return true;
}

template <typename Element>
bool WritesTheSame(const Element& a, const Element& b) {
    return a == b && SameFloatBits(a, b);
}

// --- Element texts -----------------------------------------------------------------

std::string ElementText(const Layout2DViewDefinition& e) { return DumpCompactJson(Layout2DViewToJson(e)); }
std::string ElementText(const LayoutLegendDefinition& e) { return DumpCompactJson(LayoutLegendToJson(e)); }
std::string ElementText(const LayoutEventTableDefinition& e) { return DumpCompactJson(LayoutEventTableToJson(e)); }
std::string ElementText(const LayoutTextDefinition& e) { return DumpCompactJson(LayoutTextToJson(e)); }
std::string ElementText(const LayoutImageDefinition& e) { return DumpCompactJson(LayoutImageToJson(e)); }

// Finds, for each entry of a new list in turn, the kept entry it continues:
// the one at the same place when it has the entry's key, else the first
// unused one with that key. Each kept entry is used once.
template <typename Key>
class KeptEntries {
public:
    KeptEntries(std::size_t count, std::function<const Key&(std::size_t)> keyOf)
        : used_(count, false), keyOf_(std::move(keyOf)) {}

    // The kept entry's index, or the count of kept entries when none fits.
    std::size_t Find(std::size_t place, const Key& key) {
        if (IsFree(place) && keyOf_(place) == key)
            return place;
        if (!indexed_) {
            for (std::size_t k = 0; k < used_.size(); ++k)
                if (!used_[k])
                    byKey_.try_emplace(keyOf_(k), k);
            indexed_ = true;
        }
        const auto it = byKey_.find(key);
        return it != byKey_.end() && IsFree(it->second) ? it->second : used_.size();
    }
    bool IsFree(std::size_t k) const { return k < used_.size() && !used_[k]; }
    void Use(std::size_t k) { used_[k] = true; }

private:
    std::vector<bool> used_;
    std::function<const Key&(std::size_t)> keyOf_;
    std::unordered_map<Key, std::size_t> byKey_;
    bool indexed_ = false;
};

// Brings the kept texts of one element list up to `elements`; true when any
// text or the order changed. An element is matched to its copy at the same
// place, else to the copy with its id; a copy is used once.
template <typename Written, typename Element>
bool RefreshList(std::vector<Written>& written, const std::vector<Element>& elements) {
    bool changed = false;
    if (written.size() == elements.size()) {
        std::size_t i = 0;
        for (; i < elements.size() && written[i].source.id == elements[i].id; ++i) {
            if (!WritesTheSame(written[i].source, elements[i])) {
                written[i].source = elements[i];
                written[i].text = ElementText(elements[i]);
                changed = true;
            }
        }
        if (i == elements.size())
            return changed;
    }
    // Added, removed or reordered elements.
    std::vector<Written> fresh;
    fresh.reserve(elements.size());
    KeptEntries<std::int32_t> kept(written.size(),
                                   [&](std::size_t k) -> const std::int32_t& { return written[k].source.id; });
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        const std::size_t match = kept.Find(i, element.id);
        if (match < written.size() && WritesTheSame(written[match].source, element)) {
            kept.Use(match);
            fresh.push_back(std::move(written[match]));
        } else {
            fresh.push_back(Written{element, ElementText(element)});
        }
    }
    written = std::move(fresh);
    return true;
}

void AppendList(std::string& out, bool& first, const char* key, const auto& written) {
    if (written.empty())
        return;
    if (!first)
        out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i > 0)
            out += ',';
        out += written[i].text;
    }
    out += ']';
}

// The document around its layouts: the text before the first layout and
// after the last, taken from the writer of the whole document.
struct DocumentFrame {
    std::string before;
    std::string after;
};

const DocumentFrame& TheDocumentFrame() {
    static const DocumentFrame frame = [] {
        const std::string empty = DumpCompactJson(LayoutTemplateDocumentToJson({}));
        const std::string list = "\"layouts\":[";
        const std::size_t at = empty.find(list + "]");
        return DocumentFrame{empty.substr(0, at + list.size()), empty.substr(at + list.size())};
    }();
    return frame;
}

}  // namespace

const std::string& LayoutDocumentTextWriter::Write(const std::vector<LayoutDefinition>& layouts) {
    bool documentChanged = !documentWritten_ || layouts.size() != layouts_.size();
    std::vector<WrittenLayout> fresh;
    fresh.reserve(layouts.size());
    KeptEntries<std::string> kept(layouts_.size(),
                                  [&](std::size_t k) -> const std::string& { return layouts_[k].name; });

    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const LayoutDefinition& layout = layouts[i];
        // The kept layout of that name, else the one at the same place (a
        // renamed layout keeps its element texts).
        std::size_t match = kept.Find(i, layout.name);
        if (match == layouts_.size() && kept.IsFree(i))
            match = i;
        WrittenLayout written;
        if (match < layouts_.size()) {
            kept.Use(match);
            written = std::move(layouts_[match]);
            if (match != i)
                documentChanged = true;
        }

        bool changed = written.text.empty();
        if (!written.headWritten || written.name != layout.name || written.pageSize != layout.pageSize ||
            written.landscape != layout.landscape) {
            LayoutDefinition head;
            head.name = layout.name;
            head.pageSize = layout.pageSize;
            head.landscape = layout.landscape;
            const std::string object = DumpCompactJson(LayoutDefinitionToJson(head));
            written.head = object.substr(1, object.size() - 2);
            written.name = layout.name;
            written.pageSize = layout.pageSize;
            written.landscape = layout.landscape;
            written.headWritten = true;
            changed = true;
        }
        changed = RefreshList(written.view2dViews, layout.view2dViews) | changed;
        changed = RefreshList(written.legendViews, layout.legendViews) | changed;
        changed = RefreshList(written.eventTables, layout.eventTables) | changed;
        changed = RefreshList(written.textViews, layout.textViews) | changed;
        changed = RefreshList(written.imageViews, layout.imageViews) | changed;

        if (changed) {
            // Members in the document's key order; the lists are left out
            // when empty.
            std::string& out = written.text;
            out.clear();
            out += '{';
            bool first = true;
            AppendList(out, first, "eventTables", written.eventTables);
            AppendList(out, first, "imageViews", written.imageViews);
            AppendList(out, first, "legendViews", written.legendViews);
            if (!first)
                out += ',';
            first = false;
            out += written.head;
            AppendList(out, first, "textViews", written.textViews);
            AppendList(out, first, "view2dViews", written.view2dViews);
            out += '}';
            documentChanged = true;
        }
        fresh.push_back(std::move(written));
    }
    layouts_ = std::move(fresh);

    if (documentChanged) {
        const DocumentFrame& frame = TheDocumentFrame();
        document_.clear();
        document_ += frame.before;
        for (std::size_t i = 0; i < layouts_.size(); ++i) {
            if (i > 0)
                document_ += ',';
            document_ += layouts_[i].text;
        }
        document_ += frame.after;
        documentWritten_ = true;
    }
    return document_;
}

}  // namespace layouts
