// Memory exhaustion while compiling, copying or loading is reported, never a crash: the global
// operator new of this executable fails on the n-th allocation once armed, and each test runs an
// operation for every n until it completes without reaching the failure.
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

#include "sources/compiled_source.h"
#include "sources/source_cache.h"
#include "tests/robustness/robustness_util.h"

namespace {

// Allocations counted since arming; the one numbered g_failAt (from 1) fails. 0 disarms.
std::atomic<long> g_count{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_failed{false};

void* Allocate(std::size_t size, std::size_t align)
{
    if (g_failAt.load() > 0 && g_count.fetch_add(1) + 1 == g_failAt.load()) {
        g_failed = true;
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* AllocateOrThrow(std::size_t size, std::size_t align)
{
    void* p = Allocate(size, align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n)
{
    return AllocateOrThrow(n, kPlain);
}
void* operator new[](std::size_t n)
{
    return AllocateOrThrow(n, kPlain);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n, kPlain);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n, kPlain);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace quarvel {
namespace {

// Arms the allocator for one attempt and disarms it again, also when the attempt fails a check.
class FailingAllocation
{
public:
    explicit FailingAllocation(long failAt)
    {
        g_failed = false;
        g_count = 0;
        g_failAt = failAt;
    }
    ~FailingAllocation() { g_failAt = 0; }
    // Whether the armed allocation was reached (and failed).
    static bool Hit() { return g_failed.load(); }
    static long Count() { return g_count.load(); }
};

// Every kind of thing the compiler grows: locals and arrays, constants, nested code, callees with
// their own callees, library objects.
const char kLibrary[] =
    "lib(x[3],a[1])\n"
    "{\n"
    "  lib = a[1] - x[1]^2 - x[2]^2 - x[3]^2;\n"
    "}\n";
const char kProgram[] =
    "inner(x[3],a[1])\n"
    "{\n"
    "  array v[3];\n"
    "  v = [1, 2, 3];\n"
    "  inner = qvsphere(x, v, a[1]) & lib(x, a);\n"
    "}\n"
    "outer(x[3],a[1])\n"
    "{\n"
    "  array w[4], u[2];\n"
    "  s = 0; i = 1;\n"
    "  while i <= 4 loop w[i] = i * 0.5; s = s + w[i]; i = i + 1; endloop;\n"
    "  if s > 1 and not (x[1] = 0) then u[1] = s; else u[1] = -s; endif;\n"
    "  u[2] = sqrt(abs(u[1])) + 1.5e2 - 4e-3;\n"
    "  outer = inner(x, a) | inner(x, a) \\ (u[1] + u[2]) + lib(x, a);\n"
    "}\n";

TEST(OutOfMemory, CompileReportsFailureAtEveryAllocation)
{
    CompiledObjectList library;
    CompileErrorList errors;
    ASSERT_EQ(CompileProgram(kLibrary, library, errors, nullptr), 1);
    ASSERT_TRUE(errors.empty());

    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        CompiledObjectList objects;
        int ok;
        {
            FailingAllocation arm(n);
            errors.clear();
            ok = CompileProgram(kProgram, objects, errors, &library);
            if (!FailingAllocation::Hit()) {
                break;
            }
        }
        ASSERT_EQ(ok, 0) << "an allocation failed but CompileProgram reported success";
        EXPECT_TRUE(objects.empty());
        EXPECT_TRUE(errors.empty());
    }
    EXPECT_GT(n, 10) << "the program should need many allocations";
    // Once no allocation fails, the same call compiles the program.
    CompiledObjectList objects;
    EXPECT_EQ(CompileProgram(kProgram, objects, errors, &library), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(objects.size(), 2u);
}

TEST(OutOfMemory, CopyReturnsNullAtEveryAllocation)
{
    CompiledObjectList library, objects;
    ASSERT_EQ(testing::CompileFirstError(kLibrary, library), nullptr);
    ASSERT_EQ(testing::CompileFirstError(kProgram, objects, &library), nullptr);
    const CompiledObject& outer = *objects.back();
    float expected = 0;
    ASSERT_EQ(testing::Evaluate(outer, {0.5f, 0.25f, 0.0f, 2.0f}, expected), nullptr);

    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        CompiledObjectPtr copy;
        {
            FailingAllocation arm(n);
            copy = CopyCompiledObject(outer);
            if (!FailingAllocation::Hit()) {
                break;
            }
        }
        EXPECT_EQ(copy, nullptr) << "an allocation failed but the copy was returned";
    }
    EXPECT_GT(n, 5);
    CompiledObjectPtr copy = CopyCompiledObject(outer);
    ASSERT_NE(copy, nullptr);
    float value = 0;
    ASSERT_EQ(testing::Evaluate(*copy, {0.5f, 0.25f, 0.0f, 2.0f}, value), nullptr);
    EXPECT_EQ(value, expected);
}

// The evaluator runs once per grid point and must not allocate: count what one evaluation of an
// object with callees, loops and built-ins asks for.
TEST(OutOfMemory, EvaluationAllocatesNothing)
{
    CompiledObjectList library, objects;
    ASSERT_EQ(testing::CompileFirstError(kLibrary, library), nullptr);
    ASSERT_EQ(testing::CompileFirstError(kProgram, objects, &library), nullptr);
    const CompiledObject& outer = *objects.back();
    testing::Frame frame(outer);
    frame.cells[0] = 0.5f;
    frame.cells[3] = 2.0f;
    float result = 0;
    RunError error;
    long used;
    int ok;
    {
        FailingAllocation arm(1L << 40);  // counts, never fails
        ok = EvaluateObject(outer, frame.cells.data(), frame.flags.data(), result, error);
        used = FailingAllocation::Count();
    }
    ASSERT_EQ(ok, 1) << error.message;
    EXPECT_EQ(used, 0);
}

// Reading, compiling and caching a file: Load returns 0 with nothing kept, Clone returns nullptr,
// and GetCompiled returns nullptr and caches nothing.
TEST(OutOfMemory, SourceLoadingReportsFailureAtEveryAllocation)
{
    testing::TempFile library("quarvel_oom_library.qv");
    testing::TempFile program("quarvel_oom_program.qv");
    library.Write(std::string(kLibrary));
    // Carriage-return line ends, so the conversion runs too.
    std::string crlf;
    for (const char c : std::string(kProgram)) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    program.Write(crlf);
    CompiledSource lib;
    ASSERT_EQ(lib.Load(library.path(), nullptr), 1);
    ASSERT_EQ(lib.firstErrorMessage, nullptr);

    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        CompiledSource source;
        int ok;
        {
            FailingAllocation arm(n);
            ok = source.Load(program.path(), &lib);
            if (!FailingAllocation::Hit()) {
                break;
            }
        }
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(source.objects.empty());
        EXPECT_EQ(source.firstErrorMessage, nullptr);
    }
    EXPECT_GT(n, 10);

    CompiledSource loaded;
    ASSERT_EQ(loaded.Load(program.path(), &lib), 1);
    ASSERT_EQ(loaded.objects.size(), 2u);
    for (n = 1;; ++n) {
        SCOPED_TRACE(n);
        CompiledSourcePtr clone;
        {
            FailingAllocation arm(n);
            clone = loaded.Clone();
            if (!FailingAllocation::Hit()) {
                break;
            }
        }
        EXPECT_EQ(clone, nullptr);
    }
    EXPECT_GT(n, 5);

    SourceCache cache;
    cache.SetLibrary(lib.Clone());
    for (n = 1;; ++n) {
        SCOPED_TRACE(n);
        CompiledSource* got;
        {
            FailingAllocation arm(n);
            got = cache.GetCompiled(program.path());
            if (!FailingAllocation::Hit()) {
                break;
            }
        }
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(cache.Count(), 0);
    }
    EXPECT_EQ(cache.Count(), 1);
    ASSERT_NE(cache.GetCompiled(program.path()), nullptr);
    EXPECT_EQ(cache.GetCompiled(program.path())->objects.size(), 2u);
}

}  // namespace
}  // namespace quarvel
