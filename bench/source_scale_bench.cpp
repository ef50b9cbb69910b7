// Sources at the scale generated models reach: compile time, per-point evaluation time (and row
// evaluation time) and peak memory of generated sources, so that a change that makes large
// sources quadratic shows here.
//
// Cases (each in a process of its own, so that its peak memory is its own):
//   blobs N     one qvblobby call over N blobs whose centres, sharpness and weights are array
//               initialisations, one number per line with a comment, as a script writes them
//               (50,000 blobs make a 10 MB source);
//   union K     a union of K spheres written as arithmetic, `s1 | s2 | ...`;
//   sum N       a sum of N terms x[1] + x[1] + ...;
//   literals N  a sum of N terms x[1] + 1 + 1 + ... (constants fold into the operators);
//   chain N     N objects, each calling the one before.
// Prints the source's size, compile time (best of several), microseconds per point through
// EvaluateObject and through EvaluateObjectRow (rows of 64 points, when the object fits rows),
// and the process's peak resident memory. With an argument, runs only the cases whose name
// contains it; with --write CASE FILE, writes the source of that case to FILE (for the
// command-line tool's polygonize, whose peak memory /usr/bin/time -v tells). Exits 1 when a source
// does not compile or a value disagrees between the two evaluators.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lang/compiler.h"
#include "lang/evaluator.h"
#include "lang/row_evaluator.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A number in [lo, hi) from a fixed sequence, so every run writes the same source.
float Pseudo(unsigned& state, float lo, float hi)
{
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

std::string Blobs(int n)
{
    unsigned state = 12345;
    const char* names[5] = {"xc", "yc", "zc", "sharp", "weight"};
    std::string s =
        "-- " + std::to_string(n) + " blobs, written by a script\nblobs(x[3], a[0])\n{\n";
    for (int k = 0; k < 5; ++k) {
        s += std::string(k == 0 ? "  array " : ", ") + names[k] + "[" + std::to_string(n) + "]";
    }
    s += ";\n";
    char line[160];
    for (int k = 0; k < 5; ++k) {
        s += std::string("  ") + names[k] + " = [\n";
        for (int i = 0; i < n; ++i) {
            float v = k < 3 ? Pseudo(state, -1.2f, 1.2f)
                            : (k == 3 ? Pseudo(state, 40.0f, 90.0f) : Pseudo(state, 0.5f, 1.5f));
            std::snprintf(line, sizeof line, "    %.7f%s -- %s of blob no. %d\n",
                          static_cast<double>(std::fabs(v)), i + 1 < n ? "," : "", names[k], i + 1);
            // The lexer reads unsigned numbers; a sign in front belongs to the initialisation.
            s += v < 0 ? "   -" + std::string(line + 4) : std::string(line);
        }
        s += "  ];\n";
    }
    s += "  blobs = qvblobby(x, xc, yc, zc, sharp, weight, 0.4);\n}\n";
    return s;
}

std::string UnionOfSpheres(int n)
{
    unsigned state = 777;
    std::string s = "spheres(x[3], a[0])\n{\n  spheres =";
    char term[160];
    for (int i = 0; i < n; ++i) {
        std::snprintf(term, sizeof term,
                      "%s(0.01 - (x[1] - %.4f)^2 - (x[2] - %.4f)^2 - (x[3] - %.4f)^2)\n",
                      i == 0 ? " " : "    | ", static_cast<double>(Pseudo(state, 0.0f, 1.0f)),
                      static_cast<double>(Pseudo(state, 0.0f, 1.0f)),
                      static_cast<double>(Pseudo(state, 0.0f, 1.0f)));
        s += term;
    }
    s += ";\n}\n";
    return s;
}

std::string Sum(int n)
{
    std::string s = "sum(x[1], a[0]) { sum = x[1]";
    for (int i = 1; i < n; ++i) {
        s += i % 16 == 0 ? "\n + x[1]" : " + x[1]";
    }
    return s + "; }\n";
}

std::string Literals(int n)
{
    std::string s = "literals(x[1], a[0]) { literals = x[1]";
    for (int i = 1; i < n; ++i) {
        s += i % 32 == 0 ? "\n + 1" : " + 1";
    }
    return s + "; }\n";
}

std::string Chain(int n)
{
    std::string s = "o1(x[3], a[0]) { o1 = x[1]; }\n";
    for (int k = 2; k <= n; ++k) {
        const std::string name = "o" + std::to_string(k);
        s += name + "(x[3], a[0]) { " + name + " = o" + std::to_string(k - 1) + "(x, a) + 1; }\n";
    }
    return s;
}

struct Case
{
    std::string name;
    std::string (*make)(int);
    int n;
    int points;  // evaluated per pass
};

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs one case in this process; returns 0 on success.
int Run(const Case& c)
{
    const std::string text = c.make(c.n);
    double compile = 1e30;
    CompiledObjectList objects;
    CompileErrorList errors;
    for (int pass = 0; pass < 3; ++pass) {
        objects.clear();
        const auto t0 = Clock::now();
        const int status = CompileProgram(text.c_str(), objects, errors, nullptr);
        const auto t1 = Clock::now();
        if (status != 1 || !errors.empty() || objects.empty()) {
            std::printf("%-14s %8.2f MB  does not compile: %s (%d:%d)\n", c.name.c_str(),
                        text.size() / 1048576.0,
                        errors.empty() ? "out of memory" : errors[0].message,
                        errors.empty() ? 0 : errors[0].line, errors.empty() ? 0 : errors[0].column);
            return 1;
        }
        compile = std::min(compile, Seconds(t0, t1));
    }
    const CompiledObject& object = *objects.back();
    std::vector<float> frame(static_cast<size_t>(object.frameSize + object.calleeFrameNeed));
    std::vector<int> flags(frame.size(), 1);
    std::vector<float> values(static_cast<size_t>(c.points));
    auto pointAt = [&](int i, int axis) {
        return -1.5f + 3.0f * static_cast<float>((i * (7 + 2 * axis)) % 97) / 96.0f;
    };
    double perPoint = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        const auto t0 = Clock::now();
        for (int i = 0; i < c.points; ++i) {
            for (int axis = 0; axis < object.xDim; ++axis) {
                frame[static_cast<size_t>(axis)] = pointAt(i, axis);
            }
            RunError error;
            if (!EvaluateObject(object, frame.data(), flags.data(), values[i], error)) {
                std::printf("%s: evaluation failed: %s\n", c.name.c_str(), error.message);
                return 1;
            }
        }
        perPoint = std::min(perPoint, Seconds(t0, Clock::now()) / c.points);
    }
    double perRowPoint = -1.0;
    RowWorkspace rows;
    if (rows.Init(object)) {
        constexpr int kRow = 64;
        std::vector<float> results(kRow);
        std::vector<int> ok(kRow);
        perRowPoint = 1e30;
        for (int pass = 0; pass < 3; ++pass) {
            const auto t0 = Clock::now();
            for (int start = 0; start < c.points; start += kRow) {
                const int m = std::min(kRow, c.points - start);
                for (int axis = 0; axis < object.xDim; ++axis) {
                    for (int j = 0; j < m; ++j) {
                        rows.Input(axis)[j] = pointAt(start + j, axis);
                    }
                }
                EvaluateObjectRow(rows, m, results.data(), ok.data(), nullptr);
                for (int j = 0; j < m; ++j) {
                    if (ok[j] != 1 || std::memcmp(&results[j], &values[start + j], 4) != 0) {
                        std::printf("%s: the row disagrees at point %d\n", c.name.c_str(),
                                    start + j);
                        return 1;
                    }
                }
            }
            perRowPoint = std::min(perRowPoint, Seconds(t0, Clock::now()) / c.points);
        }
    }
    char row[32] = "   (no rows)";
    if (perRowPoint >= 0) {
        std::snprintf(row, sizeof row, "%12.3f", perRowPoint * 1e6);
    }
    std::printf("%-14s %8.2f MB %10.3f s %12.3f %s %9.1f MB\n", c.name.c_str(),
                text.size() / 1048576.0, compile, perPoint * 1e6, row, PeakKb() / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const Case cases[] = {
        {"blobs 5000", Blobs, 5000, 256},
        {"blobs 50000", Blobs, 50000, 32},
        {"union 1000", UnionOfSpheres, 1000, 2048},
        {"union 4000", UnionOfSpheres, 4000, 512},
        {"sum 1000", Sum, 1000, 8192},
        {"sum 100000", Sum, 100000, 64},
        {"literals 1000", Literals, 1000, 8192},
        {"literals 10^6", Literals, 1000000, 64},
        {"chain 60", Chain, 60, 8192},
        {"chain 1000", Chain, 1000, 1024},
    };
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        // --write CASE FILE: writes the source of the case named exactly CASE.
        for (const Case& c : cases) {
            if (c.name == argv[2]) {
                std::FILE* f = std::fopen(argv[3], "wb");
                const std::string text = c.make(c.n);
                const bool ok =
                    f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
                return (f == nullptr || std::fclose(f) != 0 || !ok) ? 1 : 0;
            }
        }
        return 1;
    }
    std::printf("%-14s %11s %12s %12s %12s %12s\n", "case", "source", "compile", "us/point",
                "us/row point", "peak memory");
    int failed = 0;
    for (const Case& c : cases) {
        if (argc > 1 && c.name.find(argv[1]) == std::string::npos) {
            continue;
        }
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int result = Run(c);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed;
}
