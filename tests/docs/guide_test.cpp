// The user's guide as a reader meets it: the built-in functions page is the one its entries and
// the built-in table make (so no row goes undocumented), every example in every page compiles and
// evaluates with quarvel-cli (or fails with the message it shows), and every link between pages
// leads to a page and heading that exist.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "docs/guide_builtins.h"
#include "tests/tools/cli_run.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Built from the source folder given at compile time, so the tests do not depend on the working
// directory.
const fs::path kDocs = fs::path(QUARVEL_SOURCE_DIR) / "docs";

std::string Slurp(const fs::path& path)
{
    // Binary mode keeps line endings as they are, which matters for the exact page comparison. A
    // file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> GuidePages()
{
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(kDocs / "guide")) {
        if (e.path().extension() == ".md") {
            pages.push_back(e.path());
        }
    }
    // Directory order is unspecified; sorting keeps the example numbers and the order of failures
    // the same from run to run.
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST(GuideBuiltins, PageIsTheOneTheEntriesAndTheTableMake)
{
    std::string page;
    std::vector<std::string> problems;
    ASSERT_EQ(MakeBuiltinsPage(Slurp(kDocs / "builtins/entries.md"), page, problems), 1)
        << (problems.empty() ? "" : problems.front());
    // The stored page is compared byte for byte, so a change to the entries or the table needs the
    // page generated again.
    EXPECT_EQ(page, Slurp(kDocs / "guide/builtins.md"))
        << "run quarvel-guide-builtins docs/builtins/entries.md docs/guide/builtins.md";
}

// Each case makes one edit to the real entries and looks for its message among all the problems
// reported. Other messages may come with it: renaming qvsoft both leaves a row without entry and
// adds an entry without row, which is why two cases share that edit.
TEST(GuideBuiltins, EntriesThatDisagreeWithTheTableAreNamed)
{
    const std::string entries = Slurp(kDocs / "builtins/entries.md");
    struct Case
    {
        const char* name;
        std::string from, to;  // the edit made to the real entries
        const char* problem;
    } cases[] = {
        {"a row without entry", "### qvsoft(", "### qvsofter(",
         "built-in qvsoft (row 58) has no entry"},
        {"an entry naming no row", "### qvsoft(", "### qvsofter(",
         "entry qvsofter names no built-in function"},
        {"too few arguments", "### qvsphere(x, c, r)", "### qvsphere(x, c)",
         "entry qvsphere names 2 arguments; the function takes 3"},
        {"no example", "```qv\nball(x[3], a[0])\n{\n  r = sqrt",
         "```text\nball(x[3], a[0])\n{\n  r = sqrt", "entry sqrt has no example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = entries;
        const size_t at = edited.find(c.from);
        // Stops here if the entries no longer hold the text to be edited, since replace would
        // throw on npos.
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, c.from.size(), c.to);
        std::string page;
        std::vector<std::string> problems;
        EXPECT_EQ(MakeBuiltinsPage(edited, page, problems), 0);
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end());
    }
}

struct Example
{
    std::string page;
    // The opening fence's line, counted from 1, used to point at a failing example.
    int line = 0;
    std::map<std::string, std::string> options;  // from the fence: x=1,2,3 a=0.5 fails="..."
    std::string text;
};

// key=value words, a value in double quotes may hold blanks.
std::map<std::string, std::string> FenceOptions(const std::string& info)
{
    // For x=1,2,3 fails="no such", the first round finds = at 1 and the blank at 7, giving x the
    // value 1,2,3; the next takes the text between the quotes. Parsing stops when no = is left,
    // and a repeated key keeps its last value.
    std::map<std::string, std::string> options;
    size_t i = 0;
    while (i < info.size()) {
        while (i < info.size() && info[i] == ' ') {
            ++i;
        }
        const size_t eq = info.find('=', i);
        if (eq == std::string::npos) {
            break;
        }
        const std::string key = info.substr(i, eq - i);
        size_t end = 0;
        std::string value;
        if (eq + 1 < info.size() && info[eq + 1] == '"') {
            end = info.find('"', eq + 2);
            value = info.substr(eq + 2, end - eq - 2);
            // Without a closing quote, substr has already taken the rest of the line, and the scan
            // ends there.
            end = end == std::string::npos ? info.size() : end + 1;
        } else {
            end = std::min(info.find(' ', eq), info.size());
            value = info.substr(eq + 1, end - eq - 1);
        }
        options[key] = value;
        i = end;
    }
    return options;
}

