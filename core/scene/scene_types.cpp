/*
 * Converts placements and option texts between their text forms and the scene's value types,
 * combines placements, and resets a scene. Both matrix writers produce the brace form that
 * ParseMatrixText reads, one with six significant digits and one without loss. The option
 * functions map loosely spelled text to fixed spellings, with a fallback where nothing matches.
 * The functions share no mutable state and work only on their arguments, apart from Clear, which
 * changes its own scene.
 */
#include "core/scene/scene_types.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <system_error>

#include "core/base/text_utils.h"

namespace {

// A number as a stream in the classic locale writes it (six significant
// digits, the shorter of fixed and exponent form).
void AppendNumber(std::string& out, float value) {
    char text[48];
    // Six significant digits with sign, point and exponent fit easily into 48 characters, so the
    // error code is not tested. For example, 1234567 is written as 1.23457e+06.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 6);
    out.append(text, written.ptr);
}

void AppendTriple(std::string& out, const std::array<float, 3>& t) {
    out += '{';
    AppendNumber(out, t[0]);
    out += ',';
    AppendNumber(out, t[1]);
    out += ',';
    AppendNumber(out, t[2]);
    out += '}';
}

}  // namespace

std::string MatrixToString(const Matrix& matrix) {
    std::string out;
    out.reserve(96);
    AppendTriple(out, matrix.u);
    AppendTriple(out, matrix.v);
    AppendTriple(out, matrix.w);
    AppendTriple(out, matrix.o);
    return out;
}

void AppendMatrixExactText(std::string& out, const Matrix& matrix) {
    // Fixed notation of a float needs at most 39 integer digits, a sign, a
    // point and 45 fraction digits.
    char buffer[96];
    for (const std::array<float, 3>* triple : {&matrix.u, &matrix.v, &matrix.w, &matrix.o}) {
        out += '{';
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                out += ',';
            }
            // Leaving out the precision is what asks for the shortest text that reads back
            // unchanged. The value must go in as a float: 0.1f gives 0.1, while the same value
            // widened to double would need many more digits.
            const auto result = std::to_chars(buffer, buffer + sizeof(buffer), (*triple)[i], std::chars_format::fixed);
            out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
        }
        out += '}';
    }
}

std::string MatrixToExactString(const Matrix& matrix) {
    std::string out;
    out.reserve(64);
    AppendMatrixExactText(out, matrix);
    return out;
}

bool ParseMatrixText(const std::string& text, Matrix& target) {
    std::string cleaned = text;
    // With the separators turned into spaces, both accepted forms are plain runs of numbers, and
    // their count alone selects the layout.
    for (char& c : cleaned) {
        if (c == ',' || c == '{' || c == '}') {
            c = ' ';
        }
    }
    std::vector<float> numbers;
    numbers.reserve(16);
    float value = 0.0f;
    const char* p = cleaned.data();
    const char* const end = p + cleaned.size();
    while (ReadClassicNumber(p, end, value)) {
        numbers.push_back(value);
    }

    // The numbers go into a local matrix first, so target is assigned only after the count has
    // been accepted.
    Matrix result;
    if (numbers.size() == 12) {
        for (int i = 0; i < 3; ++i) {
            result.u[i] = numbers[i];
            result.v[i] = numbers[3 + i];
            result.w[i] = numbers[6 + i];
            result.o[i] = numbers[9 + i];
        }
    } else if (numbers.size() == 16) {
        // Row order, axes in the first three columns, translation in the
        // fourth; the bottom row is ignored.
        for (int row = 0; row < 3; ++row) {
            // Each axis is spread over the rows here: u comes from numbers 0, 4 and 8, and o from
            // 3, 7 and 11.
            result.u[row] = numbers[row * 4 + 0];
            result.v[row] = numbers[row * 4 + 1];
            result.w[row] = numbers[row * 4 + 2];
            result.o[row] = numbers[row * 4 + 3];
        }
    } else {
        return false;
    }
    target = result;
    return true;
}

