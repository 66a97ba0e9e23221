#include "viewer2d/pdf/print_diagnostics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "viewer2d/pdf/pdf_writer.h"

namespace {

constexpr std::size_t kKinds = std::variant_size_v<CanvasCommand>;

// The smallest float whose value in thousandths reaches `thousandths`
// (a float times 1000 is exact in a double).
constexpr float SmallestFloatReaching(double thousandths) {
    float f = static_cast<float>(thousandths / 1000.0);
    while (static_cast<double>(f) * 1000.0 >= thousandths) {
        f = std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) - 1);
    }
    while (static_cast<double>(f) * 1000.0 < thousandths) {
        f = std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + 1);
    }
    return f;
}

// Magnitudes from which a float written with three decimals has two, three
// and four whole digits, and from which it takes the full path.
constexpr float kTwoDigits = SmallestFloatReaching(9999.5);
constexpr float kThreeDigits = SmallestFloatReaching(99999.5);
constexpr float kFourDigits = SmallestFloatReaching(999999.5);
constexpr float kFiveDigits = SmallestFloatReaching(9999999.5);

// The length of each number of `values` without its full path: signs and
// up to four whole digits, added to `total`; `outside` gets a bit for any
// magnitude of 10000 or more, infinity or not-a-number. A fixed count lets
// the compiler measure several numbers at once.
template <std::size_t N>
inline void MeasureNumbers(const float* values, std::uint32_t& total, std::uint32_t& outside) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        const float magnitude = std::bit_cast<float>(bits & 0x7fffffffu);
        outside |= !(magnitude < kFiveDigits);
        total +=
            5u + (bits >> 31) + (magnitude >= kTwoDigits) + (magnitude >= kThreeDigits) + (magnitude >= kFourDigits);
    }
}

// The summed FixedThreeDecimalsLength of `n` floats, without branches while
// every magnitude is below 10000; larger values, infinities and
// not-a-numbers (written 0.000, without a sign) take the full path.
std::uint64_t NumbersLength(const float* values, std::size_t n) {
    constexpr std::size_t kBlock = 16;
    std::uint64_t total = 0;
    std::uint32_t outside = 0;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint32_t block = 0;
        MeasureNumbers<kBlock>(values + i, block, outside);
        total += block;
    }
    std::uint32_t rest = 0;
    for (; i < n; ++i) {
        MeasureNumbers<1>(values + i, rest, outside);
    }
    total += rest;
    if (outside == 0) [[likely]] {
        return total;
    }
    std::uint64_t full = 0;
    for (std::size_t k = 0; k < n; ++k) {
        full += FixedThreeDecimalsLength(values[k]);
    }
    return full;
}

// Collects the numbers of many commands and measures them a batch at a
// time, so the measuring runs over plain arrays.
class NumberBatch {
public:
    // Room for `n` more numbers (n at most the batch size).
    float* Reserve(std::size_t n) {
        if (size_ + n > pending_.size()) {
            Flush();
        }
        float* at = pending_.data() + size_;
        size_ += n;
        return at;
    }
    void Add(const float* values, std::size_t n) {
        if (n > pending_.size() / 4) {
            total_ += NumbersLength(values, n);
            return;
        }
        std::copy_n(values, n, Reserve(n));
    }
    void AddFour(float a, float b, float c, float d) {
        float* at = Reserve(4);
        at[0] = a;
        at[1] = b;
        at[2] = c;
        at[3] = d;
    }
    void AddColour(const CanvasColor& colour) {
        float* at = Reserve(3);
        at[0] = colour[0];
        at[1] = colour[1];
        at[2] = colour[2];
    }
    // The colour and width of a stroke; runs of one stroke are measured once.
    void AddStroke(const CanvasStroke& stroke) {
        if (std::memcmp(&stroke, &lastStroke_, sizeof(CanvasStroke)) != 0) {
            const std::array<float, 4> values = {stroke.color[0], stroke.color[1], stroke.color[2], stroke.width};
            lastStrokeLength_ = NumbersLength(values.data(), values.size());
            std::memcpy(&lastStroke_, &stroke, sizeof(CanvasStroke));
        }
        total_ += lastStrokeLength_;
    }
    std::uint64_t Total() {
        Flush();
        return total_;
    }

private:
    void Flush() {
        total_ += NumbersLength(pending_.data(), size_);
        size_ = 0;
    }

