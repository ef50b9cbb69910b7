// Helpers of the model tests: compiled functions made from text or by hand, and a time curve.
#pragma once

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "model/model.h"

namespace quarvel::test {

// A function with the given dimensions and no code: enough for the model's data operations.
inline CompiledObjectPtr MakeFunction(const std::string& name, int xDim, int aDim)
{
    auto f = std::make_unique<CompiledObject>();
    f->name = name;
    f->xDim = xDim;
    f->aDim = aDim;
    f->frameSize = xDim + aDim;
    return f;
}

// Compiles program and returns the object called name, or nullptr (with a test failure).
inline CompiledObjectPtr Compile(const std::string& program, const std::string& name)
{
    CompiledObjectList objects;
    CompileErrorList errors;
    if (!CompileProgram(program.c_str(), objects, errors, nullptr) || !errors.empty()) {
        ADD_FAILURE() << "does not compile: " << program
                      << (errors.empty() ? "" : errors.front().message);
        return nullptr;
    }
    CompiledObject* object = FindCompiledObject(objects, name);
    if (object == nullptr) {
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    return CopyCompiledObject(*object);
}

class FakeTimeCurve : public ITimeSource
{
public:
    std::vector<std::array<double, 3>> points;

    int TimePointCount() const override { return static_cast<int>(points.size()); }
    void TimePointValues(int position, double& t1, double& t2, double& t3) const override
    {
        const auto& p = points.at(static_cast<size_t>(position - 1));
        t1 = p[0];
        t2 = p[1];
        t3 = p[2];
    }
};

}  // namespace quarvel::test
