// Calls a built-in's evaluation or check function directly, without compiling a source: the
// fixture builds a running object whose code holds one array-argument word per array argument and
// a frame holding the arrays, so ResolveArrayArg accepts the references. Each call runs with the
// user's Eps and Alpha as they are at the call.
#pragma once

#include <vector>

#include "lang/builtin_table.h"
#include "lang/eval_context.h"
#include "lang/evaluator.h"

namespace quarvel::testing {

class BuiltinCall
{
public:
    // Arguments are added in call order (first argument first).
    BuiltinCall& Array(const std::vector<float>& values)
    {
        const int base = static_cast<int>(m_frame.size());
        m_frame.insert(m_frame.end(), values.begin(), values.end());
        m_object.code.push_back(static_cast<int>(values.size()));
        m_object.code.push_back(base);
        m_object.code.push_back(10);
        m_args.push_back(static_cast<float>(m_object.code.size() - 1));
        m_arrayBases.push_back(base);
        return *this;
    }
    BuiltinCall& Real(float v)
    {
        m_args.push_back(v);
        return *this;
    }

    float Eval(BuiltinEvalFn fn)
    {
        Prepare();
        return fn(m_reversed.data(), m_object.strings, m_ctx);
    }
    int Check(BuiltinCheckFn fn, RunError& error)
    {
        Prepare();
        return fn(m_reversed.data(), m_object.strings, error, m_object,
                  static_cast<int>(m_object.code.size()) - 1, m_ctx);
    }

    // Cell i (from 0) of the k-th array argument (from 0), as the built-in left it.
    float Cell(int k, int i) const { return m_frame[m_arrayBases[k] + i]; }

private:
    void Prepare()
    {
        m_object.frameSize = static_cast<int>(m_frame.size());
        m_object.positions.assign(2 * m_object.code.size(), 0);
        m_reversed.assign(m_args.rbegin(), m_args.rend());
        m_ctx.object = &m_object;
        m_ctx.frame = m_frame.data();
        m_ctx.unsetFlags = nullptr;
        m_ctx.budget = 0;
        m_ctx.settings = CurrentEvalSettings();  // as a run copies them when it is prepared
    }

    CompiledObject m_object;
    std::vector<float> m_frame;
    std::vector<float> m_args;
    std::vector<float> m_reversed;
    std::vector<int> m_arrayBases;
    EvalContext m_ctx;
};

}  // namespace quarvel::testing
