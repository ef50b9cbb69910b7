// One table of what a user waits for: `quarvel-cli polygonize` run as a command on every example
// of examples/ at n^3 cells (n = 256 unless an argument says otherwise), side by side: by rows
// and point by point (--sampling points), on one thread and on all, and on all threads with the
// mesh written (-o, binary STL into a temporary folder); then the reference model (a torus
// joined to a ball) the same way against native -O2 sampling of the same function on one thread.
//
// Every figure is the median of a few runs of the whole command, less the median of the same
// command at 2^3 cells (process start, reading and compiling the file; with -o on all threads for
// the figure with the mesh), so it is the polygonization (and the mesh) alone. Ratios: points /
// rows, and "-o x" = the run writing the mesh over the run without it, both on all threads. A file
// that does not polygonize even at 2^3 cells (an example of an error message) is listed as such;
// exits 1 when any other command fails. Usage: speed_table_bench [n [threads [name-filter]]].
// Figures move with the machine's load; compare ratios of one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/reference_model.h"

extern char** environ;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the command line (no shell), its output thrown away; the wall time in seconds, or a
// negative value when it could not start or did not exit 0.
double RunOnce(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double t0 = Now();
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1.0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return Now() - t0;
}

// The median of a few runs (one run once a run takes more than two seconds).
double Median(const std::vector<std::string>& args, int repeats)
{
    std::vector<double> t;
    for (int r = 0; r < repeats; ++r) {
        const double s = RunOnce(args);
        if (s < 0.0) {
            return -1.0;
        }
        t.push_back(s);
        if (s > 2.0) {
            break;
        }
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Row
{
    double rows1 = 0.0;
    double points1 = 0.0;
    double rowsAll = 0.0;
    double pointsAll = 0.0;
    double meshAll = 0.0;
};

enum class Measured {
    kDone,
    kNotModel,  // the file does not polygonize at all (an example of an error message)
    kFailed,
};

// The five figures of one source file, each less the start-up of the command.
Measured Measure(const std::string& cli, const std::string& file, int n, int threads,
                 const std::string& mesh, Row& row)
{
    const std::string grid = std::to_string(n) + "," + std::to_string(n) + "," + std::to_string(n);
    const std::string one = "1";
    const std::string all = std::to_string(threads);
    auto command = [&](const std::string& g, const std::string& t, bool points, bool withMesh) {
        std::vector<std::string> a = {cli, "polygonize", file, "--grid", g, "--threads", t};
        if (points) {
            a.insert(a.end(), {"--sampling", "points"});
        }
        if (withMesh) {
            a.insert(a.end(), {"-o", mesh});
        }
        return a;
    };
    const int repeats = 5;
    // Start-up without and with the mesh: writing even a tiny mesh starts the mesh threads and
    // replaces a file, which the runs without -o do not do.
    const double start = Median(command("2,2,2", one, false, false), repeats);
    const double meshStart = Median(command("2,2,2", all, false, true), repeats);
    if (start < 0.0 || meshStart < 0.0) {
        return Measured::kNotModel;
    }
    const double figures[5] = {Median(command(grid, one, false, false), repeats),
                               Median(command(grid, one, true, false), repeats),
                               Median(command(grid, all, false, false), repeats),
                               Median(command(grid, all, true, false), repeats),
                               Median(command(grid, all, false, true), repeats)};
    double net[5];
    for (int i = 0; i < 5; ++i) {
        if (figures[i] < 0.0) {
            return Measured::kFailed;
        }
        net[i] = std::max(1e-4, figures[i] - (i == 4 ? meshStart : start));
    }
    row = Row{net[0], net[1], net[2], net[3], net[4]};
    return Measured::kDone;
}

void PrintRow(const char* name, const Row& r)
{
    std::printf("  %-28s %8.4f %8.4f %6.2f  %8.4f %8.4f %6.2f  %8.4f %6.2f\n", name, r.rows1,
                r.points1, r.points1 / r.rows1, r.rowsAll, r.pointsAll, r.pointsAll / r.rowsAll,
                r.meshAll, r.meshAll / r.rowsAll);
}

// Native sampling of the reference model's (n+1)^3 points on one thread, best of a few runs.
double NativeSeconds(int n)
{
    std::vector<float> axis(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        axis[i] = static_cast<float>(-10.0 + 20.0 * i / n);
    }
    std::vector<float> row(axis.size());
    double best = 1e30;
    volatile float sink = 0.0f;
    for (int r = 0; r < 5; ++r) {
        const double t0 = Now();
        for (int k = 0; k <= n; ++k) {
            for (int j = 0; j <= n; ++j) {
                for (int i = 0; i <= n; ++i) {
                    row[i] = quarvel::bench::ReferenceNative(axis[i], axis[j], axis[k]);
                }
                sink = sink + row[static_cast<std::size_t>(j) % row.size()];
            }
        }
        best = std::min(best, Now() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 256;
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2]))
                                 : std::max(1u, std::thread::hardware_concurrency());
    const std::string filter = argc > 3 && std::string(argv[3]) != "-" ? argv[3] : "";
    const std::string cli = QUARVEL_CLI;
    const std::filesystem::path examples = std::filesystem::path(QUARVEL_SOURCE_DIR) / "examples";

    char pattern[] = "/tmp/qv_speed_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "speed_table_bench: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string mesh = (dir / "mesh.stl").string();

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".qv" && name.find(filter) != std::string::npos) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    std::printf(
        "quarvel-cli polygonize at %d^3 cells, all threads = %d; seconds less start-up, "
        "medians\n",
        n, threads);
    std::printf("  %-28s %8s %8s %6s  %8s %8s %6s  %8s %6s\n", "", "rows 1", "points 1", "ratio",
                "rows all", "pts all", "ratio", "-o all", "-o x");
    int failed = 0;
    double slowest = 0.0;
    double worstMesh = 0.0;
    double worstRatio = 1e30;
    for (const auto& file : files) {
        Row r;
        const Measured m = Measure(cli, file.string(), n, threads, mesh, r);
        if (m != Measured::kDone) {
            std::printf("  %-28s %s\n", file.stem().c_str(),
                        m == Measured::kNotModel ? "not a model (does not polygonize)"
                                                 : "a command failed");
            failed += m == Measured::kFailed ? 1 : 0;
            continue;
        }
        PrintRow(file.stem().c_str(), r);
        slowest = std::max(slowest, r.meshAll);
        worstMesh = std::max(worstMesh, r.meshAll / r.rowsAll);
        worstRatio = std::min({worstRatio, r.points1 / r.rows1, r.pointsAll / r.rowsAll});
    }

    const std::string reference = (dir / "reference.qv").string();
    {
        std::ofstream out(reference);
        out << quarvel::bench::kReferenceSource;
    }
    Row ref;
    if (filter.empty()) {
        if (Measure(cli, reference, n, threads, mesh, ref) == Measured::kDone) {
            PrintRow("reference (torus | ball)", ref);
            const double native = NativeSeconds(n);
            std::printf(
                "\nreference model against native -O2 sampling of %d^3 points on one "
                "thread (%.4f s):\n",
                n + 1, native);
            std::printf(
                "  rows, 1 thread %.2fx   rows, all threads %.2fx   mesh written, all "
                "threads %.2fx\n",
                ref.rows1 / native, ref.rowsAll / native, ref.meshAll / native);
        } else {
            std::printf("  reference: a command failed\n");
            ++failed;
        }
    }
    if (!files.empty()) {
        std::printf(
            "\nslowest example with the mesh written on all threads: %.3f s; smallest "
            "points/rows: %.2f; largest -o x: %.2f\n",
            slowest, worstRatio, worstMesh);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return failed == 0 ? 0 : 1;
}
