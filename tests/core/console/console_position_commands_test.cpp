/*
 * Runs the console's position and rotation commands on a small test scene and checks the matrices,
 * replies, undo steps and view notices that result. A line goes through ConsoleScene::Run, which
 * executes it against the scene in its ConfigManager and returns the replies; the tests then read
 * the matrices straight from that scene. Typed lengths are metres, stored offsets millimetres.
 * Other tests call the value list, pivot, selection centre and Euler angle functions directly, so
 * a wrong command can be told from a wrong helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console_test_scene.h"
#include "core/console/console_position_commands.h"
#include "core/scene/euler_angles.h"

using consoletest::ConsoleScene;
using Lines = std::vector<std::string>;

namespace {

float AxisLength(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Compares axes and offset component by component, so a failure names the exact one, such as v2.
// EXPECT instead of ASSERT lets the remaining components report too.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tolerance, const std::string& what) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.u[i], b.u[i], tolerance) << what << " u" << i;
        EXPECT_NEAR(a.v[i], b.v[i], tolerance) << what << " v" << i;
        EXPECT_NEAR(a.w[i], b.w[i], tolerance) << what << " w" << i;
        EXPECT_NEAR(a.o[i], b.o[i], tolerance) << what << " o" << i;
    }
}

// Three selected fixtures (ids 1, 2, 3) placed at x 1, 2, 3 m, y 7 m, z 9 m.
class ThreeFixtures : public ::testing::Test {
protected:
    // Tests that loop over cases call this again before each case. It restores the selection and
    // the offsets but not the axes, so a case that rotates would leak into the next one.
    void SetUp() override {
        s.config->SetSelectedFixtures(uuids);
        for (std::size_t k = 0; k < uuids.size(); ++k) {
            s.FixtureMatrix(uuids[k]).o = {1000.0f * static_cast<float>(k + 1), 7000.0f, 9000.0f};
        }
    }
    std::vector<std::array<float, 3>> Offsets() {
        std::vector<std::array<float, 3>> out;
        for (const auto& uuid : uuids) {
            out.push_back(s.FixtureMatrix(uuid).o);
        }
        return out;
    }
    EulerDegrees Angles(const std::string& uuid) { return MatrixToEulerDegrees(s.FixtureMatrix(uuid)); }

    ConsoleScene s;
    Lines uuids = {"fix1", "fix2", "fix3"};
};

struct MoveCase {
    const char* line;
    std::vector<std::array<float, 3>> offsets;
};

// Plain values are absolute and spread evenly over the selection: "x 0 10" gives 0, 5 and 10 m. A
// leading ++ or -- makes the list relative: "x --1 2" spreads to -1, -1.5 and -2 m, which turns 1,
// 2 and 3 m into 0, 0.5 and 1 m. A single + or - is just the sign of an absolute number. In the
// comma form each part has its own ++ or --, an empty part leaves its axis alone and a fourth part
// has no effect.
TEST_F(ThreeFixtures, MovesByTheValueRules) {
    const MoveCase cases[] = {
        {"x 1", {{1000, 7000, 9000}, {1000, 7000, 9000}, {1000, 7000, 9000}}},
        {"x 0 10", {{0, 7000, 9000}, {5000, 7000, 9000}, {10000, 7000, 9000}}},
        {"x 0 10 20", {{0, 7000, 9000}, {5000, 7000, 9000}, {10000, 7000, 9000}}},
        {"x ++1", {{2000, 7000, 9000}, {3000, 7000, 9000}, {4000, 7000, 9000}}},
        {"x --1 2", {{0, 7000, 9000}, {500, 7000, 9000}, {1000, 7000, 9000}}},
        {"x -1", {{-1000, 7000, 9000}, {-1000, 7000, 9000}, {-1000, 7000, 9000}}},
        {"pos 1,2,3", {{1000, 2000, 3000}, {1000, 2000, 3000}, {1000, 2000, 3000}}},
        {"1,2,3", {{1000, 2000, 3000}, {1000, 2000, 3000}, {1000, 2000, 3000}}},
        {"pos 1,,3", {{1000, 7000, 3000}, {1000, 7000, 3000}, {1000, 7000, 3000}}},
        {"pos ++1,0,0", {{2000, 0, 0}, {3000, 0, 0}, {4000, 0, 0}}},
        {"++1,--1,,5", {{2000, 6000, 9000}, {3000, 6000, 9000}, {4000, 6000, 9000}}},
        {"pos y 0.5e1", {{1000, 5000, 9000}, {2000, 5000, 9000}, {3000, 5000, 9000}}},
        {"x +1", {{1000, 7000, 9000}, {1000, 7000, 9000}, {1000, 7000, 9000}}},
        {"pos z ++ -1", {{1000, 7000, 8000}, {2000, 7000, 8000}, {3000, 7000, 8000}}},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::size_t stepsBefore = s.config->GetHistory().UndoCount();
        EXPECT_EQ(s.Run(c.line).back(), "[INFO] OK") << c.line;
        EXPECT_EQ(s.config->GetHistory().UndoCount(), stepsBefore + 1) << c.line;
        const auto offsets = Offsets();
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(offsets[k][i], c.offsets[k][i], 0.01f) << c.line << " item " << k << " axis " << i;
            }
        }
    }
}

TEST_F(ThreeFixtures, EmptyValueListStillRefreshes) {
    // A move by nothing changes nothing but refreshes all the same.
    s.views.notices.clear();
    s.Run("pos x ++0");
    // Only the fixtures moved: the fixture views alone take the step in.
    EXPECT_EQ(s.views.notices, std::vector<scene_views::SceneChanges>{scene_views::kFixturesChanged});
}

struct RefusedCase {
    const char* line;
    Lines replies;  // after the echo
};

// A value that does not read, or none at all, is replied and the command
// has no effect: nothing moves and no undo step is pushed.
TEST_F(ThreeFixtures, RefusedValuesChangeNothing) {
    const std::string invalid = "[ERROR] Invalid value: ";
    const std::string missing = "[ERROR] Missing value";
    const RefusedCase cases[] = {
        {"x abc", {invalid + "abc"}},
        {"x nan", {invalid + "nan"}},
        {"y inf", {invalid + "inf"}},
        {"f 1 x 1e400", {invalid + "1e400"}},
        {"y 2 abc 5", {invalid + "abc"}},
        {"x", {missing}},
        {"x ++", {missing}},
        {"pos", {missing}},
        {"rot", {missing}},
        {"rot --group", {missing}},
        {"pos x", {missing}},
        {"pos 5", {invalid + "5"}},
        {"pos q 5", {invalid + "q"}},
        {"pos 1,abc,3", {invalid + "abc"}},
        {"pos ,,", {missing}},
        {"1,2,zz", {invalid + "zz"}},
        // A triple later in a line is a value of the command before it.
        {"y 2 1,2,3", {invalid + "1,2,3"}},
        // The line goes on after a refused command.
        {"x abc f 4", {invalid + "abc"}},
    };
    // Taken once: SetUp puts the same offsets back for each case, so exact equality can be asked
    // for.
    const auto before = Offsets();
    for (const auto& c : cases) {
        SetUp();
        const std::size_t stepsBefore = s.config->GetHistory().UndoCount();
        Lines expected = {std::string("[CMD] ") + c.line};
        expected.insert(expected.end(), c.replies.begin(), c.replies.end());
        // Comparing the whole list also shows that no "[INFO] OK" follows an error, not even in "x
        // abc f 4", where the second command takes effect.
        EXPECT_EQ(s.Run(c.line), expected) << c.line;
        EXPECT_EQ(s.config->GetHistory().UndoCount(), stepsBefore) << c.line;
        const auto offsets = Offsets();
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(offsets[k][i], before[k][i]) << c.line << " item " << k << " axis " << i;
            }
        }
    }
    // Depends on "x abc f 4" being the last case: SetUp resets the selection each time, and f 4
    // then adds fix4 to the three.
    EXPECT_EQ(s.config->GetSelectedFixtures(), (Lines{"fix1", "fix2", "fix3", "fix4"}));
}

// Each step builds on the one before. Only fix1 starts turned, by a yaw of 10, so ++90 gives it
// 100 but fix2 90; the absolute 90 removes that difference and -- 10 leads to 80.
TEST_F(ThreeFixtures, RotatesEulerAngles) {
    s.FixtureMatrix("fix1") = MatrixFromEulerDegrees(10.0f, 0.0f, 0.0f);
    s.Run("rot z ++90");
    EXPECT_NEAR(Angles("fix1").yaw, 100.0f, 1e-3f);
    EXPECT_NEAR(Angles("fix2").yaw, 90.0f, 1e-3f);
    s.Run("rot z 90");
    EXPECT_NEAR(Angles("fix1").yaw, 90.0f, 1e-3f);
    s.Run("rot z -- 10");
    EXPECT_NEAR(Angles("fix3").yaw, 80.0f, 1e-3f);
    // The comma form maps x, y, z to roll, pitch and yaw. Here --group moves nothing: fix3 lies 1
    // m from the centre of the three, so a group turn would have shifted it.
    s.Run("rot 10,20,30 --group");
    for (const auto& uuid : uuids) {
        EXPECT_NEAR(Angles(uuid).roll, 10.0f, 1e-3f);
        EXPECT_NEAR(Angles(uuid).pitch, 20.0f, 1e-3f);
        EXPECT_NEAR(Angles(uuid).yaw, 30.0f, 1e-3f);
    }
    // Offsets stay where they were.
    EXPECT_NEAR(s.FixtureMatrix("fix3").o[0], 3000.0f, 1e-3f);
    s.Run("rot x 0 90");
    EXPECT_NEAR(Angles("fix1").roll, 0.0f, 1e-3f);
    EXPECT_NEAR(Angles("fix2").roll, 45.0f, 1e-3f);
    EXPECT_NEAR(Angles("fix3").roll, 90.0f, 1e-3f);
}

TEST_F(ThreeFixtures, CommaFormWithUnreadPivotSetsPitchOnly) {
    // A pivot that does not read keeps its word, which makes the comma form
    // of "y ++45 1" and "2": its first part is no value list, so the command
    // is refused instead of setting the pitch to 2 behind the user's back.
    EXPECT_EQ(s.Run("rot y ++45 --g 1,2"), (Lines{"[CMD] rot y ++45 --g 1,2", "[ERROR] Invalid value: y"}));
    for (const auto& uuid : uuids) {
        EXPECT_NEAR(Angles(uuid).pitch, 0.0f, 1e-3f);
        EXPECT_NEAR(Angles(uuid).yaw, 0.0f, 1e-3f);
    }
    EXPECT_NEAR(s.FixtureMatrix("fix2").o[0], 2000.0f, 1e-3f);
}

TEST(ConsoleGroupRotation, TurnsAboutTheSelectionCentre) {
    ConsoleScene s;
    s.config->SetSelectedFixtures({"fix1", "fix2"});
    s.FixtureMatrix("fix2").o = {2000.0f, 0.0f, 0.0f};
    // The centre of (0, 0, 0) and (2000, 0, 0) is (1000, 0, 0). A yaw of +90 carries +x to -y, so
    // fix2 ends at (1000, -1000) and fix1 at (1000, 1000). The option is read without regard to
    // case.
    s.Run("rot z 90 --GROUP");
    EXPECT_NEAR(s.FixtureMatrix("fix1").o[0], 1000.0f, 0.5f);
    EXPECT_NEAR(s.FixtureMatrix("fix1").o[1], 1000.0f, 0.5f);
    EXPECT_NEAR(s.FixtureMatrix("fix2").o[0], 1000.0f, 0.5f);
    EXPECT_NEAR(s.FixtureMatrix("fix2").o[1], -1000.0f, 0.5f);
    EXPECT_NEAR(s.FixtureMatrix("fix2").o[2], 0.0f, 0.5f);
    for (const char* uuid : {"fix1", "fix2"}) {
        EXPECT_NEAR(MatrixToEulerDegrees(s.FixtureMatrix(uuid)).yaw, 90.0f, 1e-3f);
    }
}

TEST(ConsoleGroupRotation, UsesTheGivenPivotAndAllKinds) {
    ConsoleScene s;
    s.config->SetSelectedFixtures({"fix1"});
    s.config->SetSelectedTrusses({"truss1"});
    s.config->SetSelectedSupports({"sup1"});
    s.config->SetSelectedSceneObjects({"obj1", "missing"});
    s.Run("rot y ++45 --g -2.5,0,0");
    // Each item at the origin turns about (-2500, 0, 0): d = (2500, 0, 0).
    const float expectedX = -2500.0f + 2500.0f * std::cos(45.0f * 0.017453292f);
    // Sine and cosine of 45 degrees both give about 1767.8 here, so x ends near -732.2. The check
    // on z takes its size only, not its direction.
    const float expectedZ = 2500.0f * std::sin(45.0f * 0.017453292f);
    const MvrScene& scene = s.config->GetScene();
    for (const Matrix* m : {&scene.fixtures.at("fix1").transform, &scene.trusses.at("truss1").transform,
                            &scene.supports.at("sup1").transform, &scene.sceneObjects.at("obj1").transform}) {
        EXPECT_NEAR(m->o[0], expectedX, 0.5f);
        EXPECT_NEAR(std::fabs(m->o[2]), expectedZ, 0.5f);
        EXPECT_NEAR(MatrixToEulerDegrees(*m).pitch, 45.0f, 1e-3f);
    }
    EXPECT_NEAR(scene.fixtures.at("fix2").transform.o[0], 0.0f, 1e-6f);
}

// Each kind spreads the values over its own list, so fixtures and trusses both run from 2 to 5 m.
// One ramp across both lists would leave fix2 short of 5 and start truss1 above 2.
TEST(ConsolePositionRamp, EachKindHasItsOwnRamp) {
    ConsoleScene s;
    s.config->SetSelectedFixtures({"fix1", "fix2"});
    s.config->SetSelectedTrusses({"truss1", "missing", "truss2"});
    s.Run("pos y 2 5");
    const MvrScene& scene = s.config->GetScene();
    EXPECT_FLOAT_EQ(scene.fixtures.at("fix1").transform.o[1], 2000.0f);
    EXPECT_FLOAT_EQ(scene.fixtures.at("fix2").transform.o[1], 5000.0f);
    // A missing item still counts in the ramp.
    EXPECT_FLOAT_EQ(scene.trusses.at("truss1").transform.o[1], 2000.0f);
    EXPECT_FLOAT_EQ(scene.trusses.at("truss2").transform.o[1], 5000.0f);

    // A single item leaves nothing to spread over, and it takes the first value.
    s.config->SetSelectedFixtures({"fix3"});
    s.config->SetSelectedTrusses({});
    s.Run("x 0 10");
    EXPECT_FLOAT_EQ(scene.fixtures.at("fix3").transform.o[0], 0.0f);
}

// The list ends at the first text that is no number and keeps what came before: "1 x 2" gives 1. A
// leading -- negates each value, so "--1 2" gives -1 and -2, while ++ keeps the value's own sign,
// as in "++-1". The relative flag is set even when no value follows.
TEST(ConsoleValueList, ParsesSignsAndStops) {
    struct Case {
        const char* text;
        std::vector<float> values;
        bool relative;
    };
    const Case cases[] = {
        {"  1 2 3 ", {1, 2, 3}, false},
        {"--1 2", {-1, -2}, true},
        {"-- 10", {-10}, true},
        {"++ 5", {5}, true},
        {"-1", {-1}, false},
        {"+", {}, false},
        {"--", {}, true},
        {"1 x 2", {1}, false},
        {"", {}, false},
        {"1e3 2.5", {1000, 2.5f}, false},
        {"++-1", {-1}, true},
        {"1,5", {1}, false},
    };
    for (const auto& c : cases) {
        const ConsoleValueList list = ParseValueList(c.text);
        EXPECT_EQ(list.values, c.values) << c.text;
        EXPECT_EQ(list.relative, c.relative) << c.text;
    }
}

TEST(ConsolePivot, NeedsThreeWholeNumbers) {
    // Parts are metres and the result is millimetres: -2.5 becomes -2500. Blanks around a part are
    // allowed, but not between two numbers, as in "1 2,3,4" below.
    EXPECT_EQ(ParsePivot("-2.5,0,0"), (std::array<float, 3>{-2500.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ParsePivot(" 1 , 2 ,3"), (std::array<float, 3>{1000.0f, 2000.0f, 3000.0f}));
    for (const char* bad : {"1,2", "1,2,3,4", "1,,3", "1,2,3x", "a,b,c", "", "1 2,3,4"}) {
        EXPECT_FALSE(ParsePivot(bad).has_value()) << bad;
    }
    // A trailing comma gives no empty last part.
    EXPECT_TRUE(ParsePivot("1,2,3,").has_value());
}

// The centre lies halfway between the two found items on each axis: x (-1000 + 3000) / 2 = 1000, y
// 4000 / 2 = 2000, z 600 / 2 = 300. With nothing selected, or only ids the scene does not hold,
// there is no value rather than a zero one.
TEST(ConsoleSelectionCentre, SpansAllKindsOfFoundItems) {
    ConsoleScene s;
    EXPECT_FALSE(ComputeSelectionCentre(*s.config).has_value());
    s.config->SetSelectedFixtures({"missing"});
    EXPECT_FALSE(ComputeSelectionCentre(*s.config).has_value());
    s.FixtureMatrix("fix1").o = {-1000.0f, 4000.0f, 0.0f};
    s.config->GetScene().sceneObjects.at("obj1").transform.o = {3000.0f, 0.0f, 600.0f};
    s.config->SetSelectedFixtures({"fix1"});
    s.config->SetSelectedSceneObjects({"obj1"});
    EXPECT_EQ(ComputeSelectionCentre(*s.config), (std::array<float, 3>{1000.0f, 2000.0f, 300.0f}));
}

// Compares the rebuilt matrices, not the angles, because several sets of angles can describe one
// rotation, above all at a pitch of 90 or -90.
TEST(EulerAngles, RoundTripRebuildsTheMatrix) {
    const float yaws[] = {-170.0f, -90.0f, -30.0f, 0.0f, 45.0f, 120.0f, 180.0f};
    const float pitches[] = {-90.0f, -89.0f, -45.0f, 0.0f, 30.0f, 89.0f, 90.0f};
    const float rolls[] = {-120.0f, 0.0f, 30.0f, 90.0f, 179.0f};
    for (float yaw : yaws) {
        for (float pitch : pitches) {
            for (float roll : rolls) {
                const Matrix m = MatrixFromEulerDegrees(yaw, pitch, roll);
                const EulerDegrees e = MatrixToEulerDegrees(m);
                ExpectMatrixNear(MatrixFromEulerDegrees(e.yaw, e.pitch, e.roll), m, 1e-4f,
                                 std::to_string(yaw) + "/" + std::to_string(pitch) + "/" + std::to_string(roll));
            }
        }
    }
}

// At a pitch of 90 or -90 yaw and roll turn about the same line, so a matrix cannot tell them
// apart. The conversion settles this by reading yaw as 0 and giving the whole turn to roll.
TEST(EulerAngles, GimbalReadsYawZeroAndKeepsRollSign) {
    for (float pitch : {90.0f, -90.0f}) {
        const EulerDegrees e = MatrixToEulerDegrees(MatrixFromEulerDegrees(0.0f, pitch, 30.0f));
        EXPECT_FLOAT_EQ(e.yaw, 0.0f) << pitch;
        EXPECT_NEAR(e.pitch, pitch, 1e-3f);
        EXPECT_NEAR(e.roll, 30.0f, 1e-3f) << pitch;
    }
    const EulerDegrees plain = MatrixToEulerDegrees(MatrixFromEulerDegrees(20.0f, -30.0f, 40.0f));
    EXPECT_NEAR(plain.yaw, 20.0f, 1e-3f);
    EXPECT_NEAR(plain.pitch, -30.0f, 1e-3f);
    EXPECT_NEAR(plain.roll, 40.0f, 1e-3f);
    const Matrix yaw90 = MatrixFromEulerDegrees(90.0f, 0.0f, 0.0f);
    EXPECT_NEAR(yaw90.u[1], -1.0f, 1e-6f);
    EXPECT_EQ(yaw90.o, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST(EulerAngles, RotatingKeepsTheScaleOfEachAxis) {
    ConsoleScene s;
    Matrix& m = s.FixtureMatrix("fix1");
    const Matrix turned = MatrixFromEulerDegrees(30.0f, 10.0f, -20.0f);
    // Gives the axes the lengths 2, 1 and 0.5. A rotation that rebuilt the matrix from angles
    // alone would set all three back to 1.
    for (std::size_t i = 0; i < 3; ++i) {
        m.u[i] = turned.u[i] * 2.0f;
        m.v[i] = turned.v[i] * 1.0f;
        m.w[i] = turned.w[i] * 0.5f;
    }
    m.o = {1.0f, 2.0f, 3.0f};
    s.config->SetSelectedFixtures({"fix1"});
    s.Run("rot z ++15");
    EXPECT_NEAR(AxisLength(m.u), 2.0f, 1e-5f);
    EXPECT_NEAR(AxisLength(m.v), 1.0f, 1e-5f);
    EXPECT_NEAR(AxisLength(m.w), 0.5f, 1e-5f);
    const EulerDegrees e = PlacementEulerDegrees(m);
    EXPECT_NEAR(e.yaw, 45.0f, 1e-3f);
    EXPECT_NEAR(e.pitch, 10.0f, 1e-3f);
    EXPECT_NEAR(e.roll, -20.0f, 1e-3f);
    EXPECT_EQ(m.o, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
}

// Asks for equality, not nearness: keeping the axis lengths must add no rounding error to a plain
// rotation.
TEST(EulerAngles, PureRotationStaysExact) {
    Matrix m;
    SetPlacementRotation(m, {25.0f, 0.0f, 0.0f});
    EXPECT_EQ(m, MatrixFromEulerDegrees(25.0f, 0.0f, 0.0f));
}

}  // namespace