    std::array<float, 1024> pending_;
    std::size_t size_ = 0;
    std::uint64_t total_ = 0;
    CanvasStroke lastStroke_;
    std::uint64_t lastStrokeLength_ = NumbersLength(&lastStroke_.color[0], 3) + NumbersLength(&lastStroke_.width, 1);
};

// The estimate text of each kind: what it writes besides its numbers is
// returned, its numbers go to the batch. Numbers are separated by one blank
// and every operator line ends in a line feed.

// "R G B RG\n" (or rg): two blanks, the operator and the line feed.
constexpr std::uint64_t kColourLine = 2 + 3 + 1;
// The stroke part: the stroke colour line and "W w\n".
constexpr std::uint64_t kStrokePart = kColourLine + 3;
// "X Y m\n" (or l): a blank, a blank, the operator and the line feed.
constexpr std::uint64_t kPointLine = 4;

// The paint of a closed shape: "S\n" after the stroke part when not filled,
// "B\n" after it when filled with a positive stroke width, else "f\n".
std::uint64_t Paint(const CanvasStroke& stroke, bool filled, NumberBatch& numbers) {
    if (!filled || stroke.width > 0.0f) {
        numbers.AddStroke(stroke);
        return kStrokePart + 2;
    }
    return 2;
}

std::uint64_t FillPart(const CanvasColor& fill, bool filled, NumberBatch& numbers) {
    if (!filled) {
        return 0;
    }
    numbers.AddColour(fill);
    return kColourLine;
}

// The stroke part, "X0 Y0 m\n", "X1 Y1 l\n" and "S\n".
std::uint64_t LineText(const LineCommand& c, NumberBatch& numbers) {
    numbers.AddFour(c.x0, c.y0, c.x1, c.y1);
    numbers.AddStroke(c.stroke);
    return kStrokePart + 2 * kPointLine + 2;
}

// Nothing below 2 points; else the stroke part, a line per point and "S\n".
std::uint64_t PolylineText(const PolylineCommand& c, NumberBatch& numbers) {
    const std::size_t n = c.points.size() / 2;
    if (n < 2) {
        return 0;
    }
    numbers.AddStroke(c.stroke);
    numbers.Add(c.points.data(), 2 * n);
    return kStrokePart + kPointLine * n + 2;
}

// Nothing below 3 points (`n`: the floats halved, rounded down); else the
// fill part, a line per point, "h\n" and the paint.
std::uint64_t PolygonText(const PolygonCommand& c, std::size_t n, NumberBatch& numbers) {
    if (n < 3) {
        return 0;
    }
    numbers.Add(c.points.data(), 2 * n);
    return FillPart(c.fill, c.hasFill, numbers) + kPointLine * n + 2 + Paint(c.stroke, c.hasFill, numbers);
}

// The fill part, "X Y W H re\n" (three blanks, " re\n") and the paint.
std::uint64_t RectangleText(const RectangleCommand& c, NumberBatch& numbers) {
    numbers.AddFour(c.x, c.y, c.width, c.height);
    return FillPart(c.fill, c.hasFill, numbers) + 3 + 4 + Paint(c.stroke, c.hasFill, numbers);
}

// The fill part, "CX CY m\n" and the paint.
std::uint64_t CircleText(const CircleCommand& c, NumberBatch& numbers) {
    float* at = numbers.Reserve(2);
    at[0] = c.cx;
    at[1] = c.cy;
    return FillPart(c.fill, c.hasFill, numbers) + kPointLine + Paint(c.stroke, c.hasFill, numbers);
}

