// Per-point cost of the evaluator, and of the row evaluator, against the same functions written
// natively in C++ with floats.
// Every function is evaluated once at every point of a 64^3 grid over [-1.5, 1.5]^3, the way the
// polygonizer samples a solid: the caller writes x[] into the frame and calls EvaluateObject. The
// native functions are called per point through a function that is not inlined, so both sides
// pay one call per point. The row evaluator takes a grid row of 64 points per call. Prints
// evaluations per second for the three and the ratios to native; each figure is the best of
// several passes. Exits 1 when the values disagree: the rows' sum must equal the interpreter's
// to the last bit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "lang/evaluator.h"
#include "lang/row_evaluator.h"

namespace {

using namespace quarvel;

constexpr int kGrid = 64;
constexpr int kPasses = 7;

struct Case
{
    const char* name;
    const char* source;  // the last object is evaluated
    float (*native)(const float* x);
};

// R-functions with Alpha = 0, as the language's & and | compute them.
inline float Inter(float l, float r)
{
    return l + r - std::sqrt(l * l + r * r);
}
inline float Union(float l, float r)
{
    return l + r + std::sqrt(l * l + r * r);
}

__attribute__((noinline)) float NativeConstant(const float* x)
{
    (void)x;
    return 1.0f;
}

__attribute__((noinline)) float NativeSphere(const float* x)
{
    return 1.0f - x[0] * x[0] - x[1] * x[1] - x[2] * x[2];
}

__attribute__((noinline)) float NativeQuadrics(const float* x)
{
    const float s = 1.0f - x[0] * x[0] - x[1] * x[1] - x[2] * x[2];
    const float dx = x[0] - 0.8f;
    const float e = 0.5f - dx * dx / 0.5f - x[1] * x[1] - 2.0f * x[2] * x[2];
    const float c = 0.36f - x[0] * x[0] - x[1] * x[1];
    return Inter(Union(s, e), c);
}

__attribute__((noinline)) float NativeLoop(const float* x)
{
    float s = 0.0f;
    int i = 1;
    while (i <= 3) {
        s = s + x[i - 1] * x[i - 1];
        i = i + 1;
    }
    float r;
    if (s < 1.0f) {
        r = 1.0f - s;
    } else {
        r = (1.0f - s) / s;
    }
    return r;
}

__attribute__((noinline)) float NativeBall(const float* x, const float* a)
{
    return a[0] * a[0] - x[0] * x[0] - x[1] * x[1] - x[2] * x[2];
}

__attribute__((noinline)) float NativeCall(const float* x)
{
    const float a[1] = {1.2f};
    return Inter(NativeBall(x, a), 0.5f - x[2]);
}

__attribute__((noinline)) float NativeElementary(const float* x)
{
    const float s = std::sqrt(std::fabs(x[0]));
    const float sc = static_cast<float>(std::sin(static_cast<double>(x[1]))) *
                     static_cast<float>(std::cos(static_cast<double>(x[2])));
    const float m = std::max(x[0], x[1]) / (2.0f + x[2]) - std::min(x[1], x[2]);
    const float t = static_cast<float>(std::atan2(static_cast<double>(x[0]), x[1] + 2.0f));
    const float e = static_cast<float>(std::exp(static_cast<double>(x[2]))) *
                    static_cast<float>(std::tanh(static_cast<double>(x[0])));
    return s + sc + m + t + e;
}

const Case kCases[] = {
    // The fixed cost of one evaluation: entry, flags, one result statement.
    {"constant", "constant(x[3],a[0]) { constant = 1; }", NativeConstant},
    {"sphere", "sphere(x[3],a[0]) { sphere = 1 - x[1]^2 - x[2]^2 - x[3]^2; }", NativeSphere},
    {"three quadrics (| and &)",
     "quadrics(x[3],a[0]) {\n"
     "  quadrics = ((1 - x[1]^2 - x[2]^2 - x[3]^2)\n"
     "             | (0.5 - (x[1] - 0.8)^2 / 0.5 - x[2]^2 - 2 * x[3]^2))\n"
     "             & (0.36 - x[1]^2 - x[2]^2);\n"
     "}\n",
     NativeQuadrics},
    {"locals, if, while",
     "loopy(x[3],a[0]) {\n"
     "  s = 0; i = 1;\n"
     "  while i <= 3 loop s = s + x[i]^2; i = i + 1; endloop;\n"
     "  if s < 1 then r = 1 - s; else r = (1 - s) / s; endif;\n"
     "  loopy = r;\n"
     "}\n",
     NativeLoop},
    {"object call",
     "ball(x[3],a[1]) { ball = a[1]^2 - x[1]^2 - x[2]^2 - x[3]^2; }\n"
     "caller(x[3],a[0]) { array r[1]; r = [1.2]; caller = ball(x, r) & (0.5 - x[3]); }\n",
     NativeCall},
    // Elementary functions and a division: a library call or a short formula each.
    {"elementary functions",
     "elementary(x[3],a[0]) {\n"
     "  elementary = sqrt(abs(x[1])) + sin(x[2]) * cos(x[3]) + max(x[1], x[2]) / (2 + x[3])\n"
     "               - min(x[2], x[3]) + atan2(x[1], x[2] + 2) + exp(x[3]) * tanh(x[1]);\n"
     "}\n",
     NativeElementary},
};

float Coordinate(int i)
{
    return -1.5f + 3.0f * static_cast<float>(i) / (kGrid - 1);
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best time of kPasses over the grid, writing each point's coordinates into x[0..2] before calling
// evaluate(); sum receives the values' sum (and keeps the work alive).
template <typename F>
double BestTime(float* x, F&& evaluate, double& sum)
{
    double best = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        double s = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kGrid; ++k) {
            const float z = Coordinate(k);
            for (int j = 0; j < kGrid; ++j) {
                const float y = Coordinate(j);
                for (int i = 0; i < kGrid; ++i) {
                    x[0] = Coordinate(i);
                    x[1] = y;
                    x[2] = z;
                    s += evaluate();
                }
            }
        }
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
        sum = s;
    }
    return best;
}

}  // namespace

