// Small file helpers for the writer tests: a private scratch folder, whole-file reads, listings.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quarvel::testing {

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Names in dir other than "." and "..", sorted.
inline std::vector<std::string> ListDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder for one test, removed with what it holds (one level of sub-folders).
class ScratchDir
{
public:
    ScratchDir()
    {
        std::string pattern = ::testing::TempDir() + "quarvel_output_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
        EXPECT_FALSE(m_path.empty());
    }
    ~ScratchDir() { Remove(m_path); }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    static void Remove(const std::string& dir)
    {
        for (const std::string& name : ListDir(dir)) {
            const std::string p = dir + "/" + name;
            struct stat st;
            if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                Remove(p);
            } else {
                ::unlink(p.c_str());
            }
        }
        ::rmdir(dir.c_str());
    }
    std::string m_path;
};

}  // namespace quarvel::testing