// "BT\n", "/F1 S Tf\n", "R G B rg\n", "X Y Td\n", "(text) Tj\n", "ET\n".
std::uint64_t TextText(const TextCommand& c, NumberBatch& numbers) {
    float* at = numbers.Reserve(6);
    at[0] = c.style.fontSize;
    at[1] = c.style.color[0];
    at[2] = c.style.color[1];
    at[3] = c.style.color[2];
    at[4] = c.x;
    at[5] = c.y;
    return 3 + (4 + 4) + kColourLine + (kPointLine + 1) + (c.text.size() + 6) + 3;
}

// The estimate text of any command; kinds that draw nothing write nothing.
std::uint64_t CommandText(const CanvasCommand& command, NumberBatch& numbers) {
    switch (command.index()) {
    case 0:
        return LineText(*std::get_if<0>(&command), numbers);
    case 1:
        return PolylineText(*std::get_if<1>(&command), numbers);
    case 2: {
        const PolygonCommand& polygon = *std::get_if<2>(&command);
        return PolygonText(polygon, polygon.points.size() / 2, numbers);
    }
    case 3:
        return RectangleText(*std::get_if<3>(&command), numbers);
    case 4:
        return CircleText(*std::get_if<4>(&command), numbers);
    case 5:
        return TextText(*std::get_if<5>(&command), numbers);
    default:
        return 0;
    }
}

struct Contribution {
    std::uint64_t polygons = 0;
    std::uint64_t vertices = 0;
};

}  // namespace

std::size_t FixedThreeDecimalsLength(double value) {
    if (!std::isfinite(value)) {
        return 5;  // written as 0.000
    }
    const std::size_t sign = std::signbit(value) ? 1 : 0;
    // Thousandths, exact for the floats of a recording (24-bit mantissas
    // times 1000 fit a double); the rounded value has one more whole digit
    // from each power of ten it reaches, and no tie of such a value lies on
    // one of these bounds.
    const double thousandths = std::fabs(value) * 1000.0;
    static constexpr double kBounds[] = {9999.5,         99999.5,         999999.5,         9999999.5,
                                         99999999.5,     999999999.5,     9999999999.5,     99999999999.5,
                                         999999999999.5, 9999999999999.5, 99999999999999.5, 999999999999999.5};
    std::size_t digits = 1;
    for (const double bound : kBounds) {
        if (thousandths < bound) {
            return sign + digits + 4;
        }
        ++digits;
    }
    return FormatPdfNumber(3, value).size();
}

std::uint64_t EstimateCommandContentBytes(const CanvasCommand& command) {
    NumberBatch numbers;
    const std::uint64_t bytes = CommandText(command, numbers);
    return bytes + numbers.Total();
}

namespace {

// What a stretch of the buffer adds to the report. Every part is a sum, so
// stretches measured apart, in any order, add up to the whole buffer. Each
// thread's tally has cache lines of its own.
struct alignas(64) Tally {
    std::array<std::uint64_t, kKinds> kindCounts{};
    // Polygons by corner count: small counts in an array, the rest in a map.
    std::array<std::uint64_t, 64> smallHistogram{};
    std::map<int, std::uint64_t> histogram;
    std::unordered_map<std::string_view, Contribution> contributors;
    std::uint64_t estimate = 0;

