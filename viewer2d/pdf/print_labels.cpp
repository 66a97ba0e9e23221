#include "viewer2d/pdf/print_labels.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "viewer2d/labels/label_placement.h"
#include "viewer2d/viewer2d_types.h"

namespace {

// The least paper between two placed labels (points).
constexpr double kLabelSpacing = 1.5;
constexpr std::size_t kMaxCountedLabels = 4000;

bool IsLabelSource(const std::string& key) { return key.rfind(kFixtureLabelSourcePrefix, 0) == 0; }

struct PageLine {
    const TextCommand* recorded = nullptr;
    double size = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double width = 0.0;
};

struct PageBlock {
    std::size_t first = 0;  // index of its first command
    std::size_t end = 0;    // one past its last command
    std::vector<PageLine> lines;
    double x = 0.0;    // centre, page points
    double top = 0.0;  // top of the first line's glyphs
    double gap = 0.0;
    double halo = 0.0;
    std::array<double, 4> box{};
};

// The recorded ascent and descent of a line (world units), or the usual
// shares of its size when none were recorded.
void RecordedExtent(const TextStyle& style, double& ascent, double& descent) {
    ascent = style.ascent > 0.0f ? style.ascent : style.fontSize * 0.8;
    descent = style.descent > 0.0f ? style.descent : style.fontSize * 0.2;
}

void FaceExtent(const EmbeddedPdfFont* font, double size, double& ascent, double& descent) {
    if (font != nullptr && font->metrics.unitsPerEm > 0 && font->metrics.ascender > 0) {
        ascent = static_cast<double>(font->metrics.ascender) * size / font->metrics.unitsPerEm;
        descent = std::abs(static_cast<double>(font->metrics.descender)) * size / font->metrics.unitsPerEm;
    } else {
        ascent = size * 0.8;
        descent = size * 0.2;
    }
}

bool Inside(const std::array<double, 4>& box, const std::array<double, 4>& area) {
    return box[0] >= area[0] && box[1] >= area[1] && box[2] <= area[2] && box[3] <= area[3];
}

// The tick value a ruler label names: its leading whole number.
std::optional<long long> RulerLabelValue(const std::string& text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    i += negative ? 1 : 0;
    long long value = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 15) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// 1, 2, 5, 10, 20, 50, ...: the step after `step`.
long long NextRulerStep(long long step) {
    long long decade = 1;
    while (step / decade >= 10) {
        decade *= 10;
    }
    const long long leading = step / decade;
    return (leading == 1 ? 2 : leading == 2 ? 5 : 10) * decade;
}

// Which ruler labels a page leaves out: along each ruler only every k-th
// whole unit keeps its label, k the first of 1, 2, 5, 10, 20, 50, ... at
// which no label comes nearer the next than half its text size.
// The page boxes of the labels it keeps go to `kept`.
std::vector<bool> ThinRulerLabels(const CommandBuffer& buffer, std::size_t count, const PdfPagePlacement& placement,
                                  const PdfFontPair& fonts, double minTextSize,
                                  std::vector<std::array<double, 4>>& kept) {
    std::vector<bool> dropped(count, false);
    for (const char* source : {kRulerHorizontalLabelSource, kRulerVerticalLabelSource}) {
        const bool horizontal = source == kRulerHorizontalLabelSource;
        struct Tick {
            std::size_t index;
            long long value;
            double from, to;  // its extent along the ruler (points)
            double size;
            std::array<double, 4> box;
        };
        std::vector<Tick> ticks;
        for (std::size_t i = 0; i < count; ++i) {
            const auto* text = std::get_if<TextCommand>(&buffer.commands[i]);
            if (text == nullptr || buffer.sources[i] != source) {
                continue;
            }
            const std::optional<long long> value = RulerLabelValue(text->text);
            if (!value) {
                continue;
            }
            const double size = std::max(static_cast<double>(text->style.fontSize) * placement.scale, minTextSize);
            const EmbeddedPdfFont* font = SelectPdfFontForFamily(&fonts.regular, &fonts.bold, text->style.fontFamily);
            const double width = MeasurePdfUtf8Width(text->text, size, font);
            const double x = (text->x - placement.minX) * placement.scale + placement.offsetX;
            const double y = (text->y - placement.minY) * placement.scale + placement.offsetY;
            const double left = text->style.hAlign == 1 ? x - width * 0.5 : text->style.hAlign == 2 ? x - width : x;
            const std::array<double, 4> box{left, y - 0.25 * size, left + width, y + 0.95 * size};
            Tick tick{i, *value, horizontal ? box[0] : box[1], horizontal ? box[2] : box[3], size, box};
            ticks.push_back(tick);
        }
        std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.from < b.from; });
        long long step = 1;
        for (int round = 0; round < 30; ++round) {
            bool apart = true;
            const Tick* previous = nullptr;
            for (const Tick& tick : ticks) {
                if (tick.value % step != 0) {
                    continue;
                }
                if (previous != nullptr && tick.from - previous->to < 0.5 * std::max(tick.size, previous->size)) {
                    apart = false;
                    break;
                }
                previous = &tick;
            }
            if (apart) {
                break;
            }
            step = NextRulerStep(step);
        }
        for (const Tick& tick : ticks) {
            dropped[tick.index] = tick.value % step != 0;
            if (!dropped[tick.index]) {
                kept.push_back(tick.box);
            }
        }
    }
    return dropped;
}

}  // namespace