// With an argument, runs only the functions whose name contains it.
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    const double points = static_cast<double>(kGrid) * kGrid * kGrid;
    std::printf("%-26s %14s %14s %14s %8s %8s\n", "function (64^3 points)", "interpreter/s",
                "rows/s", "native/s", "ratio", "rows");
    int failures = 0;
    for (const Case& c : kCases) {
        if (std::string(c.name).find(only) == std::string::npos) {
            continue;
        }
        CompiledObjectList objects;
        CompileErrorList errors;
        if (!CompileProgram(c.source, objects, errors, nullptr) || !errors.empty()) {
            std::printf("%s: does not compile: %s\n", c.name,
                        errors.empty() ? "out of memory" : errors.front().message);
            ++failures;
            continue;
        }
        const CompiledObject& object = *objects.back();
        std::vector<float> frame(object.frameSize + object.calleeFrameNeed, 0.0f);
        std::vector<int> flags(frame.size(), 1);
        int runErrors = 0;
        double interpretedSum = 0.0;
        // Copied once, as a prepared run copies the user's settings.
        const EvalSettings settings = CurrentEvalSettings();
        // The coordinates go straight into the frame, as a renderer's axis assignments write them.
        const double interpreted = BestTime(
            frame.data(),
            [&]() {
                float result = 0.0f;
                RunError error;
                if (!EvaluateObject(object, frame.data(), flags.data(), settings, result, error)) {
                    ++runErrors;
                }
                return result;
            },
            interpretedSum);
        // The row evaluator, a grid row (kGrid points along x) per call.
        RowWorkspace rows;
        if (!rows.Init(object) || kGrid > kRowWidth) {
            std::printf("%s: no row workspace\n", c.name);
            ++failures;
            continue;
        }
        for (int i = 0; i < kGrid; ++i) {
            rows.Input(0)[i] = Coordinate(i);
        }
        double rowSum = 0.0;
        double rowBest = 1e30;
        for (int pass = 0; pass < kPasses; ++pass) {
            double s = 0.0;
            float results[kRowWidth];
            int ok[kRowWidth];
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < kGrid; ++k) {
                std::fill(rows.Input(2), rows.Input(2) + kGrid, Coordinate(k));
                for (int j = 0; j < kGrid; ++j) {
                    std::fill(rows.Input(1), rows.Input(1) + kGrid, Coordinate(j));
                    EvaluateObjectRow(rows, kGrid, settings, results, ok, nullptr);
                    for (int i = 0; i < kGrid; ++i) {
                        s += results[i];
                    }
                }
            }
            rowBest = std::min(rowBest, Seconds(std::chrono::steady_clock::now() - start));
            rowSum = s;
        }
        double nativeSum = 0.0;
        float x[3] = {0.0f, 0.0f, 0.0f};
        const double native = BestTime(
            x, [&]() { return c.native(x); }, nativeSum);
        std::printf("%-26s %14.3g %14.3g %14.3g %7.1fx %7.1fx\n", c.name, points / interpreted,
                    points / rowBest, points / native, interpreted / native, rowBest / native);
        // The row evaluator gives every point exactly the interpreter's value, so the sums agree
        // to the last bit.
        if (rowSum != interpretedSum) {
            std::printf("  mismatch: sums %.9g (interpreter) and %.9g (rows)\n", interpretedSum,
                        rowSum);
            ++failures;
        }
        // The two sides compute the same function; a large difference means the benchmark lies.
        if (runErrors != 0 || std::fabs(interpretedSum - nativeSum) > 1e-3 * points) {
            std::printf("  mismatch: %d run errors, sums %.6g (interpreter) and %.6g (native)\n",
                        runErrors / kPasses, interpretedSum, nativeSum);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
