/*
 * Turns titles and cell texts into CSV or HTML by two separate paths. On the CSV path
 * QuoteCsvField repairs the UTF-8, uses the number scanners to tell values from formulas, and
 * quotes last; on the HTML path EscapeTableHtml treats each text before it is placed between fixed
 * markup. Column preselection stands apart and only maps saved titles to indices. No state is kept
 * between calls.
 */
#include "core/tables/table_export.h"

#include "core/dictionaries/dictionary_edit_rows.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsLikeFormula(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

}  // namespace

// The length of the longest leading plain number (0 when there is none):
// an optional sign, digits with an optional decimal point, an exponent only
// when digits follow it.
std::size_t PlainNumberLength(const std::string& text) {
    // Traced on "-2.5e3 m": the sign moves i to 1, the digit to 2, the fraction to 4 and the
    // exponent to 6, so 6 is returned and " m" is left over.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        // The fraction is scanned with its own index, so the point is taken only when a digit
        // stands on either side: "5." and ".5" both give 2, a lone "." gives 0.
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < n && IsDigit(text[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    // A sign may already have been stepped over; without digits it does not count, so "-" and
    // "-abc" give 0.
    if (digits == 0) {
        return 0;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead before taking the "e", because it may begin a unit: "5em" gives 1 and leaves
        // "em" to the caller.
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        std::size_t exponentDigits = 0;
        while (j < n && IsDigit(text[j])) {
            ++j;
            ++exponentDigits;
        }
        if (exponentDigits > 0) {
            i = j;
        }
    }
    return i;
}

bool IsPlainNumberText(const std::string& text) {
    const std::size_t length = PlainNumberLength(text);
    // The first test keeps out the empty text, whose length of 0 would otherwise match its size.
    return length > 0 && length == text.size();
}

bool IsNumberWithUnitText(const std::string& text) {
    // The longest leading part that is a plain number, then at most one
    // blank and a unit of letters (any script, "°" and "µ" included), "%"
    // or "/".
    const std::size_t end = PlainNumberLength(text);
    if (end == 0) {
        return false;
    }
    std::size_t i = end;
    if (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i == text.size()) {
        // Reaching the end here means a bare number, which passes, or a number with a trailing
        // blank such as "5 ", which does not.
        return i == end;
    }
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so "°" passes without
        // decoding; the unsigned cast is needed because plain char may be negative. The run must
        // reach the end of the text, so "-3+A1" fails at the "+" and is treated as a formula.
        const bool unit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '%' || c == '/';
        if (!unit) {
            return false;
        }
    }
    return true;
}

std::string QuoteCsvField(const std::string& text) {
    // Repairing comes first so that the tests below see the very bytes that are written.
    std::string value = Utf8ForDisplay(text);
    if (StartsLikeFormula(value) && !IsNumberWithUnitText(value)) {
        // The apostrophe goes in before quoting so that it lands inside the quotes: =A,B becomes
        // "'=A,B", while -2.5 is left alone.
        value.insert(value.begin(), '\'');
    }
    std::string quoted;
    quoted.reserve(value.size() + 2);
    bool needsQuotes = false;
    for (const char c : value) {
        if (c == '"') {
            quoted += "\"\"";
            needsQuotes = true;
        } else {
            quoted += c;
            needsQuotes = needsQuotes || c == ',' || c == '\n' || c == '\r';
        }
    }
    return needsQuotes ? "\"" + quoted + "\"" : quoted;
}

std::string BuildTableCsv(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows) {
    std::string csv;
    auto record = [&csv](const std::vector<std::string>& fields) {
        // Field counts are not compared with the titles: a shorter row gives a shorter record, and
        // an empty one just a line feed.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                csv += ',';
            }
            csv += QuoteCsvField(fields[i]);
        }
        csv += '\n';
    };
    record(titles);
    for (const std::vector<std::string>& row : rows) {
        record(row);
    }
    return csv;
}

std::string EscapeTableHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass looks only at source characters, so the "&" of an entity just written is not
    // escaped a second time.
    for (const char c : Utf8ForDisplay(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string BuildTableHtml(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows) {
    std::string html = "<html><body style=\"margin:5px;\">";
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse:collapse;\">";
    html += "<tr bgcolor=\"#C8C8C8\">";
    for (const std::string& title : titles) {
        html += "<th style=\"white-space:nowrap;\">" + EscapeTableHtml(title) + "</th>";
    }
    html += "</tr>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html += r % 2 == 0 ? "<tr bgcolor=\"#F2F2F2\">" : "<tr bgcolor=\"#FFFFFF\">";
        for (const std::string& cell : rows[r]) {
            html += "<td style=\"white-space:nowrap;\">" + EscapeTableHtml(cell) + "</td>";
        }
        html += "</tr>";
    }
    html += "</table></body></html>";
    return html;
}

std::vector<int> ResolveColumnPreselection(const std::vector<std::string>& savedTitles,
                                           const std::vector<std::string>& columnTitles) {
    std::vector<int> indices;
    // Saved {"Layer", "Gone", "Name"} against columns {"Name", "Layer"} gives {1, 0}. A title
    // saved twice gives its index twice.
    for (const std::string& saved : savedTitles) {
        for (std::size_t c = 0; c < columnTitles.size(); ++c) {
            if (columnTitles[c] == saved) {
                indices.push_back(static_cast<int>(c));
                break;
            }
        }
    }
    return indices;
}
