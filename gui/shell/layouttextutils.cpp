/*
 * Turns layout text elements into lines of formatted runs and into images, and converts rich text
 * buffers to and from strings. BuildLayoutTextExportData loads the rich text and collects its
 * runs, or falls back to plain text; the wrapped variant then breaks those lines to the frame, and
 * RenderLayoutTextToImage draws the result. Line breaks are measured on a small context of their
 * own at a fixed scale, so the size of the target image does not move them. The handler
 * registration and the default face are worked out once and kept in static variables.
 */
#include "gui/shell/layouttextutils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/fontenum.h>
#include <wx/fontmap.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>

#include "core/layouts/layout_element_boxes.h"
#include "gui/shell/shell_log.h"

namespace {

// In order of preference: GetDefaultFontFaceName takes the first one installed.
const char* const kCandidateFaceNames[] = {"Arial", "Liberation Sans", "DejaVu Sans"};
const char* const kDefaultText = "Light Plot";

// A missing handler is kept apart from a failed read so that WarnLoad can name the cause.
enum class LoadResult { Loaded, Failed, NoHandler };

void Warn(const char* function, const std::string& message) {
    shell_log::Warn(std::string("layouttextutils ") + function + ": " + message);
}

// The rich-text readers report damaged input through the framework's log,
// which would open a message box: they run with it silenced and the
// failure is reported here instead.
LoadResult LoadRichTextBufferWithType(wxRichTextBuffer& buffer, const wxString& text, wxRichTextFileType type) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() == 0) {
        return LoadResult::Failed;
    }
    wxRichTextFileHandler* handler = wxRichTextBuffer::FindHandler(type);
    if (!handler) {
        return LoadResult::NoHandler;
    }
    // The stream reads the bytes of utf8 in place without copying them, so that buffer has to stay
    // alive until LoadFile returns.
    wxMemoryInputStream stream(utf8.data(), utf8.length());
    wxLogNull quiet;
    return buffer.LoadFile(stream, type) ? LoadResult::Loaded : LoadResult::Failed;
}

void WarnLoad(LoadResult result, const char* format) {
    if (result == LoadResult::NoHandler) {
        Warn("LoadRichTextBufferFromString", std::string("No rich text handler found for ") + format + " format.");
    } else {
        Warn("LoadRichTextBufferFromString",
             std::string("Failed to load rich text buffer using ") + format + " format.");
    }
}

// A missing size or one below 1 gives 12 points, so callers get a size of at least 1.
int PointSizeOf(const wxRichTextAttr& attr) {
    const int size = attr.HasFontPointSize() ? attr.GetFontSize() : 0;
    return size < 1 ? 12 : size;
}

// Weights heavier than bold count as bold; an attribute that carries no weight does not.
bool IsBold(const wxRichTextAttr& attr) { return attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD; }

bool IsItalic(const wxRichTextAttr& attr) {
    return attr.HasFontItalic() &&
           (attr.GetFontStyle() == wxFONTSTYLE_ITALIC || attr.GetFontStyle() == wxFONTSTYLE_SLANT);
}

// The codes are 0 for left and anything unlisted, 1 for centred, 2 for right and 3 for justified.
int AlignmentOf(const wxRichTextAttr& attr) {
    if (!attr.HasAlignment()) {
        return 0;
    }
    switch (attr.GetAlignment()) {
    case wxTEXT_ALIGNMENT_CENTRE:
        return 1;
    case wxTEXT_ALIGNMENT_RIGHT:
        return 2;
    case wxTEXT_ALIGNMENT_JUSTIFIED:
        return 3;
    default:
        return 0;
    }
}

// Takes "\r\n" as one break and a lone "\r" as another: "a\r\nb\rc" becomes "a\nb\nc". Skipping
// the "\n" of a pair keeps it from adding an empty line.
std::string NormalizedLineBreaks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Collects characters into runs and lines: a new run wherever size, bold or
// italic change; a line is kept even without runs, a run only with text.
class LineBuilder {
public:
    // Lines are appended straight to the caller's vector, which has to outlive the builder.
    explicit LineBuilder(std::vector<std::vector<LayoutTextRun>>& lines) : lines_(lines) {}

