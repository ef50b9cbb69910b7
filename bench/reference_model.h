// The reference model of the benchmarks: a torus joined to a ball, as a source and as the same
// function written in C++ (the native baseline every ratio to native is taken against).
#pragma once

#include <cmath>

namespace quarvel::bench {

inline constexpr char kReferenceSource[] =
    "torusball(x[3], a[0])\n"
    "{\n"
    "  torus = 4 - (sqrt(x[1]^2 + x[2]^2) - 5)^2 - x[3]^2;\n"
    "  ball = 9 - (x[1] - 5)^2 - x[2]^2 - (x[3] - 1)^2;\n"
    "  torusball = torus | ball;\n"
    "}\n";

// The reference model in C++, in single precision as the interpreter computes it; with ALPHA 0
// the union is the R-disjunction f + g + sqrt(f^2 + g^2). Benchmarks compile the file that calls
// it with -O2 whatever the build type, so "native" means -O2 code.
inline float ReferenceNative(float x, float y, float z)
{
    const float q = std::sqrt(x * x + y * y) - 5.0f;
    const float torus = 4.0f - q * q - z * z;
    const float ball = 9.0f - (x - 5.0f) * (x - 5.0f) - y * y - (z - 1.0f) * (z - 1.0f);
    return torus + ball + std::sqrt(torus * torus + ball * ball);
}

}  // namespace quarvel::bench
