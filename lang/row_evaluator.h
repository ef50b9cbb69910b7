// The row evaluator: one compiled object at up to kRowWidth points in one pass over its execution
// plan (lang/exec_plan.h). Every frame cell and every value-stack cell becomes a column of
// kRowWidth floats, lane i belonging to point i, so each tape operation is dispatched once per row
// and computed by a loop over the lanes, instead of once per point.
//
// Identity. Every point gets exactly what EvaluateObject gives for that point alone: the same
// value bit for bit, or the same failure (message, line, column). Each lane performs the per-point
// runner's operations in the same order with the same formulas (lang/eval_ops.h); a failure stops
// only its own lane, at the first failing operation as the per-point walk would.
//
// What runs in the row. Constants, locals, elements (constant or computed indexes), array
// initialisation, assignments, every operator, the elementary functions, array arguments,
// built-ins and object calls (the callee's frame is a set of columns behind the caller's). A
// built-in with a row form (lang/builtin_rows.h: the quadrics, the box, the noise, the blobs, the
// superellipsoid, the Bézier and B-spline functions, the convolution skeletons, the deformations
// and the blends) runs once for the row, its arrays resolved
// once; the others, and calls whose array references differ between lanes, run lane by lane on a
// gathered copy of the lane's frame (written back afterwards when the built-in may write into its
// arrays). Unset flags and the statement budget are shared by the
// lanes: as long as all live lanes take the same statements they stay identical.
//
// Where lanes part. A condition (if, while) that is true for some live lanes and false for
// others keeps the larger group going. At a condition of the evaluated object itself the others
// wait, with the unset flags and the budget as they were, and go on from there once the row has
// finished (writes meanwhile spare their cells); at a callee's condition, when too many groups
// wait, or when an element assignment's index picks different cells, they are set aside instead.
// Set-aside points are evaluated again from their inputs: together as a smaller row when there
// are enough of them (at most a few passes), else one by one with EvaluateObject. Conditions that
// all lanes answer alike (a loop over 1..3, a test on a parameter) cost nothing extra. Rows of
// fewer than four points go one by one.
//
// Cost. Operations whose operands come from frame columns read them in place; integer powers,
// arithmetic, comparisons and the set operators are loops the compiler turns into vector
// instructions; elementary functions call the same library functions per lane (inside built-ins,
// exp, sin, cos and hypot have vector forms whose results are kept only where a bound of their
// error proves the float the same, lang/fast_math.h). Built-ins
// without a row form take a copy of each lane's varying cells (cells an array initialisation
// filled are set once per call). The runner is built for several instruction sets (see RowPath).
//
// What a row does not redo. The workspace keeps a column per distinct constant (and array
// reference) the tapes push, filled once, and a pushed constant refers to it; an array
// initialisation leaves its columns alone when they still hold its constants from an earlier row
// (any other write into such a column marks it as changed). An element index, a built-in's
// argument or the arguments its check reads that are the same in every live lane are checked,
// or the check run, once.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/compiled_object.h"
#include "lang/eval_context.h"

namespace quarvel {

inline constexpr int kRowWidth = 256;

template <int Path>
class RowRunner;

// Buffers for rows of one object; one per thread, made once per render (not per row).
class RowWorkspace
{
public:
    // Sizes the buffers for object (callees included) and keeps a reference to it: object must
    // outlive the workspace's use. Returns 0, leaving the workspace unusable, when the object has
    // no execution plan, when its columns would take more than kMaxRowBytes, or when memory runs
    // out; its points must then be evaluated with EvaluateObject.
    int Init(const CompiledObject& object);
    bool Ready() const { return m_object != nullptr; }
    const CompiledObject* Object() const { return m_object; }

    // The column of input cell `cell` (0 .. xDim + aDim - 1: x[] then a[]): kRowWidth floats,
    // lane i for point i. The caller writes the points' x[] and a[] here before each row; the
    // evaluation never changes them.
    float* Input(int cell) { return m_input.data() + static_cast<size_t>(cell) * kRowWidth; }
    int InputCells() const { return m_inputCells; }

