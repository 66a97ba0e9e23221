/*
 * Checks the scene records and their text forms. Matrices are written in a six-digit form and in
 * an exact form, and ParseMatrixText reads both as well as two layouts of plain numbers; several
 * of these tests run under a comma-decimal locale, because the file text must not follow the
 * user's settings. Further tests cover matrix multiplication, the defaults and clearing of scene
 * records, and the functions that bring free text to a fixed spelling. Small builders and a shared
 * expectation keep the matrix cases short.
 */
#include <gtest/gtest.h>

#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/scene/fixture_type_name.h"
#include "core/scene/scene_types.h"
#include "test_support.h"

namespace {

Matrix MakeMatrix(std::array<float, 3> u, std::array<float, 3> v, std::array<float, 3> w, std::array<float, 3> o) {
    Matrix m;
    m.u = u;
    m.v = v;
    m.w = w;
    m.o = o;
    return m;
}

// The axes keep the defaults of Matrix, which are the identity, so this is a pure shift.
Matrix Offset(float x, float y, float z) {
    Matrix m;
    m.o = {x, y, z};
    return m;
}

// Two tests run the same table, one under the current locale and one under a comma-decimal locale,
// so both must produce identical text.
void ExpectMatrixTextForms() {
    struct Case {
        Matrix matrix;
        const char* text;
    };
    // Six significant digits are kept: 12345.678 becomes 12345.7 and 1234567 becomes 1.23457e+06.
    // Negative zero keeps its sign.
    const std::vector<Case> cases = {
        {Matrix{}, "{1,0,0}{0,1,0}{0,0,1}{0,0,0}"},
        {Offset(12345.678f, 1234567.0f, -0.0f), "{1,0,0}{0,1,0}{0,0,1}{12345.7,1.23457e+06,-0}"},
        {Offset(0.1f, 1500.5f, 1000000.0f), "{1,0,0}{0,1,0}{0,0,1}{0.1,1500.5,1e+06}"},
        {MakeMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {-2.5f, 0, 7}), "{0,1,0}{-1,0,0}{0,0,1}{-2.5,0,7}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatrixToString(c.matrix), c.text);
    }
}

// The type a fixture is listed under: its type name, else its GDTF file's
// name without the extension.
TEST(SceneRecords, FixtureShownTypeName) {
    struct Case {
        const char* typeName;
        const char* gdtfSpec;
        const char* shown;
    };
    // A folder is cut off at either kind of slash, and the extension is matched without regard to
    // case. Only the .gdtf ending is removed, so "v1.2" keeps its ".2", and a name that consists
    // of nothing but ".gdtf" is left whole rather than shown as empty.
    const Case cases[] = {
        {"Robin Spiider", "Robe Lighting@Robin Spiider.gdtf", "Robin Spiider"},
        {"", "Robe Lighting@Robin Spiider.gdtf", "Robe Lighting@Robin Spiider"},
        {"", "fixtures/Acme@Wash.GDTF", "Acme@Wash"},
        {"", "C:\\show\\Acme@Spot v1.2.gdtf", "Acme@Spot v1.2"},
        {"", "Acme@Spot v1.2", "Acme@Spot v1.2"},
        {"", ".gdtf", ".gdtf"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.typeName = c.typeName;
        fixture.gdtfSpec = c.gdtfSpec;
        EXPECT_EQ(FixtureShownTypeName(fixture), c.shown) << c.gdtfSpec;
    }
}

}  // namespace

TEST(MatrixText, WritesClassicDefaultNotation) { ExpectMatrixTextForms(); }

TEST(MatrixText, WritesPointsUnderCommaDecimalLocale) {
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // Without this check a machine that lacks the locale would pass the test without having tried
    // decimal commas.
    ASSERT_TRUE(locale.ok()) << "de_DE.UTF-8 locale not installed";
    ExpectMatrixTextForms();
}

TEST(MatrixText, ParsesTwelveAndSixteenNumberForms) {
    struct Case {
        const char* text;
        Matrix expected;
    };
    // Twelve numbers are the axes u, v, w and then the offset. Sixteen numbers are the rows of a
    // 4x4 matrix, where the offset is the fourth number of the first three rows: in "1 0 0 100 0 1
    // 0 200 ..." that gives 100, 200 and 300. Braces, commas, spaces and line breaks all separate
    // numbers.
    const std::vector<Case> cases = {
        {"{1,0,0}{0,1,0}{0,0,1}{0,0,0}", Matrix{}},
        {"1 0 0 0 1 0 0 0 1 10 20 30", Offset(10, 20, 30)},
        {"1 0 0 100 0 1 0 200 0 0 1 300 0 0 0 1", Offset(100, 200, 300)},
        // Row order: the columns of the upper 3x3 block are the axes.
        {"0 -1 0 5 1 0 0 6 0 0 1 7 0 0 0 1", MakeMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7})},
        {" {0.5,-1.25e2,3}\n{4,5,6}{7,8,9}{10,11,12} ",
         MakeMatrix({0.5f, -125, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12})},
    };
    for (const auto& c : cases) {
        // The target starts with an offset that no case expects, so a parse that reports success
        // without writing it would be caught.
        Matrix parsed = Offset(-1, -1, -1);
        ASSERT_TRUE(ParseMatrixText(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

TEST(MatrixText, RoundTripsThroughText) {
    // These values fit into six digits, so even the shorter text form brings them back unchanged.
    const Matrix m = MakeMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1500.5f, -20, 0.25f});
    Matrix back;
    ASSERT_TRUE(ParseMatrixText(MatrixToString(m), back));
    EXPECT_EQ(back, m);
}

TEST(MatrixText, RejectsOtherCountsAndKeepsTarget) {
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // The texts hold 0, 11, 13 or 17 numbers, a stray letter at either end, a number too large for
    // float, or semicolons as separators. The letter in front is followed by twelve good numbers,
    // so the reader may not simply skip what it can't read.
    const std::vector<std::string> bad = {
        "",
        "1 0 0 0 1 0 0 0 1 10 20",
        "1 0 0 0 1 0 0 0 1 10 20 30 40",
        "{1,0,0}{0,1,0}{0,0,1}{0,0,x}",
        "x 1 0 0 0 1 0 0 0 1 10 20 30",
        "1 0 0 0 1 0 0 0 1 10 20 1e99",
        "1 0 0 100 0 1 0 200 0 0 1 300 0 0 0 1 9",
        "{1;0;0}{0;1;0}{0;0;1}{0;0;0}",
    };
    const Matrix before = Offset(7, 8, 9);
    for (const auto& text : bad) {
        Matrix target = before;
        EXPECT_FALSE(ParseMatrixText(text, target)) << text;
        // A refused text must leave the target as it was, not partly overwritten, so callers can
        // keep their previous matrix.
        EXPECT_EQ(target, before) << text;
    }
}

TEST(MatrixText, ExactFormIsTheShortestPlainDecimal) {
    struct Case {
        Matrix matrix;
        const char* text;
    };
    // The exact form uses as few digits as still lead back to the same float, and no exponent.
    // Floats near 1234567.891 lie 0.125 apart, so 1234567.9 is enough to name the right one, and
    // 1e-7 is written out as 0.0000001.
    const std::vector<Case> cases = {
        {Matrix{}, "{1,0,0}{0,1,0}{0,0,1}{0,0,0}"},
        // Six digits would write 33000.2 and 1.23457e+06.
        {Offset(33000.25f, 1234567.891f, -0.0f), "{1,0,0}{0,1,0}{0,0,1}{33000.25,1234567.9,-0}"},
        {Offset(1000000.0f, 0.1f, 1e-7f), "{1,0,0}{0,1,0}{0,0,1}{1000000,0.1,0.0000001}"},
        {MakeMatrix({0.70710677f, 0.70710677f, 0}, {-0.70710677f, 0.70710677f, 0}, {0, 0, 1}, {-2.5f, 0, 7}),
         "{0.70710677,0.70710677,0}{-0.70710677,0.70710677,0}{0,0,1}{-2.5,0,7}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatrixToExactString(c.matrix), c.text);
        // The appending form must add to the text already there and not replace it.
        std::string appended = "x";
        AppendMatrixExactText(appended, c.matrix);
        EXPECT_EQ(appended, std::string("x") + c.text);
    }
}

TEST(MatrixText, ExactFormReadsBackToTheSameFloatsAndMatchesTheMvrPattern) {
    testsupport::ScopedGlobalLocale locale("de_DE.UTF-8");
    // The matrix pattern of the MVR 1.6 schema.
    const std::regex pattern(R"((\{-?[0-9]+\.?[0-9]*(e-?[0-9]*)?(,-?[0-9]+\.?[0-9]*(e-?[0-9]*)?){2}\}){4})");
    // Offsets across a large rig and beyond a kilometre, odd fractions,
    // tiny and huge values.
    const std::vector<float> values = {0.01f,      0.3f,       1.0f / 3.0f, 123.456f,     33000.25f,
                                       99999.99f,  100000.01f, 250000.37f,  1234567.891f, 16777217.0f,
                                       -0.000123f, 1e-20f,     1e38f,       -987654.3f,   5e-5f};
    for (const float value : values) {
        // The list is spread over axes and offset with both signs, and value / 7 and value * 3 add
        // fractions that no one typed in. The largest entry still fits: 3 times 1e38 is below the
        // float limit of about 3.4e38, so no infinity reaches the writer.
        const Matrix m = MakeMatrix({value, -value, 0.5f}, {1, value / 7, 0}, {0, 0, 1}, {value, value * 3, -value});
        const std::string text = MatrixToExactString(m);
        EXPECT_TRUE(std::regex_match(text, pattern)) << text;
        Matrix back;
        ASSERT_TRUE(ParseMatrixText(text, back)) << text;
        EXPECT_EQ(back, m) << text;
        // Writing the matrix that was read back must give the same text, so saving a scene
        // repeatedly doesn't make its numbers drift.
        EXPECT_EQ(MatrixToExactString(back), text);
    }
}

TEST(MatrixMultiply, IdentityOnEitherSideAndParentAfterChild) {
    const Matrix a = MakeMatrix({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3});
    EXPECT_EQ(MultiplyMatrix(Matrix{}, a), a);
    EXPECT_EQ(MultiplyMatrix(a, Matrix{}), a);

    // The parent turns x towards y and shifts by 1000. The child's offset of 100 along x therefore
    // becomes 100 along y, and the parent's shift is added: (1000, 100, 0). The order of the
    // arguments matters, with the parent first.
    const Matrix parent = MakeMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1000, 0, 0});
    const Matrix result = MultiplyMatrix(parent, Offset(100, 0, 0));
    EXPECT_EQ(result.o, (std::array<float, 3>{1000, 100, 0}));
    EXPECT_EQ(result.u, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(result.v, (std::array<float, 3>{-1, 0, 0}));

    // Rotations compose: a child turned 90 degrees inside the parent turned
    // 90 degrees ends up turned 180 degrees.
    const Matrix turned = MakeMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0});
    const Matrix twice = MultiplyMatrix(turned, turned);
    EXPECT_EQ(twice.u, (std::array<float, 3>{-1, 0, 0}));
    EXPECT_EQ(twice.v, (std::array<float, 3>{0, -1, 0}));
}

