// Inputs that fuzzing found to break a contract, kept as they were found (the source text of the
// crashing input, the points it chose), each with the behaviour that is right for it.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "lang/row_evaluator.h"
#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The row evaluator must give every point the bits EvaluateObject gives it alone. With operands
// that overflow to infinity, the set operators made NaN with the sign bit set in the row and clear
// at the point. Source and points from the row fuzz target's findings.
TEST(FuzzRegression, RowAndPointAgreeOnNaNFromSetOperatorsOnInfinities)
{
    const char* source =
        "-- every statement kind once\n"
        "sphere1(x[3],a[1])\n"
        "{\n"
        "  array v[3], w[2];\n"
        "  v = [1, -2.5, +2e-1];\n"
        "  w[1] = x[1] * 2;\n"
        "  w[2.5 - 0.5] = a[1];\n"
        "  s = 0;\n"
        "  i = 1;\n"
        "  while i <= 3 and not (i = 1) loop\n"
        "    s = s + v[i] ^ 0;\n"
        "    ii =  + 1;\n"
        "  endloop;\n"
        "  if s > 1 or x[2] /= 0 then\n"
        "    s = -s;\n"
        "  else\n"
        "    s = ~s;\n"
        "  endif;\n"
        "  if x[3] >= 0 then s = s + 1; endif;\n"
        "  sphere1 = (1 + x[1]^2&- x[2]^2 - x[s]^2) & w[1] | s \\ 2 @ sqrt(exp(s)) / (1 + "
        "sin(x[1]));\n"
        "}\n";
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> points = {
        {inf, 1.93493883e+38f, 1.93493883e+38f, 3},
        {1e30f, 0, 0.3f, 4},
        {inf, 0, 1e30f, 1e-6f},
        {inf, 65536, -0.0f, 1e30f},
        {1e30f, 1e30f, 3, 1e-6f},
        {1, std::nanf(""), 1e30f, 0.5f},
        {2.46871506e+38f, 100, 1e30f, -1.5f},
        {1.85491945e+38f, -2.97450055e+38f, 6.40427833e+37f, 0},
        {0.5f, 0.25f, -0.7f, 1},  // an ordinary point among them
    };
    CompiledObjectList objects;
    ASSERT_EQ(testing::CompileFirstError(source, objects), nullptr);
    const CompiledObject& object = *objects[0];

    RowWorkspace ws;
    ASSERT_EQ(ws.Init(object), 1);
    const int n = static_cast<int>(points.size());
    for (int cell = 0; cell < 4; ++cell) {
        for (int lane = 0; lane < n; ++lane) {
            ws.Input(cell)[lane] = points[lane][cell];
        }
    }
    std::vector<float> values(kRowWidth, 0.0f);
    std::vector<int> ok(kRowWidth, 0);
    std::vector<RunError> errors(kRowWidth);
    ASSERT_EQ(EvaluateObjectRow(ws, n, values.data(), ok.data(), errors.data()), 1);
    for (int lane = 0; lane < n; ++lane) {
        SCOPED_TRACE(lane);
        float value = 0;
        RunError error;
        const char* message = testing::Evaluate(object, points[lane], value, &error);
        ASSERT_EQ(ok[lane], message == nullptr ? 1 : 0);
        if (message == nullptr) {
            EXPECT_TRUE(SameBits(values[lane], value)) << values[lane] << " vs " << value;
        } else {
            EXPECT_STREQ(errors[lane].message, message);
        }
    }
}

}  // namespace
}  // namespace quarvel