Matrix MultiplyMatrix(const Matrix& parent, const Matrix& child) {
    // Applies only the rotation and scale of the parent. Axes are directions and must not be
    // shifted, so the parent's offset is added to the origin alone, further down. With parent u =
    // (0, 1, 0) and o = (100, 0, 0), a child origin of (10, 0, 0) lands at (100, 10, 0).
    const auto apply = [&parent](const std::array<float, 3>& a) {
        std::array<float, 3> r{};
        for (int i = 0; i < 3; ++i) {
            r[i] = a[0] * parent.u[i] + a[1] * parent.v[i] + a[2] * parent.w[i];
        }
        return r;
    };
    Matrix result;
    result.u = apply(child.u);
    result.v = apply(child.v);
    result.w = apply(child.w);
    result.o = apply(child.o);
    for (int i = 0; i < 3; ++i) {
        result.o[i] += parent.o[i];
    }
    return result;
}

std::string TrussRepresentationToString(TrussRepresentation representation) {
    // There is no default branch, so compilers can warn about an enumerator that is not handled. A
    // value outside the enumerators ends at the final return.
    switch (representation) {
    case TrussRepresentation::SymbolSymdef:
        return "SymbolSymdef";
    case TrussRepresentation::Geometry3D:
        return "Geometry3D";
    case TrussRepresentation::PublicGdtf:
        return "PublicGdtf";
    case TrussRepresentation::NativeCorvalume:
        return "NativeCorvalume";
    case TrussRepresentation::Unknown:
        break;
    }
    return "Unknown";
}

TrussRepresentation TrussRepresentationFromString(std::string_view text) {
    // The literals below must be in lower case to match the lowered key. A new representation
    // needs a branch here as well as in TrussRepresentationToString, or its text reads back as
    // Unknown.
    const std::string key = ToLower(std::string(TrimAsciiWhitespace(text)));
    if (key == "symbolsymdef") {
        return TrussRepresentation::SymbolSymdef;
    }
    if (key == "geometry3d") {
        return TrussRepresentation::Geometry3D;
    }
    if (key == "publicgdtf") {
        return TrussRepresentation::PublicGdtf;
    }
    if (key == "nativecorvalume") {
        return TrussRepresentation::NativeCorvalume;
    }
    return TrussRepresentation::Unknown;
}

std::string NormalizeValueSource(std::string_view text) {
    // ASCII letters of "manual" in any case (no copy: tables normalise every
    // support on each reload).
    const std::string_view key = TrimAsciiWhitespace(text);
    constexpr std::string_view kManual = "manual";
    // Equal length is required first, which keeps the index into kManual in range and rejects
    // longer words such as "manually".
    bool manual = key.size() == kManual.size();
    for (size_t i = 0; manual && i < key.size(); ++i) {
        const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
        manual = c == kManual[i];
    }
    return manual ? "Manual" : "Inherited";
}

std::string NormalizeHoistFunction(std::string_view text) {
    const std::string_view trimmed = TrimAsciiWhitespace(text);
    if (trimmed.empty()) {
        return std::string(HoistFunctionNames[0]);
    }
    double number = 0.0;
    const char* end = trimmed.data() + trimmed.size();
    const auto parsed = std::from_chars(trimmed.data(), end, number, std::chars_format::general);
    // The number must fill the whole text: "0", "0.0" and "-0" count as zero, while "0 kg" does
    // not and is returned as it stands. A non-zero number is kept as text too.
    if (parsed.ec == std::errc() && parsed.ptr == end && number == 0.0) {
        return std::string(HoistFunctionNames[0]);
    }
    const std::string key = ToLower(std::string(trimmed));
    for (const std::string_view name : HoistFunctionNames) {
        if (ToLower(std::string(name)) == key) {
            return std::string(name);
        }
    }
    return std::string(trimmed);
}

// Members are reset one by one, so a member added to MvrScene needs a line here, or its old value
// carries over into the next scene.
void MvrScene::Clear() {
    basePath.clear();
    fixtures.clear();
    trusses.clear();
    supports.clear();
    sceneObjects.clear();
    groupObjects.clear();
    layers.clear();
    positions.clear();
    symdefFiles.clear();
    symdefTypes.clear();
    symdefMatrices.clear();
    symdefGeometries.clear();
    provider.clear();
    providerVersion.clear();
    auxTexts.clear();
    providerDataTexts.clear();
    packageFiles.clear();
    positionOrder.clear();
    symdefOrder.clear();
    versionMajor = 1;
    versionMinor = 6;
}