TEST(SceneRecords, DefaultsAreThoseOfAFreshRecord) {
    // All the source fields must start as "Inherited", the same word NormalizeValueSource falls
    // back to.
    const Support s;
    for (const std::string* src : {&s.valueSource, &s.motorNameSource, &s.motorManufacturerSource, &s.motorModelSource,
                                   &s.capacitySource, &s.weightSource, &s.functionSource}) {
        EXPECT_EQ(*src, "Inherited");
    }
    EXPECT_EQ(s.hoistFunction, "Lighting");
    EXPECT_TRUE(s.useMotorDefaults);
    EXPECT_EQ(s.transform, Matrix{});

    const Fixture f;
    EXPECT_EQ(f.fixtureId, 0);
    EXPECT_TRUE(f.address.empty());
    EXPECT_FALSE(f.dmxInvertPan);

    const Truss t;
    EXPECT_EQ(t.representation, TrussRepresentation::Unknown);
    EXPECT_FALSE(t.exportLocalTransform);

    const MvrScene scene;
    // A new scene counts as MVR 1.6 until something else is set.
    EXPECT_EQ(scene.versionMajor, 1);
    EXPECT_EQ(scene.versionMinor, 6);
}

TEST(SceneRecords, ClearEmptiesAFilledScene) {
    // Each member is given some content, so a member that Clear forgets shows up as a difference
    // from a fresh scene. The minor version is set to 4 because the default of 6 would prove
    // nothing.
    MvrScene scene;
    scene.basePath = "/tmp/x";
    scene.provider = "p";
    scene.providerVersion = "2";
    scene.versionMajor = 1;
    scene.versionMinor = 4;
    scene.fixtures["a"].uuid = "a";
    scene.trusses["b"].uuid = "b";
    scene.supports["c"].uuid = "c";
    scene.sceneObjects["d"].geometries.push_back({});
    scene.groupObjects["e"].children.push_back({1, "b"});
    scene.layers["f"].name = "Layer";
    scene.positions["g"] = "LX1";
    scene.symdefFiles["h"] = "a.glb";
    scene.symdefTypes["h"] = "Model";
    scene.symdefMatrices["h"] = Offset(1, 2, 3);
    scene.symdefGeometries["h"].push_back({});
    scene.auxTexts.push_back("<Class uuid=\"c\"/>");
    scene.providerDataTexts.push_back("<Data provider=\"x\"/>");
    scene.packageFiles.push_back("a.glb");
    // This confirms that the filled scene differs from an empty one; otherwise the comparison
    // after Clear would say nothing.
    ASSERT_FALSE(scene == MvrScene{});

    scene.Clear();
    EXPECT_TRUE(scene == MvrScene{});
}

