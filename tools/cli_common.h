// Shared pieces of quarvel-cli's subcommands.
#pragma once

#include <string>
#include <vector>

#include "lang/compiled_object.h"
#include "lang/eval_context.h"

namespace quarvel::cli {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // compile or run errors
inline constexpr int kExitUsage = 2;   // bad command line, unreadable input
inline constexpr int kExitOutput = 3;  // an output file could not be written

// A compiled program (and its library) as the subcommands need it.
struct Program
{
    std::string path;
    std::string libraryPath;  // empty without a library
    CompiledObjectList library;
    CompiledObjectList objects;
};

// Reads and compiles path (against the library at libraryPath when not empty) the way a source
// file is read. On an unreadable file prints "FILE: cannot read file" on standard error and
// returns kExitUsage; on compile errors prints each as "FILE:LINE:COLUMN: MESSAGE" on standard
// output and returns kExitFailed; otherwise returns kExitOk with program filled.
// A library with compile errors is reported the same way (its own path in the lines).
int LoadProgram(const std::string& path, const std::string& libraryPath, Program& program);

// Picks the named object (lower-cased before the lookup), or the first when name is empty.
// Prints a message on standard error and returns nullptr when there is none.
const CompiledObject* PickObject(const Program& program, const std::string& name);

// The file whose line and column a run error carries: the library's when the failing object is
// a library object the program called, otherwise the program's.
const std::string& RunErrorFile(const Program& program, const RunError& error);

// Parses "V1,V2,..." of floats (strtof, whole text consumed). Returns 0 on a malformed list.
int ParseFloatList(const std::string& text, std::vector<float>& values);

// Parses count whole numbers "A,B[,...]", each from low to high, the whole text consumed, into
// out[0 .. count-1]. Returns 0 on a malformed list.
int ParseIntList(const std::string& text, int count, int low, int high, int* out);

// Prints "quarvel-cli: MESSAGE" and a hint to --help on standard error; returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace quarvel::cli