std::vector<Example> GuideExamples()
{
    std::vector<Example> examples;
    for (const fs::path& page : GuidePages()) {
        std::stringstream in(Slurp(page));
        std::string line;
        int number = 0;
        // Points into examples while a fence is open. The vector only grows when this is null, so
        // the pointer cannot dangle. It starts as null on each page, so an unclosed fence does not
        // run into the next one.
        Example* open = nullptr;
        while (std::getline(in, line)) {
            ++number;
            if (open == nullptr && line.rfind("```qv", 0) == 0) {
                examples.push_back(
                    {page.filename().string(), number, FenceOptions(line.substr(5)), ""});
                open = &examples.back();
            } else if (open != nullptr && line.rfind("```", 0) == 0) {
                open = nullptr;
            } else if (open != nullptr) {
                open->text += line + "\n";
            }
        }
    }
    return examples;
}

TEST(GuideExamples, EveryExampleCompilesAndEvaluates)
{
    const std::vector<Example> examples = GuideExamples();
    EXPECT_GE(examples.size(), 66u);  // one for each built-in at least
    int n = 0;
    for (const Example& e : examples) {
        SCOPED_TRACE(e.page + ":" + std::to_string(e.line));
        const std::string path =
            testing::WriteTempFile("example" + std::to_string(n++) + ".qv", e.text);
        std::string args = "eval '" + path + "'";
        // Only these two options become arguments: x=1,2,3 turns into --x 1,2,3. The fails option
        // is read below and never passed on.
        for (const char* key : {"x", "a"}) {
            auto it = e.options.find(key);
            if (it != e.options.end()) {
                args += std::string(" --") + key + " " + it->second;
            }
        }
        const auto fails = e.options.find("fails");
        const testing::CliResult check = testing::RunCli("check '" + path + "'");
        const testing::CliResult eval = testing::RunCli(args);
        if (fails == e.options.end()) {
            EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
            EXPECT_EQ(eval.exitCode, 0) << eval.out << eval.err;
        } else {
            // The exit code of check is not tested here, so an example may fail while compiling or
            // only when evaluated. The message may come on either output stream.
            EXPECT_EQ(eval.exitCode, 1);
            EXPECT_NE((eval.out + eval.err).find(fails->second), std::string::npos)
                << eval.out << eval.err;
        }
        // Reached after failed expectations too, because EXPECT does not leave the loop.
        std::remove(path.c_str());
    }
}

// The anchor a heading gets in the help window (and on common Markdown viewers) for the ASCII
// headings the guide uses.
std::string AnchorOf(const std::string& heading)
{
    // Letters are lowered, each blank becomes a dash and other punctuation is dropped: "Back &
    // Forward" gives back--forward, with two dashes.
    std::string anchor;
    // The unsigned type matters: isalnum and tolower are undefined for negative char values.
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            anchor += static_cast<char>(std::tolower(c));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

TEST(GuideLinks, EveryLinkLeadsToAPageAndHeadingThatExist)
{
    // Filled from every page before any link is checked, because a link may lead to a page that
    // sorts later.
    std::map<std::string, std::set<std::string>> anchors;  // page -> its headings' anchors
    for (const fs::path& page : GuidePages()) {
        std::stringstream in(Slurp(page));
        std::string line;
        bool fence = false;
        while (std::getline(in, line)) {
            // Flips at both the opening and closing fence, so a line starting with # inside a code
            // block is not taken for a heading.
            fence ^= line.rfind("```", 0) == 0;
            if (!fence && line.rfind("#", 0) == 0) {
                anchors[page.filename().string()].insert(AnchorOf(line.substr(line.find(' ') + 1)));
            }
        }
    }
    // Markdown links: "](target)" with an optional "#anchor".
    for (const fs::path& page : GuidePages()) {
        const std::string text = Slurp(page);
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const size_t close = text.find(')', at);
            ASSERT_NE(close, std::string::npos);
            const std::string link = text.substr(at + 2, close - at - 2);
            SCOPED_TRACE(page.filename().string() + " -> " + link);
            const size_t hash = link.find('#');
            // Without a # the position is npos and substr returns the whole link.
            std::string target = link.substr(0, hash);
            if (target.rfind("http", 0) == 0) {
                continue;
            }
            // A link such as #syntax has no page part and means a heading on its own page.
            if (target.empty()) {
                target = page.filename().string();
            }
            ASSERT_TRUE(fs::exists(kDocs / "guide" / target));
            if (hash != std::string::npos) {
                // Looking up a target that is not a guide page makes an empty set, so the count is
                // 0 and the check fails.
                EXPECT_EQ(anchors[target].count(link.substr(hash + 1)), 1u);
            }
        }
    }
}

}  // namespace
}  // namespace quarvel
