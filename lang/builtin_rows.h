// Row forms of the built-in rows: one call computes a built-in for every lane of a row of the row
// evaluator (lang/row_evaluator.h), with its array arguments resolved once for the row instead of
// once per lane, and with what does not vary across the row (a constant angle's sine and cosine)
// computed once. Each lane gets exactly the value, and its arrays exactly the writes, that the
// built-in's evaluation function gives for that lane alone: both forms share their formulas.
// Internal to lang/.
#pragma once

#include "lang/compiled_object.h"
#include "lang/row_evaluator.h"

namespace quarvel {

// One call of a built-in over a row. Columns are kRowWidth floats, lane j for point j.
struct BuiltinRowCall
{
    const CompiledObject* object = nullptr;  // the running object (its arrays are in frame)
    int n = 0;                               // lanes computed: 0 .. n-1, n <= kRowWidth
    int firstLive = 0;                       // a lane that is live
    // Per argument, last argument first (as BuiltinEvalFn's args): its column, and whether it
    // holds one value in every live lane. The row writes none of them but through out (a constant's
    // may be shared by every call); for a built-in that writes into its arrays none is a frame
    // column.
    const float* const* args = nullptr;
    const unsigned char* argUniform = nullptr;
    // The running object's frame: cell c is the column frame + c * kRowWidth; per cell 1 while its
    // column holds one value in every lane. A row that writes into a cell clears its mark.
    float* frame = nullptr;
    unsigned char* cellUniform = nullptr;
    // Per lane 1 for the lanes to compute; the others' frame cells are left alone and their
    // results are never read.
    const unsigned char* live = nullptr;
    // The results, one per lane. May be an argument's column: a lane's result is written after
    // every read of that lane's arguments, and values read from another lane are read first.
    float* out = nullptr;
    float* scratch = nullptr;  // kBuiltinRowScratch columns of work space
    float eps = 0.0f;          // the zero threshold and the set operators' parameter, as read for
    float alpha = 0.0f;        // the row (they do not change during an evaluation)

    float* Column(int cell) const { return frame + static_cast<size_t>(cell) * kRowWidth; }
};

inline constexpr int kBuiltinRowScratch = 4;

// Computes the call for its live lanes and returns 1, or returns 0 having changed nothing when the
// row form cannot take it (an array argument whose reference differs between lanes); the caller
// then goes lane by lane with the evaluation function. Check functions run before, lane by lane.
using BuiltinRowFn = int (*)(BuiltinRowCall& call);

// The row form of built-in row `row` for an instruction-set path (RowPath), nullptr when it has
// none.
BuiltinRowFn BuiltinRowFunction(int row, int path);

// Whether built-in row `row` may write into the cells of its array arguments.
bool BuiltinWritesArrays(int row);

// The arguments the check function of built-in row `row` reads, bit k for argument k (0 = the
// first, in call order): a check whose arguments are the same in every lane of a row gives every
// lane the same answer and runs once. All bits for a check not known to read fewer.
unsigned BuiltinCheckArgs(int row);

// Resolves the array argument whose reference column is args[k] once for the row: its first cell
// and size in the running frame. 0 when the reference differs between live lanes (not resolved:
// the call must go lane by lane), 1 with size = 0 when it does not resolve (as ResolveArrayArg
// refuses it), 1 with base and size otherwise.
int ResolveRowArray(const BuiltinRowCall& call, int k, int& base, int& size);

// Whether column v holds one value, bit for bit, in every live lane: what depends on it alone can
// be computed once for the row.
bool UniformOverLive(const BuiltinRowCall& call, const float* v);

// Argument k (0 = the first, in call order) of a call with count arguments, as a column.
inline const float* RowArg(const BuiltinRowCall& call, int count, int k)
{
    return call.args[count - 1 - k];
}

// Every lane's result v: for arguments that no lane can use.
inline int FillRow(BuiltinRowCall& call, float v)
{
    for (int j = 0; j < call.n; ++j) {
        call.out[j] = v;
    }
    return 1;
}

}  // namespace quarvel