PrintLabelLayout LayOutPrintLabels(const CommandBuffer& buffer, const PdfPagePlacement& placement,
                                   const PdfFontPair& fonts, double minTextSize, const std::array<double, 4>& area) {
    const std::size_t count = std::min({buffer.commands.size(), buffer.sources.size(), buffer.flags.size()});
    const double scale = placement.scale;
    const auto pageX = [&](double x) { return (x - placement.minX) * scale + placement.offsetX; };
    const auto pageY = [&](double y) { return (y - placement.minY) * scale + placement.offsetY; };

    // The ruler labels that stay are there first: fixture labels keep off
    // them.
    std::vector<std::array<double, 4>> rulerBoxes;
    const std::vector<bool> dropped = ThinRulerLabels(buffer, count, placement, fonts, minTextSize, rulerBoxes);

    // The blocks: runs of texts of one label source.
    std::vector<PageBlock> blocks;
    for (std::size_t i = 0; i < count;) {
        const auto* text = std::get_if<TextCommand>(&buffer.commands[i]);
        if (text == nullptr || !IsLabelSource(buffer.sources[i])) {
            ++i;
            continue;
        }
        PageBlock block;
        block.first = i;
        const std::string& key = buffer.sources[i];
        while (i < count && buffer.sources[i] == key && std::holds_alternative<TextCommand>(buffer.commands[i])) {
            PageLine line;
            line.recorded = &std::get<TextCommand>(buffer.commands[i]);
            block.lines.push_back(line);
            ++i;
        }
        block.end = i;
        blocks.push_back(std::move(block));
    }

    std::vector<viewer2d::LabelBox> boxes;
    std::vector<std::size_t> candidates;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        PageBlock& block = blocks[b];
        // Each line at its own size on the page, at least the smallest
        // readable one: a small id line grows to it, a name already above it
        // stays as it is.
        double smallest = 0.0;
        for (const PageLine& line : block.lines) {
            const double size = static_cast<double>(line.recorded->style.fontSize) * scale;
            if (size > 0.0 && (smallest == 0.0 || size < smallest)) {
                smallest = size;
            }
        }
        if (!(smallest > 0.0) || !std::isfinite(smallest)) {
            continue;
        }
        const double grow = minTextSize > smallest ? minTextSize / smallest : 1.0;
        double largest = 0.0;
        double height = 0.0;
        double width = 0.0;
        for (PageLine& line : block.lines) {
            const TextStyle& style = line.recorded->style;
            const EmbeddedPdfFont* font = SelectPdfFontForFamily(&fonts.regular, &fonts.bold, style.fontFamily);
            line.size = std::max(static_cast<double>(style.fontSize) * scale, minTextSize);
            FaceExtent(font, line.size, line.ascent, line.descent);
            line.width = MeasurePdfUtf8Width(line.recorded->text, line.size, font);
            largest = std::max(largest, line.size);
            height += line.ascent + line.descent;
            width = std::max(width, line.width);
        }
        block.gap = 0.1 * largest;
        height += block.gap * static_cast<double>(block.lines.size() - 1);
        // The outline as the screen draws it, kept thin against the glyphs.
        const TextStyle& firstStyle = block.lines.front().recorded->style;
        block.halo = std::min(static_cast<double>(firstStyle.outlineWidth) * scale * grow, 0.08 * largest);

        // The block keeps the top the capture gave it and grows downwards,
        // away from the fixture it hangs under.
        double ascent = 0.0, descent = 0.0;
        RecordedExtent(firstStyle, ascent, descent);
        block.x = pageX(block.lines.front().recorded->x);
        block.top = pageY(block.lines.front().recorded->y + ascent);
        block.box = {block.x - width * 0.5 - block.halo, block.top - height - block.halo,
                     block.x + width * 0.5 + block.halo, block.top + block.halo};
        if (!Inside(block.box, area)) {
            continue;
        }
        // Neighbours keep a little paper between them.
        const float apart = static_cast<float>(kLabelSpacing * 0.5);
        boxes.push_back({static_cast<float>(block.box[0]) - apart, static_cast<float>(block.box[1]) - apart,
                         static_cast<float>(block.box[2]) + apart, static_cast<float>(block.box[3]) + apart});
        candidates.push_back(b);
    }
    // The labels that meet the fewest others go first (then in recorded
    // order): a crowded row gives way to the labels that stand apart, and
    // the page holds as many as it can.
    std::vector<std::size_t> conflicts(candidates.size(), 0);
    // Counted pair by pair: for a plan of very many labels the recorded
    // order alone decides.
    const std::size_t counted = candidates.size() <= kMaxCountedLabels ? candidates.size() : 0;
    for (std::size_t a = 0; a < counted; ++a) {
        for (std::size_t b = a + 1; b < counted; ++b) {
            if (viewer2d::LabelBoxesOverlap(boxes[a], boxes[b])) {
                ++conflicts[a];
                ++conflicts[b];
            }
        }
    }
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t c = 0; c < order.size(); ++c) {
        order[c] = c;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return conflicts[a] < conflicts[b]; });
    std::vector<viewer2d::LabelBox> ordered;
    ordered.reserve(order.size() + rulerBoxes.size());
    for (const std::size_t c : order) {
        ordered.push_back(boxes[c]);
    }
    std::vector<bool> fixed(ordered.size(), false);
    for (const std::array<double, 4>& box : rulerBoxes) {
        ordered.push_back({static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]),
                           static_cast<float>(box[3])});
        fixed.push_back(true);
    }
    const std::vector<bool> kept = viewer2d::PlaceLabelBoxes(ordered, fixed);
    std::vector<bool> placed(blocks.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        placed[candidates[order[k]]] = kept[k];
    }

    PrintLabelLayout layout;
    CommandBuffer& out = layout.buffer;
    out.commands.reserve(count);
    out.sources.reserve(count);
    out.flags.reserve(count);
    std::size_t next = 0;
    const auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (dropped[i]) {
                continue;
            }
            out.commands.push_back(buffer.commands[i]);
            out.sources.push_back(buffer.sources[i]);
            out.flags.push_back(buffer.flags[i]);
        }
    };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const PageBlock& block = blocks[b];
        copy(next, block.first);
        next = block.end;
        if (!placed[b]) {
            ++layout.leftOut;
            continue;
        }
        ++layout.placed;
        layout.boxes.push_back(block.box);
        // Every line whole, the next one below the previous one's descent.
        double baseline = block.top;
        for (std::size_t l = 0; l < block.lines.size(); ++l) {
            const PageLine& line = block.lines[l];
            baseline -= line.ascent + (l > 0 ? block.gap : 0.0);
            TextCommand text = *line.recorded;
            text.x = static_cast<float>((block.x - placement.offsetX) / scale + placement.minX);
            text.y = static_cast<float>((baseline - placement.offsetY) / scale + placement.minY);
            text.style.fontSize = static_cast<float>(line.size / scale);
            text.style.ascent = 0.0f;
            text.style.descent = 0.0f;
            text.style.lineHeight = 0.0f;
            text.style.lineGap = 0.0f;
            text.style.outlineWidth = static_cast<float>(block.halo / scale);
            text.style.hAlign = 1;
            text.style.vAlign = 0;
            out.commands.emplace_back(std::move(text));
            out.sources.push_back(buffer.sources[block.first]);
            out.flags.push_back(buffer.flags[block.first + l]);
            baseline -= line.descent;
        }
    }
    copy(next, count);
    out.currentSource = buffer.currentSource;
    return layout;
}
