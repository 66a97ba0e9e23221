// Lines and runs of a layout text: BuildLayoutTextExportData of a rich text
// of 2,000 paragraphs (every other word bold) next to the bare baseline of
// loading the same XML into a rich-text buffer and walking its paragraphs
// and text runs. The export should stay within 1.5x the baseline. Runs
// under an X server (xvfb-run).
#include <string>

#include <benchmark/benchmark.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/mstream.h>

#include "bench_gui_main.h"
#include "core/layouts/layout_types.h"
#include "gui/shell/layouttextutils.h"

namespace {

// Both benchmarks read one XML text, made on first use outside the timed loops. The baseline
// parses it and visits the runs itself, while the other hands the same string to the export as an
// element's rich text. Building the text also sets up the XML handler, so RichXml has to come
// before any load.
constexpr int kParagraphs = 2000;

const std::string& RichXml() {
    static const std::string xml = [] {
        EnsureRichTextXmlHandler();
        wxRichTextBuffer buffer;
        wxString text;
        for (int i = 0; i < kParagraphs; ++i) {
            if (i > 0) {
                text += "\n";
            }
            text += wxString::Format("Line %d of the plot notes, bold words here", i);
        }
        buffer.AddParagraphs(text);
        wxRichTextAttr bold;
        bold.SetFontWeight(wxFONTWEIGHT_BOLD);
        long position = 0;
        for (int i = 0; i < kParagraphs; ++i) {
            // The length is worked out per line because the number grows from one digit to four,
            // which moves the bold words.
            const long length =
                static_cast<long>(wxString::Format("Line %d of the plot notes, bold words here", i).size());
            buffer.SetStyle(wxRichTextRange(position + length - 15, position + length - 6), bold);
            position += length + 1;
        }
        return std::string(SaveRichTextBufferToString(buffer).utf8_str());
    }();
    return xml;
}

void BM_BareLoadAndWalk(benchmark::State& state) {
    const std::string& xml = RichXml();
    for (auto _ : state) {
        wxRichTextBuffer buffer;
        // Reading uses up the stream, so each pass needs a new one over the same bytes.
        wxMemoryInputStream stream(xml.data(), xml.size());
        buffer.LoadFile(stream, wxRICHTEXT_TYPE_XML);
        std::size_t characters = 0;
        for (auto node = buffer.GetChildren().GetFirst(); node; node = node->GetNext()) {
            // The cast is used without a test, which relies on the buffer holding nothing but
            // paragraphs, as RichXml builds it.
            auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph);
            for (auto child = paragraph->GetChildren().GetFirst(); child; child = child->GetNext()) {
                if (auto* text = wxDynamicCast(child->GetData(), wxRichTextPlainText)) {
                    // A run stores only its own attributes; combining them with the paragraph's
                    // gives the weight in effect.
                    const wxRichTextAttr attr = paragraph->GetCombinedAttributes(text->GetAttributes());
                    characters += text->GetText().size() + (attr.GetFontWeight() > 0 ? 1 : 0);
                }
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_BareLoadAndWalk)->Unit(benchmark::kMillisecond);

void BM_BuildLayoutTextExportData(benchmark::State& state) {
    layouts::LayoutTextDefinition element;
    element.richText = RichXml();
    element.frame = {0, 0, 400, 300};
    for (auto _ : state) {
        const LayoutTextExportData data = BuildLayoutTextExportData(element, 1.0, 1.0);
        benchmark::DoNotOptimize(data.lines.size());
    }
}
BENCHMARK(BM_BuildLayoutTextExportData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunGuiBenchmarks(argc, argv); }
