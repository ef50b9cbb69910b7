// quarvel-guide-builtins ENTRIES.md PAGE.md: writes the built-in functions page of the guide from
// the entries and the built-in table; prints every fault and exits 1 when the two disagree.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "docs/guide_builtins.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarvel-guide-builtins ENTRIES.md PAGE.md\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quarvel-guide-builtins: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string page;
    std::vector<std::string> problems;
    if (!quarvel::MakeBuiltinsPage(text.str(), page, problems)) {
        for (const std::string& p : problems) {
            std::fprintf(stderr, "%s: %s\n", argv[1], p.c_str());
        }
        return 1;
    }
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::ofstream out(tmp, std::ios::binary);
    out << page;
    out.close();
    if (!out || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "quarvel-guide-builtins: cannot write %s\n", argv[2]);
        return 3;
    }
    return 0;
}