    static constexpr size_t kMaxRowBytes = 16u << 20;

private:
    int InitConstants(const CompiledObject& object);
    template <int Path>
    friend class RowRunner;
    const CompiledObject* m_object = nullptr;
    int m_inputCells = 0;
    int m_frameCells = 0;
    int m_stackCells = 0;
    std::vector<float> m_input;        // m_inputCells columns
    std::vector<float> m_frame;        // frameSize + calleeFrameNeed columns
    std::vector<int> m_flags;          // one unset flag per frame cell, shared by the lanes
    std::vector<float> m_stack;        // maxStack columns
    std::vector<const float*> m_refs;  // per stack cell: the column its value is read from
    // Columns of the constants (and array references) the tapes push, one per distinct value, up
    // to kMaxConstColumns of them, filled once: a push refers to its column instead of writing
    // one. Found through an open-addressing table of the values' bits (m_constMask + 1 entries).
    static constexpr int kMaxConstColumns = 128;
    std::vector<float> m_constColumns;
    std::vector<std::uint32_t> m_constKeys;
    std::vector<int> m_constSlots;  // per table entry: the column, or -1 for an empty entry
    std::uint32_t m_constMask = 0;
    bool InConstants(const float* p) const
    {
        return p >= m_constColumns.data() && p < m_constColumns.data() + m_constColumns.size();
    }
    const float* ConstColumn(std::uint32_t bits) const
    {
        for (std::uint32_t h = (bits ^ (bits >> 15)) * 0x2c1b3c6du;; ++h) {
            const std::uint32_t e = h & m_constMask;
            const int slot = m_constSlots[e];
            if (slot < 0) {
                return nullptr;
            }
            if (m_constKeys[e] == bits) {
                return m_constColumns.data() + static_cast<size_t>(slot) * kRowWidth;
            }
        }
    }
    std::vector<float> m_scratch;         // one column of intermediate values
    std::vector<float> m_builtinScratch;  // work columns of built-in rows
    std::vector<float> m_point;  // one point's frame: built-in calls and per-point evaluations
    // Per frame cell: 1 while its column holds one value in every lane (array initialisation);
    // a built-in call then copies it once instead of lane by lane.
    std::vector<unsigned char> m_uniform;
    // Per frame column, kept from row to row: 1 while every lane of it holds m_heldBits, the
    // constant an array initialisation broadcast into it, so that running the initialisation again
    // writes nothing. Every other write into the column clears it.
    std::vector<unsigned char> m_held;
    std::vector<std::uint32_t> m_heldBits;
    std::vector<int> m_cellList;        // a built-in call's cells: varying ones, then uniform ones
    std::vector<float> m_uniformValue;  // the uniform cells' values during a built-in call
    // Per waiting group of points: the unset flags and uniform marks of the object's own cells
    // when the group parted from the row.
    std::vector<int> m_groupFlags;
    std::vector<unsigned char> m_groupUniform;
    std::vector<int> m_pointFlags;
};

// Evaluates the workspace's object at points 0 .. n-1 (1 <= n <= kRowWidth) whose x[] and a[] are
// in the input columns. For each point i: ok[i] = 1 and results[i] the value, or ok[i] = 0 and,
// when errors is not nullptr, errors[i] filled (results[i] untouched), exactly as EvaluateObject
// would for that point alone. Returns 0 without evaluating when the workspace is not ready or n is
// out of range. Allocates nothing. Eps and Alpha come from settings, as for EvaluateObject.
int EvaluateObjectRow(RowWorkspace& workspace, int n, const EvalSettings& settings, float* results,
                      int* ok, RunError* errors);
// The same with the user's settings as they are now (CurrentEvalSettings).
int EvaluateObjectRow(RowWorkspace& workspace, int n, float* results, int* ok, RunError* errors);

// Instruction-set paths. The row loops are built for several instruction sets and the path is
// chosen when rows are first evaluated, by what the processor offers; every path gives the same
// bits. QUARVEL_ROW_BASELINE=1 in the environment keeps rows on the baseline path.
enum RowPath { kRowPathBaseline = 0, kRowPathAvx2 = 1, kRowPathCount = 2 };
// Whether this build has the path and the processor runs it.
bool RowPathSupported(int path);
const char* RowPathName(int path);
// The path EvaluateObjectRow takes.
int ActiveRowPath();
// EvaluateObjectRow on the given path; returns 0 without evaluating when the path is not
// supported (or as EvaluateObjectRow would).
int EvaluateObjectRowOnPath(int path, RowWorkspace& workspace, int n, const EvalSettings& settings,
                            float* results, int* ok, RunError* errors);

}  // namespace quarvel