    void Append(wxUniChar c, int size, bool bold, bool italic) {
        if (c == '\r') {
            return;
        }
        if (c == '\n' || c == wxRichTextLineBreakChar) {
            EndLine();
            return;
        }
        // With open_ false the values in run_ are only defaults, so the first character starts a
        // run even if its style equals them. Bold "ab" followed by plain "c" gives the two runs
        // "ab" and "c".
        if (!open_ || run_.fontSize != size || run_.bold != bold || run_.italic != italic) {
            EndRun();
            run_.fontSize = size;
            run_.bold = bold;
            run_.italic = italic;
            open_ = true;
        }
        text_ += c;
    }
    // Text after the last break reaches the output only through this call, so users of the builder
    // finish with it. Two calls in a row add an empty line.
    void EndLine() {
        EndRun();
        lines_.push_back(std::move(line_));
        // A moved-from vector has unspecified content, so it is cleared before the next line is
        // collected.
        line_.clear();
    }

private:
    void EndRun() {
        if (open_ && !text_.empty()) {
            const wxScopedCharBuffer utf8 = text_.utf8_str();
            run_.text.assign(utf8.data(), utf8.length());
            line_.push_back(std::move(run_));
        }
        // Resets the run whether or not it was stored, which also puts the moved-from text back
        // into a known state.
        run_ = LayoutTextRun{};
        text_.clear();
        open_ = false;
    }

    std::vector<std::vector<LayoutTextRun>>& lines_;
    std::vector<LayoutTextRun> line_;
    LayoutTextRun run_;
    wxString text_;
    bool open_ = false;
};

// Walks the paragraphs of a loaded buffer and their text objects, each
// character in the style the buffer gives its position (base, paragraph
// and character style combined). Paragraphs end in a line break.
void CollectBufferRuns(const wxRichTextBuffer& buffer, LayoutTextExportData& data) {
    LineBuilder builder(data.lines);
    const wxRichTextObjectList& paragraphs = buffer.GetChildren();
    for (auto node = paragraphs.GetFirst(); node; node = node->GetNext()) {
        auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!paragraph) {
            continue;
        }
        for (auto child = paragraph->GetChildren().GetFirst(); child; child = child->GetNext()) {
            auto* text = wxDynamicCast(child->GetData(), wxRichTextPlainText);
            if (!text) {
                // Objects other than plain text, such as images, add nothing to the line.
                continue;
            }
            const wxRichTextAttr attr = paragraph->GetCombinedAttributes(text->GetAttributes());
            const int size = PointSizeOf(attr);
            const bool bold = IsBold(attr);
            const bool italic = IsItalic(attr);
            for (wxUniChar c : text->GetText()) {
                builder.Append(c, size, bold, italic);
            }
        }
        // Runs for a paragraph without text too, which keeps blank lines in the output.
        builder.EndLine();
    }
}

}  // namespace

// Has to run before a handler is looked up or a buffer is loaded; later calls return at once. The
// plain text handler comes from the standard set, and the XML one is added only if none is
// registered yet. The toolkit takes ownership of the added handler.
void EnsureRichTextXmlHandler() {
    static bool ensured = false;
    if (ensured) {
        return;
    }
    ensured = true;
    wxRichTextBuffer::InitStandardHandlers();
    if (!wxRichTextBuffer::FindHandler(wxRICHTEXT_TYPE_XML)) {
        wxRichTextBuffer::AddHandler(new wxRichTextXMLHandler("XML", "xml", wxRICHTEXT_TYPE_XML));
    }
}

// XML is tried first because the plain text reader would accept XML as well and show its markup as
// text. Ordinary typed text therefore logs an XML warning before it loads as plain text.
bool LoadRichTextBufferFromString(wxRichTextBuffer& buffer, const wxString& text) {
    if (text.empty()) {
        return false;
    }
    EnsureRichTextXmlHandler();
    const LoadResult xml = LoadRichTextBufferWithType(buffer, text, wxRICHTEXT_TYPE_XML);
    if (xml == LoadResult::Loaded) {
        return true;
    }
    WarnLoad(xml, "XML");
    // Drops whatever the failed XML read may have left in the buffer, along with its undo history,
    // before the second attempt.
    buffer.ResetAndClearCommands();
    const LoadResult plain = LoadRichTextBufferWithType(buffer, text, wxRICHTEXT_TYPE_TEXT);
    if (plain == LoadResult::Loaded) {
        return true;
    }
    WarnLoad(plain, "TEXT");
    return false;
}