TEST(SceneNormalisers, ValueSource) {
    // Surrounding white space and case are ignored, but the whole word must match: "manually" is
    // not "Manual" and falls back to "Inherited", as an empty text does.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" MANUAL ", "Manual"},     {"manual", "Manual"}, {"\tManual\r\n", "Manual"},
        {"inherited", "Inherited"}, {"", "Inherited"},    {"manually", "Inherited"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeValueSource(in), out) << "'" << in << "'";
    }
}

TEST(SceneNormalisers, HoistFunction) {
    // Known names get their fixed spelling and an empty text becomes "Lighting". So does a text
    // that reads as the number zero, such as "0.0" or "-0e5", while "1", "+0" and "0x" don't count
    // as zero and stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" audio ", "Audio"},   {"SCENIC", "Scenic"}, {"", "Lighting"}, {"0", "Lighting"},
        {"0.0", "Lighting"},    {"-0e5", "Lighting"}, {"1", "1"},       {" Rigging ", "Rigging"},
        {"\vvideo\f", "Video"}, {"extra", "Extra"},   {"0x", "0x"},     {"+0", "+0"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeHoistFunction(in), out) << "'" << in << "'";
    }
}

TEST(SceneNormalisers, TrussRepresentationTexts) {
    EXPECT_EQ(TrussRepresentationFromString(" Geometry3D "), TrussRepresentation::Geometry3D);
    // Part of a name is not enough; a text that matches no name in full gives Unknown.
    EXPECT_EQ(TrussRepresentationFromString("native"), TrussRepresentation::Unknown);
    // The loop casts the numbers 0 to 4 to the enum, so a value added beyond 4 is checked only
    // once this limit is raised.
    for (int i = 0; i <= 4; ++i) {
        const auto r = static_cast<TrussRepresentation>(i);
        EXPECT_EQ(TrussRepresentationFromString(TrussRepresentationToString(r)), r);
    }
    EXPECT_EQ(TrussRepresentationToString(TrussRepresentation::NativeCorvalume), "NativeCorvalume");
}

