/*
 * Turns the lines of a rider laid out as a table into typed columns and rows, and splits the
 * position cells and counts of such rows. SplitFields cuts header and item lines alike into byte
 * ranges. ReadRiderTableHeader gives each range a column kind and keeps where it starts;
 * ReadRiderTableRow places the fields of later lines by those kinds and starts, so the header has
 * to be read first and its result passed along. No state is kept between calls, and a line that
 * does not fit gives nullopt, which leaves the caller free to read it another way.
 */
#include "core/rider/rider_table_rows.h"

#include <algorithm>
#include <string_view>

#include "core/base/text_utils.h"

namespace rider {
namespace {

struct ColumnWord {
    std::string_view word;
    RiderTableColumn kind;
};

// Header words in English and Spanish, lower case, without their closing
// "." or ":". Columns a scene takes nothing from (mode, weight, power) are
// read as notes and left out like them.
constexpr ColumnWord kColumnWords[] = {
    {"qty", RiderTableColumn::Quantity},
    {"quantity", RiderTableColumn::Quantity},
    {"quant", RiderTableColumn::Quantity},
    {"count", RiderTableColumn::Quantity},
    {"amount", RiderTableColumn::Quantity},
    {"pcs", RiderTableColumn::Quantity},
    {"units", RiderTableColumn::Quantity},
    {"no", RiderTableColumn::Quantity},
    {"nr", RiderTableColumn::Quantity},
    {"#", RiderTableColumn::Quantity},
    {"cant", RiderTableColumn::Quantity},
    {"cantidad", RiderTableColumn::Quantity},
    {"uds", RiderTableColumn::Quantity},
    {"ud", RiderTableColumn::Quantity},
    {"unidades", RiderTableColumn::Quantity},
    {"equipment", RiderTableColumn::Equipment},
    {"equip", RiderTableColumn::Equipment},
    {"item", RiderTableColumn::Equipment},
    {"items", RiderTableColumn::Equipment},
    {"fixture", RiderTableColumn::Equipment},
    {"fixtures", RiderTableColumn::Equipment},
    {"type", RiderTableColumn::Equipment},
    {"model", RiderTableColumn::Equipment},
    {"description", RiderTableColumn::Equipment},
    {"product", RiderTableColumn::Equipment},
    {"equipo", RiderTableColumn::Equipment},
    {"equipos", RiderTableColumn::Equipment},
    {"equipamiento", RiderTableColumn::Equipment},
    {"material", RiderTableColumn::Equipment},
    {"modelo", RiderTableColumn::Equipment},
    {"tipo", RiderTableColumn::Equipment},
    {"aparato", RiderTableColumn::Equipment},
    {"aparatos", RiderTableColumn::Equipment},
    {"descripcion", RiderTableColumn::Equipment},
    {"descripci\xC3\xB3n", RiderTableColumn::Equipment},
    {"position", RiderTableColumn::Position},
    {"positions", RiderTableColumn::Position},
    {"pos", RiderTableColumn::Position},
    {"location", RiderTableColumn::Position},
    {"hang", RiderTableColumn::Position},
    {"posicion", RiderTableColumn::Position},
    {"posici\xC3\xB3n", RiderTableColumn::Position},
    {"ubicacion", RiderTableColumn::Position},
    {"ubicaci\xC3\xB3n", RiderTableColumn::Position},
    {"notes", RiderTableColumn::Notes},
    {"note", RiderTableColumn::Notes},
    {"comments", RiderTableColumn::Notes},
    {"comment", RiderTableColumn::Notes},
    {"remarks", RiderTableColumn::Notes},
    {"info", RiderTableColumn::Notes},
    {"mode", RiderTableColumn::Notes},
    {"dmx", RiderTableColumn::Notes},
    {"weight", RiderTableColumn::Notes},
    {"power", RiderTableColumn::Notes},
    {"notas", RiderTableColumn::Notes},
    {"nota", RiderTableColumn::Notes},
    {"observaciones", RiderTableColumn::Notes},
    {"obs", RiderTableColumn::Notes},
    {"comentarios", RiderTableColumn::Notes},
    {"modo", RiderTableColumn::Notes},
    {"peso", RiderTableColumn::Notes},
    {"potencia", RiderTableColumn::Notes},
};

// Words a header field may hold beside its column word ("Fixture type",
// "Hang position", "No. of units").
constexpr std::string_view kFillerWords[] = {"of", "de", "/", "&", "and", "y"};

// A byte range of the line rather than a copy of its text, because the row reader has to compare
// where a field starts with where the header words start.
struct Field {
    std::size_t start = 0;
    std::size_t end = 0;  // one past the last byte
};

// The fields of a line: runs of text apart by a tab or by two or more blanks.
std::vector<Field> SplitFields(const std::string& line) {
    std::vector<Field> fields;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        // White space at either end of the line makes no field, so a blank line gives an empty
        // list.
        while (i < n && IsAsciiSpace(line[i]))
            ++i;
        if (i == n)
            break;
        Field field;
        field.start = i;
        while (i < n) {
            if (line[i] == '\t')
                break;
            // One blank inside a field belongs to it; a blank ends the field when more white space
            // or the end of the line follows. "10  Wash beam  LX1" gives the ranges 0-2, 4-13 and
            // 15-18.
            if (line[i] == ' ' && (i + 1 == n || IsAsciiSpace(line[i + 1])))
                break;
            ++i;
        }
        field.end = i;
        fields.push_back(field);
    }
    return fields;
}

std::string LowerWord(std::string_view word) {
    std::string lower;
    lower.reserve(word.size());
    for (char c : word)
        lower += static_cast<char>(core::LowerAscii(c));
    // Closing marks go one by one, so "CANT.:" becomes "cant". The first character stays even if
    // it is such a mark, which keeps the word from becoming empty.
    while (lower.size() > 1 && (lower.back() == '.' || lower.back() == ':'))
        lower.pop_back();
    return lower;
}

// The first column word sets the kind, later ones only have to be known, and a single unknown word
// rejects the field; this keeps ordinary item text from passing as a header. "No. of units" reads
// as "no" (Quantity), a filler and one more column word, hence Quantity. A field made of fillers
// alone has no kind.
std::optional<RiderTableColumn> ColumnOf(const std::string& field) {
    std::optional<RiderTableColumn> kind;
    std::size_t i = 0;
    while (i < field.size()) {
        while (i < field.size() && IsAsciiSpace(field[i]))
            ++i;
        const std::size_t start = i;
        while (i < field.size() && !IsAsciiSpace(field[i]))
            ++i;
        if (start == i)
            break;
        const std::string word = LowerWord(std::string_view(field).substr(start, i - start));
        const auto column = std::find_if(std::begin(kColumnWords), std::end(kColumnWords),
                                         [&](const ColumnWord& c) { return c.word == word; });
        if (column != std::end(kColumnWords)) {
            if (!kind)
                kind = column->kind;
            continue;
        }
        if (std::find(std::begin(kFillerWords), std::end(kFillerWords), word) == std::end(kFillerWords))
            return std::nullopt;
    }
    return kind;
}

// Accepts "12", "12x" and "12 X". The digit check comes before the conversion so that signs,
// decimals and units ("12 pcs") are refused instead of being read in part. Zero is a valid
// quantity here.
bool ReadQuantity(const std::string& text, int& count) {
    std::string digits = Trim(text);
    if (!digits.empty() && (digits.back() == 'x' || digits.back() == 'X'))
        digits = Trim(digits.substr(0, digits.size() - 1));
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           TryParseInt(digits, count);
}

// Gives a reference into `row`, so what Append adds lands in the row itself. Notes leaves the
// switch for the common return at the end.
std::string& FieldOf(RiderTableRow& row, RiderTableColumn kind) {
    switch (kind) {
    case RiderTableColumn::Quantity:
        return row.quantity;
    case RiderTableColumn::Equipment:
        return row.equipment;
    case RiderTableColumn::Position:
        return row.position;
    case RiderTableColumn::Notes:
        break;
    }
    return row.notes;
}

// Several pieces can land in one column, for instance when a table has both a "Fixture" and a
// "Model" column, which are both equipment; they are joined by one blank. Blank pieces are passed
// over so that no stray blank is added.
void Append(std::string& to, const std::string& text) {
    const std::string piece = Trim(text);
    if (piece.empty())
        return;
    to += (to.empty() ? "" : " ") + piece;
}

}  // namespace