wxString SaveRichTextBufferToString(wxRichTextBuffer& buffer) {
    EnsureRichTextXmlHandler();
    wxRichTextFileHandler* handler = wxRichTextBuffer::FindHandler(wxRICHTEXT_TYPE_XML);
    if (!handler) {
        Warn("SaveRichTextBufferToString", "No rich text handler found for XML format.");
        return {};
    }
    wxMemoryOutputStream stream;
    bool saved = false;
    {
        // The inner block limits the silence to the save itself.
        wxLogNull quiet;
        saved = handler->SaveFile(&buffer, stream);
    }
    const std::size_t length = stream.GetLength();
    // A save that reports success but writes no bytes is treated as a failure as well.
    if (!saved || length == 0) {
        Warn("SaveRichTextBufferToString", "Failed to save rich text buffer using XML format.");
        return {};
    }
    // The stream's bytes carry no terminating null, so they are copied by length and converted by
    // length.
    std::string bytes(length, '\0');
    stream.CopyTo(bytes.data(), length);
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

LayoutTextExportData BuildLayoutTextExportData(const layouts::LayoutTextDefinition& element, double scaleX,
                                               double scaleY) {
    LayoutTextExportData data;
    // The frame is scaled and rounded to whole numbers, halves away from zero: a width of 5 at
    // scale 0.5 is 2.5 and becomes 3. Font sizes are not scaled.
    data.x = static_cast<int>(std::lround(element.frame.x * scaleX));
    data.y = static_cast<int>(std::lround(element.frame.y * scaleY));
    data.width = static_cast<int>(std::lround(element.frame.width * scaleX));
    data.height = static_cast<int>(std::lround(element.frame.height * scaleY));
    data.zIndex = element.zIndex;
    data.drawBackground = element.solidBackground;
    data.drawBorder = element.drawFrame;

    wxRichTextBuffer buffer;
    bool loaded = false;
    if (!element.richText.empty()) {
        loaded = LoadRichTextBufferFromString(buffer, wxString::FromUTF8(element.richText));
    }
    // Rich text can load and still hold no characters; its style is then used for the fallback
    // text below.
    const bool hasText = loaded && !buffer.GetText().empty();

    if (loaded) {
        wxRichTextAttr first;
        // The style at the first position stands for the whole element. It is the only source of
        // the alignment, while the runs collected later carry their own size, bold and italic.
        if (buffer.GetStyle(0, first)) {
            data.fontSize = PointSizeOf(first);
            data.bold = IsBold(first);
            data.italic = IsItalic(first);
            data.alignment = AlignmentOf(first);
        }
    }
    if (hasText) {
        CollectBufferRuns(buffer, data);
        return data;
    }

    std::string fallback = element.text.empty() ? std::string(kDefaultText) : element.text;
    fallback = NormalizedLineBreaks(std::move(fallback));
    // The loaded but empty case goes through LineBuilder, which leaves a blank line without runs.
    // The loop further down gives each line exactly one run, even an empty one: for "a\n\nb" the
    // run counts are 1, 0, 1 here and 1, 1, 1 there.
    if (loaded) {
        LineBuilder builder(data.lines);
        for (wxUniChar c : wxString::FromUTF8(fallback)) {
            builder.Append(c, data.fontSize, data.bold, data.italic);
        }
        builder.EndLine();
        return data;
    }
    // Without loaded rich text the size and style are the defaults of LayoutTextExportData. For
    // "a\nb" the first pass finds the break at 1 and stores "a"; the second starts at 2, finds
    // none, stores "b" and stops. A trailing break gives a last line with empty text.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = fallback.find('\n', start);
        LayoutTextRun run;
        run.text = fallback.substr(start, end == std::string::npos ? std::string::npos : end - start);
        run.fontSize = data.fontSize;
        run.bold = data.bold;
        run.italic = data.italic;
        data.lines.push_back({std::move(run)});
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return data;
}

namespace {

// Measures runs on the element's graphics context, in its drawing units
// (1/96 inch of the page): widths as the context draws them, lines 1.2 of
// the font's size high.
class RunMeasurer : public layouts::BoxTextMeasurer {
public:
    // Keeps a reference to the context, which has to outlive the measurer, but its own copy of the
    // face name.
    RunMeasurer(wxGraphicsContext& gc, const wxString& face) : gc_(gc), face_(face) {}
    layouts::BoxTextExtent Measure(const std::string& utf8, const layouts::BoxFont& font) override {
        // Changes the current font of the shared context, so code that draws on it has to set its
        // font again after measuring.
        gc_.SetFont(FontOf(font), *wxBLACK);
        double w = 0.0;
        double h = 0.0;
        gc_.GetTextExtent(wxString::FromUTF8(utf8), &w, &h);
        return {w, h};
    }
    layouts::BoxLineMetrics Metrics(const layouts::BoxFont& font) override {
        // Derived from the font size alone: a size of 10 gives 8 and 12, whatever the face.
        return {0.8 * font.size, 1.2 * font.size};
    }
    // Sizes are rounded to whole numbers, so 13.33 becomes 13. Measuring and drawing both take
    // their font from here, which keeps measured widths in step with the drawn text.
    wxFont FontOf(const layouts::BoxFont& font) const {
        return MakeLayoutTextFont(static_cast<int>(std::lround(font.size)), font.bold, font.italic, face_);
    }

private:
    wxGraphicsContext& gc_;
    wxString face_;
};

}  // namespace

namespace {

// Measures runs at one drawing unit a pixel, whatever the zoom: the line
// breaks of a text are decided with it.
class PageRunMeasurer : public layouts::BoxTextMeasurer {
public:
    PageRunMeasurer() : image_(8, 8), gc_(wxGraphicsContext::Create(image_)), face_(GetDefaultFontFaceName()) {}
    // Creating a context can fail. Measure and Metrics dereference it unchecked, so callers test
    // this first.
    bool IsOk() const { return gc_ != nullptr; }
    layouts::BoxTextExtent Measure(const std::string& utf8, const layouts::BoxFont& font) override {
        RunMeasurer measurer(*gc_, face_);
        return measurer.Measure(utf8, font);
    }
    layouts::BoxLineMetrics Metrics(const layouts::BoxFont& font) override {
        RunMeasurer measurer(*gc_, face_);
        return measurer.Metrics(font);
    }

private:
    // Declared before the context drawn on it: members are built in this order and destroyed in
    // reverse, so the image exists for the context's whole life.
    wxImage image_;
    std::unique_ptr<wxGraphicsContext> gc_;
    wxString face_;
};

// Drawing units are 1/96 inch of the page.
constexpr double kUnitsPerPoint = 4.0 / 3.0;

}  // namespace

LayoutTextExportData BuildWrappedLayoutTextExportData(const layouts::LayoutTextDefinition& element, double scaleX,
                                                      double scaleY) {
    LayoutTextExportData data = BuildLayoutTextExportData(element, scaleX, scaleY);
    // Without an area there is nothing to wrap to, and the unwrapped lines are returned.
    if (element.frame.width <= 0 || element.frame.height <= 0) {
        return data;
    }
    EnsureRichTextXmlHandler();
    PageRunMeasurer measurer;
    if (!measurer.IsOk()) {
        return data;
    }
    // Taken from the element's own frame, not the scaled one in data, so scaleX and scaleY do not
    // affect the width and height given for wrapping. A frame 72 points wide becomes 96 units.
    const double width = std::round(element.frame.width * kUnitsPerPoint);
    const double height = std::round(element.frame.height * kUnitsPerPoint);
    return layouts::WrapTextElementLines(data, width, height, 1.0, measurer);
}

wxImage RenderLayoutTextToImage(const layouts::LayoutTextDefinition& element, int imageWidth, int imageHeight,
                                double frameWidth, double frameHeight, double scale) {
    // Written as a negated comparison so that a NaN scale is rejected too.
    if (imageWidth < 1 || imageHeight < 1 || !(scale > 0.0)) {
        return {};
    }
    EnsureRichTextXmlHandler();
    wxImage image(imageWidth, imageHeight);
    image.SetRGB(wxRect(0, 0, imageWidth, imageHeight), 255, 255, 255);
    image.InitAlpha();
    // The starting alpha decides the background: opaque white for a solid one, fully transparent
    // for the rest, on which the text then adds its own coverage.
    std::fill_n(image.GetAlpha(), static_cast<std::size_t>(imageWidth) * imageHeight,
                static_cast<unsigned char>(element.solidBackground ? 255 : 0));

    const LayoutTextExportData data = BuildWrappedLayoutTextExportData(element, 1.0, 1.0);
    const wxString face = GetDefaultFontFaceName();
    {
        // The drawing is written back to the image when the context is destroyed, so this block
        // has to end before the image is read or its alpha is changed.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc) {
            return {};
        }
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        const double drawWidth = std::round(frameWidth * kUnitsPerPoint);
        const double drawHeight = std::round(frameHeight * kUnitsPerPoint);
        // Leads from units to pixels: at scale 2 one unit is 2 / (4/3) = 1.5 pixels, so a frame of
        // 72 points, or 96 units, covers 144 pixels.
        gc->Scale(scale / kUnitsPerPoint, scale / kUnitsPerPoint);
        RunMeasurer measurer(*gc, face);
        // The lines in data were already broken to the element's frame; here they are placed in
        // the frame size passed by the caller.
        const layouts::LayoutBoxList boxes = layouts::LayoutTextElementBoxes(
            data, drawWidth, drawHeight, layouts::LayoutBoxTarget::Screen(kUnitsPerPoint), 1.0, measurer);
        for (const layouts::LayoutBox& run : boxes.boxes) {
            // Needed for each run, since measuring has left the context with the font it measured
            // last.
            gc->SetFont(measurer.FontOf(run.font), *wxBLACK);
            gc->DrawText(wxString::FromUTF8(run.text), run.x, run.y);
        }
    }
    // The write-back may leave the image without an alpha channel, and callers expect one.
    if (!image.HasAlpha()) {
        image.InitAlpha();
    }
    // Drawing can alter the alpha under the text, so a solid background is made opaque again
    // throughout.
    if (element.solidBackground) {
        std::fill_n(image.GetAlpha(), static_cast<std::size_t>(imageWidth) * imageHeight,
                    static_cast<unsigned char>(255));
    }
    return image;
}

