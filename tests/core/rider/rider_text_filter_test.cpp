// The rider text filter: raw riders against their canonical text, byte for
// byte (no line feed at the end).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/logger.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_text_filter.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// One case of the filter, read by both table tests below. The strings are written with bare line
// feeds; the carriage return test derives its own variant from the same input, so an expected text
// must hold for both line endings.
struct FilterRow {
    // Printed when a comparison fails; nothing else tells the rows of the table apart.
    const char* name;
    std::string input;
    std::string expected;
};

// The Spanish rider of many sections that the other rows take apart.
const std::string kCompositeRider = "SONIDO\n"
                                    "4 Acme Speaker\n"
                                    "8 motores 1t para PA\n"
                                    "ILUMINACION\n"
                                    "LX1 (frontal):\n"
                                    "12 Acme Wash + 4 Spot 300\n"
                                    "LX2:\n"
                                    "6\n"
                                    "Acme Zoom\n"
                                    "RIGGING\n"
                                    "4 truss 40x40 3m para LX\n"
                                    "5 motores 500kg para LX";

// The speaker line falls under SONIDO and goes, while the motors of that section survive as 1t =
// 1000Kg. The lone 6 joins the name on the next line. Four trusses for a bare LX become one each
// at LX1 to LX4, and the five 500kg motors spread over those four positions as 2, 1, 1, 1, the
// spare one going to the first. Motors stand before trusses, though the rider names the 500kg ones
// last.
const std::string kCompositeCanonical = "LX1 (frontal)\n"
                                        "12 Acme Wash\n"
                                        "4 Spot 300\n"
                                        "\n"
                                        "LX2\n"
                                        "6 Acme Zoom\n"
                                        "\n"
                                        "RIGGING\n"
                                        "8 MOTOR 1000Kg PARA P.A.\n"
                                        "2 MOTOR 500Kg PARA LX1\n"
                                        "1 MOTOR 500Kg PARA LX2\n"
                                        "1 MOTOR 500Kg PARA LX3\n"
                                        "1 MOTOR 500Kg PARA LX4\n"
                                        "1 TRUSS 40x40 3m LX1\n"
                                        "1 TRUSS 40x40 3m LX2\n"
                                        "1 TRUSS 40x40 3m LX3\n"
                                        "1 TRUSS 40x40 3m LX4";

