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

// Parses one float (strtof, the whole text consumed). A value below the smallest normal float is
// accepted: it is a subnormal float, or 0 after rounding; one beyond the largest float is not.
// Returns 0 on malformed text or an overflow.
int ParseFloat(const std::string& text, float& v);

// Parses "V1,V2,..." of floats (each as ParseFloat). Returns 0 on a malformed list.
int ParseFloatList(const std::string& text, std::vector<float>& values);

// Parses count whole numbers "A,B[,...]", each from low to high, the whole text consumed, into
// out[0 .. count-1]. Returns 0 on a malformed list.
int ParseIntList(const std::string& text, int count, int low, int high, int* out);

// One command-line argument of a subcommand, after the GNU conventions are applied.
struct Argument
{
    std::string text;
    bool operand = false;  // never an option: after "--", or the value of "--name=value"
};

// The arguments of a subcommand: "--name=value" becomes "--name" and the operand "value", and a
// "--" ends the options, so that what follows is an operand even when it starts with a dash. An
// option takes the next argument as its value (so a "--" right after it is that value), except
// the switches named in flags, which take none.
std::vector<Argument> SplitArguments(int argc, char** argv,
                                     const std::vector<std::string>& flags = {});

// Whether an argument is an option (starts with a dash, is not "-" alone, not an operand).
bool IsOption(const Argument& argument);

// An output file a subcommand writes and the option that names it (for messages).
struct OutputName
{
    const char* option;
    std::string path;
};

// Refuses two outputs that are one file (by identity: device and inode, through symbolic links),
// and an output that is one of the inputs: writing the one would destroy the other. Prints the
// usage error and returns kExitUsage, or returns kExitOk. Empty paths are skipped.
int CheckOutputFiles(const std::string& command, const std::vector<OutputName>& outputs,
                     const std::vector<std::string>& inputs);

// Checks, before a long run, that path can be written (AtomicFile::Probe: nothing is left
// behind, a FIFO is not opened). Prints "quarvel-cli: COMMAND: PATH: MESSAGE (REASON)" on
// standard error and returns kExitOutput when it cannot; otherwise kExitOk.
int ProbeOutputFile(const std::string& command, const std::string& path);

// Prints "quarvel-cli: COMMAND: PATH: MESSAGE (REASON)" (without the reason when errorNumber is
// 0) on standard error and returns kExitOutput.
int OutputError(const std::string& command, const std::string& path, const char* message,
                int errorNumber);

// Prints, on standard error, that a run stopped early because the statement budget ran out at
// kEndlessLoopPoints of its points: "FILE: the loop of object 'NAME' does not end ...".
void PrintEndlessLoop(const std::string& file, const std::string& object);

// Prints "quarvel-cli: MESSAGE" and a hint to --help on standard error; returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace quarvel::cli
