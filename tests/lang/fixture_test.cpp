#include <gtest/gtest.h>

#include "tests/lang/builtin_fixture.h"

namespace quarvel {
namespace {

TEST(ResolveArrayArg, AcceptsOnlyArrayWordsInsideTheFrame)
{
    testing::BuiltinCall call;
    call.Array({1, 2, 3}).Real(7);
    // Resolve through a trivial evaluation function that reports what it saw.
    static int seenSize;
    static float seenFirst;
    BuiltinEvalFn probe = [](const float* args, const StringPool&, EvalContext& ctx) {
        float* cells = nullptr;
        int size = 0;
        seenSize = ResolveArrayArg(ctx, args[1], cells, size) ? size : -1;
        seenFirst = seenSize > 0 ? cells[0] : 0;
        // A real argument, a word that is not 10 and a reference past the code are refused.
        int refused = ResolveArrayArg(ctx, args[0], cells, size) +
                      ResolveArrayArg(ctx, 1.0f, cells, size) +
                      ResolveArrayArg(ctx, 1e9f, cells, size);
        return static_cast<float>(refused);
    };
    EXPECT_EQ(call.Eval(probe), 0.0f);
    EXPECT_EQ(seenSize, 3);
    EXPECT_EQ(seenFirst, 1.0f);
}

}  // namespace
}  // namespace quarvel