// A face name that is not empty is passed on unchecked; only an empty one triggers the lookup of
// Arial.
wxFont MakeLayoutTextFont(int pointSize, bool bold, bool italic, const wxString& faceName) {
    const wxFontWeight weight = bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL;
    const wxFontStyle style = italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL;
    wxString face = faceName;
    // The toolkit echoes any face name it is given; only an installed one
    // is asked for by name.
    if (face.empty() && wxFontEnumerator::IsValidFacename("Arial")) {
        face = "Arial";
    }
    wxFont font(pointSize, wxFONTFAMILY_SWISS, style, weight, false, face);
    // The encoding is set only where the font mapper reports it as available; otherwise the font
    // keeps its default.
    if (wxFontMapper::Get()->IsEncodingAvailable(wxFONTENCODING_UTF8)) {
        font.SetEncoding(wxFONTENCODING_UTF8);
    }
    return font;
}

wxString GetDefaultFontFaceName() {
    static bool computed = false;
    static wxString cached;
    if (!computed) {
        for (const char* candidate : kCandidateFaceNames) {
            const wxString face = wxString::FromUTF8(candidate);
            if (wxFontEnumerator::IsValidFacename(face)) {
                cached = face;
                break;
            }
        }
        // Set even when no candidate was found, so the empty result is kept and the fonts are not
        // searched again.
        computed = true;
    }
    return cached;
}