    void Add(const Tally& other) {
        for (std::size_t k = 0; k < kKinds; ++k) {
            kindCounts[k] += other.kindCounts[k];
        }
        for (std::size_t v = 0; v < smallHistogram.size(); ++v) {
            smallHistogram[v] += other.smallHistogram[v];
        }
        for (const auto& [vertices, shapes] : other.histogram) {
            histogram[vertices] += shapes;
        }
        for (const auto& [source, contribution] : other.contributors) {
            Contribution& entry = contributors[source];
            entry.polygons += contribution.polygons;
            entry.vertices += contribution.vertices;
        }
        estimate += other.estimate;
    }
};

// Measures the commands [begin, end) into `tally`. Each stretch has a batch
// of its own, whose stroke cache only remembers the length of the stroke it
// measured last: a stretch that begins inside a run of one stroke measures
// that stroke once more and counts the same bytes, so nothing need be
// carried over from the command before it.
void MeasureStretch(const CommandBuffer& buffer, std::size_t begin, std::size_t end, Tally& tally) {
    NumberBatch numbers;
    // What the estimate texts write besides their numbers; the numbers'
    // lengths are added at the end.
    std::uint64_t estimate = 0;

    // Consecutive commands mostly share their source: the last entry is kept.
    std::string_view lastSource;
    Contribution* lastEntry = nullptr;
    auto contributorOf = [&](std::size_t index) -> Contribution& {
        std::string_view source = "unknown";
        if (index < buffer.sources.size() && !buffer.sources[index].empty()) {
            source = buffer.sources[index];
        }
        if (lastEntry == nullptr || source != lastSource) {
            lastEntry = &tally.contributors[source];
            lastSource = source;
        }
        return *lastEntry;
    };

    // One pass in recording order; each kind reads its own payload only. The
    // commands a little ahead are asked for early: the pass is bound by
    // memory, not by its arithmetic.
    constexpr std::size_t kAhead = 32;
    const CanvasCommand* commands = buffer.commands.data();
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) {
            const char* ahead = reinterpret_cast<const char*>(commands + i + kAhead);
            for (std::size_t offset = 0; offset < sizeof(CanvasCommand); offset += 64) {
                __builtin_prefetch(ahead + offset);
            }
        }
        const CanvasCommand& command = commands[i];
        const std::size_t kind = command.index();
        ++tally.kindCounts[kind];
        estimate += CommandText(command, numbers);
        if (kind == 2) {
            const std::size_t v = std::get_if<2>(&command)->points.size() / 2;
            if (v < tally.smallHistogram.size()) {
                ++tally.smallHistogram[v];
            } else {
                ++tally.histogram[static_cast<int>(v)];
            }
            Contribution& entry = contributorOf(i);
            ++entry.polygons;
            entry.vertices += static_cast<std::uint64_t>(v);
        } else if (kind == 3) {
            ++tally.smallHistogram[4];
            Contribution& entry = contributorOf(i);
            ++entry.polygons;
            entry.vertices += 4;
        }
    }
    tally.estimate += estimate + numbers.Total();
}

// A buffer this long is measured on several threads, with at least
// kThreadedStretch commands per thread: the pass is bound by memory, which
// one core alone cannot read at full speed.
constexpr std::size_t kThreadedFrom = 200000;
constexpr std::size_t kThreadedStretch = 50000;
constexpr unsigned kMostThreads = 8;

unsigned ChooseThreads(std::size_t count) {
    if (count < kThreadedFrom) {
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, kMostThreads, count / kThreadedStretch}));
}

