// Runs quarvel-cli in a child process and captures what it printed.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quarvel::testing {

struct CliResult
{
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the executable at tool with args appended as they are (quote paths that may hold blanks).
inline CliResult RunTool(const std::string& tool, const std::string& args)
{
    static int counter = 0;
    std::string base = ::testing::TempDir() + "cli_run_" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter++);
    std::string cmd = tool + " " + args + " >" + base + ".out 2>" + base + ".err </dev/null";
    int status = std::system(cmd.c_str());
    CliResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// quarvel-cli with args appended as they are.
inline CliResult RunCli(const std::string& args)
{
    return RunTool(QUARVEL_CLI, args);
}

// Writes text to a fresh file in the test's temporary folder and returns its path. The name is
// made unique per process, since CTest runs the cases of one executable in parallel processes.
inline std::string WriteTempFile(const std::string& name, const std::string& text)
{
    std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

}  // namespace quarvel::testing
