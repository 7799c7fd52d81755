/*
 * Tests TransferCurve, a curve of keyed points read back at any x. Each curve is built with a flag
 * that chooses stepping or straight-line interpolation; points go in through AddPoint in any
 * order, and Evaluate writes the value for an x through a pointer. The float cases check stepping,
 * interpolation, keys added out of order, held end values and a NaN x. The text cases show that
 * string curves always step. Further tests cover when a repeated key is refused, the empty curve,
 * Clear, and the free InterpolatePoints line.
 */
#include "construction/TransferCurve.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using constr::CurvePoint;
using constr::TransferCurve;

// One table row: the points are added in the listed order, then the curve is evaluated at x and
// compared with expected within float tolerance.
struct FloatCase {
  const char* name;
  bool interpolate;
  std::vector<std::pair<float, float>> points;  // in the order they are added
  float x;
  float expected;
};

class FloatCurve : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatCurve, Evaluates) {
  const FloatCase& c = GetParam();
  TransferCurve<float> curve(c.interpolate);
  for (const auto& p : c.points) ASSERT_TRUE(curve.AddPoint(p.first, p.second));
  // Preset to a value no case expects, so an Evaluate that reports success without writing fails
  // the check.
  float out = -99.0f;
  ASSERT_TRUE(curve.Evaluate(c.x, &out));
  EXPECT_FLOAT_EQ(out, c.expected);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Worked values: a step curve gives the last key at or below x, so 0.25 in {0→2, 0.5→1} gives 2.
// The interpolated curve at 0.2 is halfway from (0,2) to (0.4,1), giving 1.5. The out-of-order
// keys sort to (0,4), (0.5,10), (1,3), so 0.25 gives 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatCurve,
    ::testing::Values(
        FloatCase{"StepBetweenKeys", false, {{0, 2}, {0.5f, 1}, {1, 1}}, 0.25f, 2},
        FloatCase{"StepOnKey", false, {{0, 2}, {0.5f, 1}, {1, 1}}, 0.5f, 1},
        FloatCase{"StepAfterKey", false, {{0, 2}, {0.5f, 1}, {1, 1}}, 0.75f, 1},
        FloatCase{"InterpolatedLow", true, {{0, 2}, {0.4f, 1}, {0.6f, 1}, {1, 0.5f}}, 0.2f, 1.5f},
        FloatCase{"InterpolatedHigh", true, {{0, 2}, {0.4f, 1}, {0.6f, 1}, {1, 0.5f}}, 0.8f, 0.75f},
        FloatCase{"InterpolatedFlat", true, {{0, 2}, {0.4f, 1}, {0.6f, 1}, {1, 0.5f}}, 0.5f, 1},
        FloatCase{"KeysOutOfOrderStep", false, {{1, 3}, {0, 4}}, 0, 4},
        FloatCase{"KeysOutOfOrderInterpolated", true, {{1, 3}, {0, 4}, {0.5f, 10}}, 0.25f, 7},
        // Outside the keys the end values hold, for both kinds of curve.
        FloatCase{"BelowFirstKeyStep", false, {{0.2f, 3}, {0.8f, 5}}, 0, 3},
        FloatCase{"BelowFirstKeyInterpolated", true, {{0.2f, 3}, {0.8f, 5}}, -1, 3},
        FloatCase{"AboveLastKeyStep", false, {{0.2f, 3}, {0.8f, 5}}, 1, 5},
        FloatCase{"AboveLastKeyInterpolated", true, {{0.2f, 3}, {0.8f, 5}}, 7, 5},
        FloatCase{"SinglePoint", true, {{0.5f, 6}}, 0.1f, 6},
        FloatCase{"NotANumberGivesLastValue", true, {{0.2f, 3}, {0.8f, 5}}, kNaN, 5}),
    [](const ::testing::TestParamInfo<FloatCase>& i) { return std::string(i.param.name); });

TEST(TextCurve, StepsAndHoldsEndValues) {
  TransferCurve<std::string> curve(false);
  // Both keys hold the same name, so every x, including the keys themselves, must give that name.
  ASSERT_TRUE(curve.AddPoint(0.0f, "TRANSITION"));
  ASSERT_TRUE(curve.AddPoint(1.0f, "TRANSITION"));
  for (float x : {0.0f, 0.3f, 0.5f, 1.0f}) {
    std::string out;
    ASSERT_TRUE(curve.Evaluate(x, &out));
    EXPECT_EQ(out, "TRANSITION") << x;
  }

  TransferCurve<std::string> names(false);
  // Added with the higher key first: below 0.2 the first key's value holds, up to just under 0.5
  // it is still CUT, and from 0.5 it is FADE.
  names.AddPoint(0.5f, "FADE");
  names.AddPoint(0.2f, "CUT");
  const std::vector<std::pair<float, std::string>> table = {
      {0.0f, "CUT"}, {0.2f, "CUT"}, {0.49f, "CUT"}, {0.5f, "FADE"}, {0.9f, "FADE"}};
  for (const auto& [x, expected] : table) {
    std::string out;
    ASSERT_TRUE(names.Evaluate(x, &out));
    EXPECT_EQ(out, expected) << x;
  }
}

