/*
 * Checks the table of built-in functions as a whole, row by row, and then a few rows whose numbers
 * must stay put.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lang/builtin_table.h"

namespace quarvel {
namespace {

TEST(BuiltinTable, RowsAreUniqueLowerCaseAndTerminated)
{
    std::set<std::string> names;
    for (int row = 0; row < kBuiltinRowCount; ++row) {
        const BuiltinRow& r = BuiltinTable[row];
        ASSERT_NE(r.name, nullptr) << row;
        for (const char* p = r.name; *p; ++p) {
            EXPECT_FALSE(*p >= 'A' && *p <= 'Z') << r.name;
        }
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_GE(r.argCount, 1);
        EXPECT_LE(r.argCount, 10);
        // Kinds past argCount must be 0: sqrt takes one argument, so its kinds 1 to 9 are checked.
        for (int k = r.argCount; k < 10; ++k) {
            EXPECT_EQ(r.argKinds[k], 0) << r.name;
        }
        // The elementary rows are computed by the evaluator; every other row has a function.
        EXPECT_EQ(r.evaluate == nullptr, row <= kLastElementaryRow) << r.name;
    }
    // The table holds one row more than the count, with a null name that marks its end.
    EXPECT_EQ(BuiltinTable[kBuiltinRowCount].name, nullptr);
    EXPECT_EQ(kConstantBase, 99);
}

// Ties names to fixed row numbers, so inserting or reordering rows before them fails here, even
// when a lookup by name would still work.
TEST(BuiltinTable, RowsThatCodeDependsOn)
{
    struct Row { const char* name; int row; int argCount; };
    const Row rows[] = {{"sqrt", 0, 1},       {"atan2", 18, 2},         {"qvrotate3dz", 19, 2},
                        {"qvsphere", 22, 3},  {"qvconvarc", 64, 8},     {"qvbsplinevolume", 65, 9},
                        {"qvblobby", 60, 7},  {"qvbezierpatch", 48, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FindBuiltin(r.name), r.row);
        EXPECT_EQ(BuiltinTable[r.row].argCount, r.argCount);
    }
    EXPECT_EQ(FindBuiltin("nosuch"), -1);
    EXPECT_EQ(BuiltinTable[48].argKinds[1], kArgReal);
    EXPECT_EQ(BuiltinTable[48].argKinds[3], kArgArray);
}

}  // namespace
}  // namespace quarvel
