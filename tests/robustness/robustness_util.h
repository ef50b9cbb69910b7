// Helpers shared by the robustness tests.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lang/compiled_object.h"
#include "lang/compiler.h"
#include "lang/evaluator.h"

namespace quarvel::testing {

// Compiles text (line feeds only). Returns the first error's message, or nullptr when the program
// compiled; objects receives the result.
inline const char* CompileFirstError(const std::string& text, CompiledObjectList& objects,
                                     const CompiledObjectList* library = nullptr)
{
    CompileErrorList errors;
    EXPECT_EQ(CompileProgram(text.c_str(), objects, errors, library), 1);
    return errors.empty() ? nullptr : errors.front().message;
}

// Frame and unset flags sized as the evaluator requires.
struct Frame
{
    explicit Frame(const CompiledObject& object)
        : cells(static_cast<size_t>(object.frameSize + object.calleeFrameNeed), 0.0f),
          flags(cells.size(), 1)
    {
    }
    std::vector<float> cells;
    std::vector<int> flags;
};

// Evaluates object with x and a written into its frame. Returns the error message, or nullptr
// with result set.
inline const char* Evaluate(const CompiledObject& object, const std::vector<float>& xa,
                            float& result, RunError* errorOut = nullptr)
{
    Frame frame(object);
    for (size_t i = 0; i < xa.size() && i < frame.cells.size(); ++i) {
        frame.cells[i] = xa[i];
    }
    RunError error;
    const int ok = EvaluateObject(object, frame.cells.data(), frame.flags.data(), result, error);
    if (errorOut != nullptr) {
        *errorOut = error;
    }
    return ok ? nullptr : error.message;
}

// A temporary file that is removed again.
class TempFile
{
public:
    explicit TempFile(const std::string& name) : m_path(std::string(::testing::TempDir()) + name) {}
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }
    void Write(const std::string& bytes) const
    {
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

private:
    std::string m_path;
};

}  // namespace quarvel::testing