TEST(TextCurve, InterpolatingTextCurveSteps) {
  // The interpolate flag has no effect on strings: 0.6 gives the key at 0, not a blend and not the
  // nearer key.
  TransferCurve<std::string> curve(true);
  curve.AddPoint(0.0f, "A");
  curve.AddPoint(1.0f, "B");
  std::string out;
  ASSERT_TRUE(curve.Evaluate(0.6f, &out));
  EXPECT_EQ(out, "A");
}

TEST(TransferCurveKeys, ARepeatedKeyFromTheThirdPointOnIsRefused) {
  TransferCurve<float> curve(true);
  ASSERT_TRUE(curve.AddPoint(0.0f, 2.0f));
  ASSERT_TRUE(curve.AddPoint(1.0f, 4.0f));
  // Both repeats are refused and leave the count at 2. The later reading at 0.5 is the line from
  // (0,2) to (1,4), namely 3, which shows no refused value got in.
  EXPECT_FALSE(curve.AddPoint(1.0f, 9.0f));
  EXPECT_FALSE(curve.AddPoint(0.0f, 9.0f));
  EXPECT_EQ(curve.GetCount(), 2);
  ASSERT_EQ(curve.GetPoints().size(), 2u);
  float out = 0.0f;
  ASSERT_TRUE(curve.Evaluate(1.0f, &out));
  EXPECT_FLOAT_EQ(out, 4.0f);
  ASSERT_TRUE(curve.Evaluate(0.5f, &out));
  EXPECT_FLOAT_EQ(out, 3.0f);
  EXPECT_TRUE(curve.AddPoint(0.5f, 0.0f));
  EXPECT_EQ(curve.GetCount(), 3);
}

TEST(TransferCurveKeys, TheSecondPointIsNotCheckedAgainstTheFirst) {
  // The check only starts at the third point; on the shared key the point added first answers.
  TransferCurve<float> curve(false);
  ASSERT_TRUE(curve.AddPoint(0.5f, 1.0f));
  // The duplicate is accepted here. At the shared key 0.5 the first point's value 1 answers, while
  // 0.9 gives the later-added value 2.
  EXPECT_TRUE(curve.AddPoint(0.5f, 2.0f));
  float out = 0.0f;
  ASSERT_TRUE(curve.Evaluate(0.5f, &out));
  EXPECT_FLOAT_EQ(out, 1.0f);
  ASSERT_TRUE(curve.Evaluate(0.9f, &out));
  EXPECT_FLOAT_EQ(out, 2.0f);
}

TEST(TransferCurveKeys, IsNewKeyAnswersForAPointNotYetAdded) {
  TransferCurve<float> curve(true);
  // IsNewKey only asks; the count after the queries shows nothing was added.
  EXPECT_TRUE(curve.IsNewKey({0.0f, 1.0f}));
  curve.AddPoint(0.0f, 1.0f);
  curve.AddPoint(1.0f, 1.0f);
  EXPECT_FALSE(curve.IsNewKey({1.0f, 3.0f}));
  EXPECT_TRUE(curve.IsNewKey({0.7f, 3.0f}));
  EXPECT_EQ(curve.GetCount(), 2);
}

TEST(TransferCurveEmpty, GivesFalseAndLeavesTheOutputAlone) {
  TransferCurve<float> curve(true);
  EXPECT_FALSE(curve.HasPoints());
  float out = 1.25f;
  // On failure Evaluate leaves the preset 1.25 in place.
  EXPECT_FALSE(curve.Evaluate(0.5f, &out));
  EXPECT_EQ(out, 1.25f);

  TransferCurve<std::string> text(false);
  std::string name = "kept";
  EXPECT_FALSE(text.Evaluate(0.5f, &name));
  EXPECT_EQ(name, "kept");
}

TEST(TransferCurveEmpty, ClearStartsAfresh) {
  TransferCurve<float> curve(false);
  curve.AddPoint(0.0f, 1.0f);
  curve.AddPoint(1.0f, 2.0f);
  curve.Clear();
  EXPECT_FALSE(curve.HasPoints());
  EXPECT_EQ(curve.GetCount(), 0);
  // With the count back at 0 the duplicate check starts over as well.
  EXPECT_TRUE(curve.AddPoint(1.0f, 5.0f));
  float out = 0.0f;
  ASSERT_TRUE(curve.Evaluate(0.0f, &out));
  EXPECT_FLOAT_EQ(out, 5.0f);
}

TEST(InterpolatePoints, LineThroughTwoPoints) {
  EXPECT_FLOAT_EQ(constr::InterpolatePoints({0.0f, 2.0f}, {0.4f, 1.0f}, 0.2f), 1.5f);
  EXPECT_FLOAT_EQ(constr::InterpolatePoints({0.6f, 1.0f}, {1.0f, 0.5f}, 0.8f), 0.75f);
  // The line goes on beyond the two points.
  EXPECT_FLOAT_EQ(constr::InterpolatePoints({0.0f, 0.0f}, {1.0f, 2.0f}, 2.0f), 4.0f);
}

}  // namespace