// Measures the whole buffer on `threads` threads (the calling one among
// them). The buffer is cut into four stretches per thread and each thread
// takes the next one left, so a thread held up by a busy machine leaves its
// share to the others. A thread that cannot be started leaves its share to
// the others too.
Tally MeasureBuffer(const CommandBuffer& buffer, unsigned threads) {
    const std::size_t count = buffer.commands.size();
    Tally total;
    if (threads <= 1 || count < 2) {
        MeasureStretch(buffer, 0, count, total);
        return total;
    }
    const std::size_t stretches = std::min<std::size_t>(count, std::size_t{4} * threads);
    std::atomic<std::size_t> next{0};
    std::vector<Tally> tallies(threads);
    std::vector<std::exception_ptr> failures(threads);
    const auto work = [&](unsigned t) {
        try {
            for (std::size_t s = next.fetch_add(1); s < stretches; s = next.fetch_add(1)) {
                MeasureStretch(buffer, count * s / stretches, count * (s + 1) / stretches, tallies[t]);
            }
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (unsigned t = 0; t < threads; ++t) {
        if (failures[t]) {
            std::rethrow_exception(failures[t]);
        }
        total.Add(tallies[t]);
    }
    return total;
}

}  // namespace

std::string BuildPrintDiagnostics(const CommandBuffer& buffer, unsigned topCount, unsigned threads) {
    const std::size_t count = buffer.commands.size();
    const unsigned used =
        threads == 0 ? ChooseThreads(count) : static_cast<unsigned>(std::min<std::size_t>(threads, count));
    Tally tally = MeasureBuffer(buffer, used);
    std::map<int, std::uint64_t>& histogram = tally.histogram;

    std::vector<std::pair<std::string_view, Contribution>> ranked(tally.contributors.begin(), tally.contributors.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.vertices != b.second.vertices) {
            return a.second.vertices > b.second.vertices;
        }
        return a.first < b.first;
    });

    for (std::size_t v = 0; v < tally.smallHistogram.size(); ++v) {
        if (tally.smallHistogram[v] != 0) {
            histogram[static_cast<int>(v)] += tally.smallHistogram[v];
        }
    }
    std::uint64_t fivePlus = 0;
    for (const auto& [vertices, shapes] : histogram) {
        if (vertices > 4) {
            fivePlus += shapes;
        }
    }
    const auto entry = [&histogram](int key) -> std::uint64_t {
        const auto found = histogram.find(key);
        return found == histogram.end() ? 0 : found->second;
    };

    std::string report = "Print Viewer 2D diagnostics\n";
    report += "Total commands: " + std::to_string(count) + "\n";
    report += "Command counts:\n";
    // Kind lines in the order of the kinds; one instance names its kind.
    static const std::array<CanvasCommand, kKinds> kSamples = {
        LineCommand{}, PolylineCommand{}, PolygonCommand{}, RectangleCommand{}, CircleCommand{},
        TextCommand{}, SaveCommand{},     RestoreCommand{}, TransformCommand{}, SymbolInstanceCommand{}};
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        if (tally.kindCounts[kind] != 0) {
            report += "  ";
            report += CommandKindName(kSamples[kind]);
            report += ": " + std::to_string(tally.kindCounts[kind]) + "\n";
        }
    }
    report += "Polygon histogram:\n";
    report += "  Triangles: " + std::to_string(entry(3)) + "\n";
    report += "  Quads: " + std::to_string(entry(4)) + "\n";
    report += "  5+ verts: " + std::to_string(fivePlus) + "\n";
    report += "Top polygon contributors:\n";
    if (ranked.empty()) {
        report += "  (no polygon data)\n";
    } else {
        const std::size_t shown = std::min<std::size_t>(ranked.size(), topCount);
        for (std::size_t i = 0; i < shown; ++i) {
            report += "  ";
            report += ranked[i].first;
            report += ": " + std::to_string(ranked[i].second.polygons) + " polygons / " +
                      std::to_string(ranked[i].second.vertices) + " verts\n";
        }
    }
    report += "Estimated content bytes: " + std::to_string(tally.estimate) + "\n";
    return report;
}

namespace {

std::string ReportValue(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) {
        return "0";
    }
    const std::size_t begin = at + label.size();
    std::size_t end = begin;
    while (end < report.size() && report[end] >= '0' && report[end] <= '9') {
        ++end;
    }
    return end > begin ? report.substr(begin, end - begin) : "0";
}

}  // namespace

std::string SummarizePrintDiagnostics(const std::string& report, double milliseconds) {
    const long long ms = milliseconds > 0.0 ? static_cast<long long>(milliseconds + 0.5) : 0;
    return "Print Viewer 2D: " + ReportValue(report, "Total commands: ") + " commands, about " +
           ReportValue(report, "Estimated content bytes: ") + " content bytes, measured in " + std::to_string(ms) +
           " ms";
}