// Returns a fresh table on each call. Several rows only make sense as pairs: a count line followed
// at once by a name is joined to it, but an empty line between them loses both; five motors over
// two trusses give 3 and 2, yet a single motor over three trusses stays at LX1 alone. A pipe
// without a length is written with 14m, whereas a truss without one is dropped unless it hangs at
// the backdrop.
std::vector<FilterRow> FilterRows() {
    return {
        {"empty text", "", ""},
        {"empty lines only", "\n\n \n", ""},
        {"prose only", "Gracias por su colaboracion.\nEl equipo llega a las 9.", ""},
        {"fixture alone goes to the floor", "4 Acme Wash", "FLOOR\n4 Acme Wash"},
        {"header and plus items", "LX1 (upstage):\n12 Acme Wash + 4 Spot 300",
         "LX1 (upstage)\n12 Acme Wash\n4 Spot 300"},
        {"plus items share the count", "LX1:\n6 Acme Wash + Spot 300", "LX1\n6 Acme Wash\n6 Spot 300"},
        {"count on its own line", "ILUMINACION\n6\nAcme Zoom", "FLOOR\n6 Acme Zoom"},
        {"empty line cancels the count", "ILUMINACION\n6\n\nAcme Zoom", ""},
        {"sound drops items but keeps motors", "SONIDO\n4 Acme Speaker\n8 motores 1t para PA",
         "RIGGING\n8 MOTOR 1000Kg PARA P.A."},
        {"video header is a section line", "ILUMINACION\nPANTALLA VIDEO:\n4 Acme Wash", ""},
        {"control keeps lighting shut until a header",
         "CONTROL DE ILUMINACION\nILUMINACION\n2 Acme Desk\nLX2:\n4 Acme Wash", "LX2\n4 Acme Wash"},
        {"accented word opens no lighting", "SONIDO\nROB\xC3\x93TICA\n4 Acme Wash", ""},
        {"plain word opens lighting", "SONIDO\nROBOTICA\n4 Acme Wash", "FLOOR\n4 Acme Wash"},
        {"truss spread over LX", "4 truss 40x40 3m para LX",
         "RIGGING\n1 TRUSS 40x40 3m LX1\n1 TRUSS 40x40 3m LX2\n1 TRUSS 40x40 3m LX3\n1 TRUSS 40x40 3m LX4"},
        {"short truss is one piece", "2 truss 3m para LX1", "RIGGING\n1 TRUSS 3m LX1"},
        {"pipes without length", "2 varas para LX1", "RIGGING\n1 PIPE 14m LX1\n1 PIPE 14m LX1"},
        {"truss without length is dropped", "2 truss 40x40 para LX1", ""},
        {"truss without length at the backdrop", "1 truss 40x40 para backdrop", "RIGGING\n1 TRUSS 40x40 BACKDROP"},
        {"truss on the floor is dropped", "2 truss 40x40 2m para floor", ""},
        {"motors spread over the LX trusses",
         "1 truss 40x40 3m para LX1\n1 truss 40x40 3m para LX2\n5 motores 500kg para LX",
         "RIGGING\n3 MOTOR 500Kg PARA LX1\n2 MOTOR 500Kg PARA LX2\n1 TRUSS 40x40 3m LX1\n1 TRUSS 40x40 3m LX2"},
        {"one motor over three positions", "3 truss 40x40 3m para LX\n1 motor 500kg para LX",
         "RIGGING\n1 MOTOR 500Kg PARA LX1\n1 TRUSS 40x40 3m LX1\n1 TRUSS 40x40 3m LX2\n1 TRUSS 40x40 3m LX3"},
        {"motors without truss go to LX1", "2 motores 250kg", "RIGGING\n2 MOTOR 250Kg PARA LX1"},
        {"header without items writes nothing", "LX3 (contra):\nLX4:\n2 Acme Spot", "LX4\n2 Acme Spot"},
        {"notes of a header follow its later items", "LX1 (frontal) [6m]:\nSONIDO\n2 Acme Speaker\nLX1:\n1 Acme Wash",
         "LX1 (frontal) [6m]\n1 Acme Wash"},
        {"truss takes the notes of its position", "LX2 (negro):\n2 truss 40x40 3m\n1 Acme Wash",
         "LX2 (negro)\n1 Acme Wash\n\nRIGGING\n1 TRUSS 40x40 3m LX2 (negro)\n1 TRUSS 40x40 3m LX2 (negro)"},
        {"truss with a target word as description", "1 truss pantalla 2m", "RIGGING\n1 TRUSS 2m SCREEN"},
        {"truss with trailing position", "1 vara 40x40 negro LX2 (frontal)",
         "RIGGING\n1 PIPE 40x40 negro 14m LX2 (frontal)"},
        {"fixture names are cleaned", "LX1:\n2 Acme  -  Wash (LED)\t600", "LX1\n2 Acme-Wash 600"},
        {"starred notes go", "LX1:\n2 Acme Wash *(si hay)*", "LX1\n2 Acme Wash"},
        {"half kilograms round away from zero", "1 motor 250.5kg para LX2", "RIGGING\n1 MOTOR 251Kg PARA LX2"},
        {"floor header", "Calle a suelo:\n4 Acme Smoke", "FLOOR\n4 Acme Smoke"},
        {"bridge of the backdrop", "Puente de tel\xC3\xB3n:\n3 Acme Cyc", "DE TEL\xC3\xB3N\n3 Acme Cyc"},
        {"count beyond 32 bits is dropped", "LX1:\n99999999999 Acme Wash\n1 Acme Spot", "LX1\n1 Acme Spot"},
        {"count of zero is written", "LX1:\n0 Acme Wash", "LX1\n0 Acme Wash"},
        {"composite rider", kCompositeRider, kCompositeCanonical},
    };
}

TEST(RiderTextFilter, GoldenPairs) {
    for (const FilterRow& row : FilterRows()) {
        // An expectation that does not stop the loop, so one run reports each row that differs.
        EXPECT_EQ(RiderImporter::FilterText(row.input), row.expected) << row.name;
    }
}

// Turns each line feed of the input into a carriage return and line feed, then compares with the
// unchanged expected text.
TEST(RiderTextFilter, CarriageReturnsChangeNothing) {
    for (const FilterRow& row : FilterRows()) {
        std::string crlf;
        for (char c : row.input) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        // The added line end also shows that a final line break leaves no trace in the output: the
        // empty row becomes a lone "\r\n" and must still give an empty string.
        EXPECT_EQ(RiderImporter::FilterText(crlf + "\r\n"), row.expected) << row.name;
    }
}

