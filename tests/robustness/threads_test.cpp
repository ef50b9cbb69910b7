// Compiling, copying and evaluating keep no shared mutable state: several threads doing all three
// at once get the values one thread gets. Run under ThreadSanitizer by the thread-sanitizer lane
// (selected by the "Thread" in the test name).
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

const char kProgram[] =
    "ball(x[3],a[1])\n"
    "{\n"
    "  ball = a[1]^2 - x[1]^2 - x[2]^2 - x[3]^2;\n"
    "}\n"
    "scene(x[3],a[1])\n"
    "{\n"
    "  array p[3];\n"
    "  p = [0.5, 0, 0];\n"
    "  s = 0; i = 1;\n"
    "  while i <= 3 loop s = s + abs(x[i]); i = i + 1; endloop;\n"
    "  if s > 10 then s = 10; endif;\n"
    "  scene = ball(x, a) | qvsphere(x, p, 0.4) & (1 - s / 10);\n"
    "}\n";

float PointCoordinate(int k, int axis)
{
    return -1.5f + 0.37f * static_cast<float>((k * 7 + axis * 3) % 9);
}

std::vector<float> Sample(const CompiledObject& object, int points)
{
    std::vector<float> values;
    testing::Frame frame(object);
    for (int k = 0; k < points; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            frame.cells[axis] = PointCoordinate(k, axis);
        }
        frame.cells[3] = 1.0f;
        float result = 0;
        RunError error;
        EXPECT_EQ(EvaluateObject(object, frame.cells.data(), frame.flags.data(), result, error), 1);
        values.push_back(result);
    }
    return values;
}

TEST(ConcurrentThreads, CompileCopyAndEvaluateOnSeveralThreads)
{
    CompiledObjectList objects;
    ASSERT_EQ(testing::CompileFirstError(kProgram, objects), nullptr);
    const CompiledObject& shared = *objects.back();
    constexpr int kPoints = 200;
    const std::vector<float> expected = Sample(shared, kPoints);

    constexpr int kThreads = 4;
    std::vector<std::vector<float>> fromShared(kThreads), fromOwn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // One object evaluated by every thread at once, each with its own frame...
            fromShared[t] = Sample(shared, kPoints);
            // ...and a compilation and a copy of each thread's own.
            CompiledObjectList own;
            CompileErrorList errors;
            if (CompileProgram(kProgram, own, errors, nullptr) == 1 && errors.empty()) {
                CompiledObjectPtr copy = CopyCompiledObject(*own.back());
                if (copy != nullptr) {
                    fromOwn[t] = Sample(*copy, kPoints);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(fromShared[t], expected);
        EXPECT_EQ(fromOwn[t], expected);
    }
}

}  // namespace
}  // namespace quarvel