std::optional<RiderTableColumns> ReadRiderTableHeader(const std::string& line) {
    const std::vector<Field> fields = SplitFields(line);
    if (fields.size() < 2)
        return std::nullopt;
    RiderTableColumns columns;
    bool quantity = false;
    bool equipment = false;
    for (const Field& field : fields) {
        const auto kind = ColumnOf(line.substr(field.start, field.end - field.start));
        // One field that is no column name rejects the whole line, however well the others fit.
        if (!kind)
            return std::nullopt;
        quantity = quantity || *kind == RiderTableColumn::Quantity;
        equipment = equipment || *kind == RiderTableColumn::Equipment;
        // `kinds` and `starts` grow together, so an index means the same column in both, and the
        // starts rise from left to right, which the search in ReadRiderTableRow relies on.
        columns.kinds.push_back(*kind);
        columns.starts.push_back(field.start);
    }
    if (!quantity || !equipment)
        return std::nullopt;
    return columns;
}

std::optional<RiderTableRow> ReadRiderTableRow(const RiderTableColumns& columns, const std::string& line) {
    const std::vector<Field> fields = SplitFields(line);
    if (fields.empty() || columns.kinds.empty())
        return std::nullopt;
    RiderTableRow row;
    // Tab-separated fields (a PDF's columns) have no offsets to line up:
    // they fill the columns in order.
    const bool tabbed = line.find('\t') != std::string::npos;
    // With equal numbers the order alone decides, even where the offsets do not line up. A tabbed
    // row with fewer fields fills the columns from the left; one with more fields than columns is
    // placed by offset like plain text.
    if (fields.size() == columns.kinds.size() || (tabbed && fields.size() < columns.kinds.size())) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            Append(FieldOf(row, columns.kinds[i]), line.substr(fields[i].start, fields[i].end - fields[i].start));
    } else {
        // Text columns line up under their header words, give or take a
        // character.
        constexpr std::size_t kSlack = 2;
        // The last column that starts no more than kSlack bytes after the offset, or column 0 if
        // there is none. With starts 0, 5 and 20, offset 17 belongs to column 1 and offset 18 to
        // column 2.
        const auto columnAt = [&](std::size_t offset) {
            std::size_t column = 0;
            for (std::size_t j = 0; j < columns.starts.size(); ++j) {
                if (columns.starts[j] <= offset + kSlack)
                    column = j;
            }
            return column;
        };
        for (const Field& field : fields) {
            std::size_t start = field.start;
            std::size_t column = columnAt(start);
            // A field that runs on into the next column (one blank between
            // them) is cut at the last blank before that column's start.
            while (column + 1 < columns.starts.size() && columns.starts[column + 1] < field.end) {
                const std::size_t next = columns.starts[column + 1];
                std::size_t cut = std::string::npos;
                // Looks from right to left for a blank within kSlack of the next column's start.
                // For a start at 20 these are the offsets 18 to 21, as far as the field reaches.
                for (std::size_t k = std::min(next + kSlack, field.end); k > start; --k) {
                    if (line[k - 1] == ' ' && k - 1 + kSlack >= next) {
                        cut = k - 1;
                        break;
                    }
                }
                // No blank near the border: the text is one long entry, and all that is left of it
                // stays in the current column.
                if (cut == std::string::npos)
                    break;
                Append(FieldOf(row, columns.kinds[column]), line.substr(start, cut - start));
                // The new start is at least `next` - 1, so columnAt gives a later column than
                // before and the loop comes to an end.
                start = cut + 1;
                column = columnAt(start);
            }
            Append(FieldOf(row, columns.kinds[column]), line.substr(start, field.end - start));
        }
    }
    // Position and notes may be missing, but without a whole number and some equipment the line is
    // no row; the caller takes that as the end of the table.
    if (!ReadQuantity(row.quantity, row.count) || row.equipment.empty())
        return std::nullopt;
    return row;
}

std::vector<std::string> SplitRiderPositionCell(const std::string& cell) {
    std::vector<std::string> names;
    std::string current;
    const auto finish = [&] {
        std::string name = Trim(current);
        if (!name.empty())
            names.push_back(std::move(name));
        current.clear();
    };
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        // The separators are ASCII, and no byte of a longer UTF-8 character equals one of them, so
        // an accented name is never cut inside a letter.
        if (c == '/' || c == ',' || c == '&' || c == ';' || c == '+') {
            finish();
            continue;
        }
        current += c;
    }
    // The last name has no separator after it and is added here. A blank cell, or one of
    // separators only, gives an empty list.
    finish();
    return names;
}

std::vector<int> ShareRiderCount(int count, int parts) {
    std::vector<int> shares;
    // Guards the divisions below against zero parts.
    if (parts < 1)
        return shares;
    // For a count of zero or more the shares add up to the count again. With more parts than
    // pieces the last ones get 0: 2 over 3 is 1, 1, 0.
    for (int i = 0; i < parts; ++i)
        shares.push_back(count / parts + (i < count % parts ? 1 : 0));
    return shares;
}

}  // namespace rider