// Matrix texts are written as a classic-locale stream writes the numbers
// (six significant digits, exponent form where shorter) and read back in
// both layouts the reader accepts.
TEST(SceneTypes, MatrixTextWritesAsTheStreamAndReadsBothLayouts) {
    // The values fill the matrix three at a time in the order u, v, w, o, so values[4] ends up in
    // v[1] and values[10] in o[1].
    const float values[] = {1.0f, 0.0f, -0.0f, 0.5f, 1234567.0f, 1e-7f, -2.25f, 3.0e20f, 0.1f, 100.0f, -6000.5f, 7.0f};
    Matrix m;
    for (int i = 0; i < 3; ++i) {
        m.u[i] = values[i];
        m.v[i] = values[3 + i];
        m.w[i] = values[6 + i];
        m.o[i] = values[9 + i];
    }
    std::ostringstream expected;
    // The stream is fixed to the classic locale, so the expected text doesn't change with the
    // global one.
    expected.imbue(std::locale::classic());
    for (int t = 0; t < 4; ++t)
        expected << '{' << values[t * 3] << ',' << values[t * 3 + 1] << ',' << values[t * 3 + 2] << '}';
    EXPECT_EQ(MatrixToString(m), expected.str());

    Matrix back;
    ASSERT_TRUE(ParseMatrixText(MatrixToString(m), back));
    // Six digits lose the end of 1234567: it is written as 1.23457e+06 and read back as 1234570.
    // The value -6000.5 needs only five digits and survives.
    EXPECT_FLOAT_EQ(back.v[1], 1234570.0f);
    EXPECT_FLOAT_EQ(back.o[1], -6000.5f);
    Matrix rows;
    ASSERT_TRUE(ParseMatrixText("1 0 0 10  0 1 0 20  0 0 1 30  0 0 0 1", rows));
    EXPECT_EQ(rows.o, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    EXPECT_FALSE(ParseMatrixText("{1,0,0}{0,1,0}{0,0,1}{0,0,x}", rows));
}