TEST(RiderTextFilter, HelperForms) {
    // At most two decimals, with trailing zeros and a bare point removed, but the zero of a whole
    // 10 kept. 0.004 rounds down to "0". The float nearest to 12.345 lies slightly above it, which
    // is why "12.35" is expected.
    const std::vector<std::pair<float, std::string>> meters = {
        {3.0f, "3"}, {2.5f, "2.5"}, {1.25f, "1.25"}, {10.0f, "10"}, {0.0f, "0"}, {0.004f, "0"}, {12.345f, "12.35"},
    };
    for (const auto& [value, text] : meters)
        EXPECT_EQ(rider::FormatMeters(value), text) << value;
    EXPECT_EQ(rider::CleanFixtureName("Acme - Wash (LED)"), "Acme-Wash");
    // The closing mark before the first opening one is passed over, and the result keeps its
    // parentheses.
    EXPECT_EQ(rider::FirstParenthesizedText("a ) (b) (c)"), "(b)");
    // An opening bracket that is never closed counts as no note at all, not as a note running to
    // the end of the text.
    EXPECT_EQ(rider::FirstBracketedText("a [b"), std::nullopt);
}

TEST(RiderTextFilter, NumbersDoNotFollowTheProcessLocale) {
    testsupport::ScopedGlobalLocale german("de_DE.UTF-8");
    // Without the locale the check below would run under the usual one and prove nothing, hence a
    // skip and not a pass.
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(RiderImporter::FilterText("1 truss 40x40 2.5m para LX1\n1 motor 1,5t para LX1"),
              "RIGGING\n1 MOTOR 1500Kg PARA LX1\n1 TRUSS 40x40 2.5m LX1");
}

// Input no rider holds: nothing crashes, and bytes that are no ASCII letters
// come out as they went in.
TEST(RiderTextFilter, HostileInputs) {
    // Declared before the logger and so destroyed after it: the log file lies in this folder.
    testsupport::TempDir dir;
    std::FILE* errors = std::tmpfile();
    // Stops the test here, before the logger is handed a null stream.
    ASSERT_NE(errors, nullptr);
    Logger logger(dir.path(), errors);

    const std::string longLine = "LX1:\n2 " + std::string(1 << 20, 'x');
    // The limit covers the whole line, and "2 " takes two bytes of it. With 4096 bytes, 4094 of
    // the 1048576 letters remain.
    const std::string cutName = std::string(rider::kMaxRiderLineBytes - 2, 'x');
    EXPECT_EQ(RiderImporter::FilterText(longLine, logger), "LX1\n2 " + cutName);

    std::string binary;
    // 131 is odd, so each run of 256 steps yields every byte value once, zero and line feed
    // included. Line feeds thus come 256 bytes apart, which keeps these lines far below the length
    // limit and out of the count checked at the end. The result is ignored, since only getting
    // through matters.
    for (int i = 0; i < 256 * 64; ++i)
        binary += static_cast<char>((i * 131 + 7) % 256);
    (void)RiderImporter::FilterText(binary, logger);

    // The s suffix keeps the bytes after the embedded zero; a plain literal converted to a string
    // would end there, and the test would lose its point.
    EXPECT_EQ(RiderImporter::FilterText("LX1:\n2 Foco \xFF\xFE\0A\x80"s, logger), "LX1\n2 Foco \xFF\xFE\0A\x80"s);
    // The literal is split because the e of "ejo" is a hex digit and would otherwise be taken into
    // the \xB1 escape.
    EXPECT_EQ(RiderImporter::FilterText("LX1:\n3 Foco A\xC3\xB1"
                                        "ejo",
                                        logger),
              "LX1\n3 Foco A\xC3\xB1"
              "ejo");

    // Shut down before the log is read back, and before the error stream given to the logger is
    // closed.
    logger.Shutdown();
    const std::string log = testsupport::ReadFileBytes(dir.path() / "corvalume.log");
    // Four texts went through this logger, but only the first holds a line above the limit, so the
    // count must be 1.
    EXPECT_NE(log.find("[INFO] Rider import: 1 over-long lines were cut to 4096 bytes.\n"), std::string::npos) << log;
    std::fclose(errors);
}

// Two billion pieces would exhaust memory if each were written, so a line's pieces are capped.
TEST(RiderTextFilter, HugeCountsStayBounded) {
    const std::string out = RiderImporter::FilterText("2000000000 truss 40x40 3m para LX");
    // The RIGGING heading plus N piece lines, with no line feed after the last, hold exactly N
    // line feeds, so this count equals the number of pieces.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), rider::kMaxPiecesPerRiderLine);
    // A bare LX with this many trusses is not held to four positions; the numbering runs on to
    // LX1000.
    EXPECT_NE(out.find("1 TRUSS 40x40 3m LX1000"), std::string::npos);
}

}  // namespace
