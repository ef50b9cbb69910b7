// Compiles a small Quarvel program and evaluates its first object through EvaluateObject, the way
// a user's program meets the evaluator; and guards that restore Eps and Alpha after a test.
#pragma once

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "lang/compiler.h"
#include "lang/evaluator.h"

namespace quarvel::testing {

struct RunResult
{
    int ok = 0;
    float value = 0;
    RunError error;
};

class TestProgram
{
public:
    // The program must compile; every compile error is reported as a test failure.
    explicit TestProgram(const std::string& text)
    {
        CompileErrorList errors;
        EXPECT_EQ(CompileProgram(text.c_str(), m_objects, errors, nullptr), 1);
        for (const CompileError& e : errors) {
            ADD_FAILURE() << e.message << " at " << e.line << ":" << e.column;
        }
        if (!m_objects.empty()) {
            const CompiledObject& object = *m_objects.front();
            m_frame.resize(static_cast<size_t>(object.frameSize + object.calleeFrameNeed));
            m_flags.resize(m_frame.size());
        }
    }

    bool Compiled() const { return !m_objects.empty(); }

    // Evaluates the first object with x[] from x (missing elements keep their previous value).
    RunResult At(const std::vector<float>& x)
    {
        RunResult run;
        if (m_objects.empty()) {
            return run;
        }
        const CompiledObject& object = *m_objects.front();
        for (int i = 0; i < object.xDim && i < static_cast<int>(x.size()); ++i) {
            m_frame[i] = x[i];
        }
        run.ok = EvaluateObject(object, m_frame.data(), m_flags.data(), run.value, run.error);
        return run;
    }

private:
    CompiledObjectList m_objects;
    std::vector<float> m_frame;
    std::vector<int> m_flags;
};

// The text of examples/<file>, or "" (and a test failure) when it cannot be read.
inline std::string ReadExample(const std::string& file)
{
    std::ifstream in(std::string(QUARVEL_SOURCE_DIR) + "/examples/" + file, std::ios::binary);
    if (!in.good()) {
        ADD_FAILURE() << "cannot read examples/" << file;
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets Alpha for one scope and restores the previous value.
class AlphaGuard
{
public:
    explicit AlphaGuard(float alpha) : m_saved(GetAlpha()) { EXPECT_EQ(SetAlpha(alpha), 1); }
    ~AlphaGuard() { SetAlpha(m_saved); }
    AlphaGuard(const AlphaGuard&) = delete;
    AlphaGuard& operator=(const AlphaGuard&) = delete;

private:
    float m_saved;
};

}  // namespace quarvel::testing
