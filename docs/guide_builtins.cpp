/*
 * Turns the hand-written entries into the built-ins page in three passes: the text is split line
 * by line into families of entries, the entries are checked against BuiltinTable, and the page is
 * put together. Faults gather in problems without stopping the first two passes, so one run
 * reports those of both. The last pass runs only when problems is empty and depends on that for
 * its row and argument indexes.
 */
#include "docs/guide_builtins.h"

#include <sstream>

#include "lang/builtin_table.h"

namespace quarvel {

namespace {

struct Entry
{
    std::string name;
    std::vector<std::string> args;  // argument names as the heading writes them
    // The lines below the heading, fences included, each ended with a newline.
    std::string body;
    // Index into BuiltinTable; stays -1 until the check pass looks the name up.
    int row = -1;
};

struct Family
{
    std::string title;
    std::vector<Entry> entries;
};

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return "";
    }
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Without the blank lines at either end.
std::string TrimLines(const std::string& s)
{
    // Spaces go as well as newlines, so the first line kept loses its indentation: "\n  a\n" gives
    // "a".
    const size_t b = s.find_first_not_of(" \n");
    if (b == std::string::npos) {
        return "";
    }
    const size_t e = s.find_last_not_of(" \n");
    return s.substr(b, e - b + 1);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// "name(a, b, c)" -> name and the argument names; false when the shape is wrong.
bool ParseCall(const std::string& text, std::string& name, std::vector<std::string>& args)
{
    const size_t open = text.find('(');
    // The npos test has to come first: it keeps back() from being called on an empty text.
    if (open == std::string::npos || open == 0 || text.back() != ')') {
        return false;
    }
    name = Trim(text.substr(0, open));
    args.clear();
    // Drops both parentheses: in "qvsphere(x, c, r)" open is 8 and the size 17, so the 7
    // characters from index 9 are "x, c, r".
    std::string inside = text.substr(open + 1, text.size() - open - 2);
    std::stringstream ss(inside);
    std::string arg;
    // "f()" yields no piece and so zero arguments, while "f(a,,b)" fails on its empty middle
    // piece.
    while (std::getline(ss, arg, ',')) {
        arg = Trim(arg);
        if (arg.empty()) {
            return false;
        }
        args.push_back(arg);
    }
    return !name.empty();
}

char KindLetter(int kind)
{
    switch (kind) {
        case kArgArray:
            return 'A';
        case kArgString:
            return 'S';
        default:
            return 'R';
    }
}

bool HasExample(const std::string& body)
{
    std::stringstream ss(body);
    std::string line;
    while (std::getline(ss, line)) {
        if (StartsWith(Trim(line), "```qv")) {
            return true;
        }
    }
    return false;
}

}  // namespace

int MakeBuiltinsPage(const std::string& entriesText, std::string& page,
                     std::vector<std::string>& problems)
{
    problems.clear();
    std::string intro;
    std::vector<Family> families;
    // Points into the entries of the last family. Growing a vector can move what it holds, so this
    // is cleared when a family is added and set again after each entry is added.
    Entry* current = nullptr;
    bool inFence = false;

    std::stringstream in(entriesText);
    std::string line;
    while (std::getline(in, line)) {
        // The command-line tool reads the file in binary mode, so lines from a CRLF file still end
        // in a carriage return here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Headings inside an example are program text.
        if (StartsWith(Trim(line), "```")) {
            // The fence line itself goes on to the body below. A fence left open turns the
            // headings after it into body text, so their built-ins are then reported as having no
            // entry.
            inFence = !inFence;
        }
        if (!inFence && StartsWith(line, "## ")) {
            families.push_back({Trim(line.substr(3)), {}});
            current = nullptr;
            continue;
        }
        if (!inFence && StartsWith(line, "### ")) {
            Entry e;
            if (!ParseCall(Trim(line.substr(4)), e.name, e.args)) {
                problems.push_back("bad entry heading '" + line + "': write ### name(arg, ...)");
                // Keeps the text under a bad heading from being added to the entry before it.
                current = nullptr;
                continue;
            }
            if (families.empty()) {
                problems.push_back("entry " + e.name + " comes before the first family");
                // Gives the entry a family to live in, so that back() below is valid and parsing
                // can go on.
                families.push_back({"Other", {}});
            }
            families.back().entries.push_back(std::move(e));
            current = &families.back().entries.back();
            continue;
        }
        if (current != nullptr) {
            current->body += line + "\n";
        } else if (families.empty()) {
            intro += line + "\n";
        } else if (!Trim(line).empty()) {
            problems.push_back("text outside an entry in family " + families.back().title);
        }
    }

    std::vector<int> seen(kBuiltinRowCount, 0);
    for (Family& f : families) {
        for (Entry& e : f.entries) {
            e.row = FindBuiltin(e.name.c_str());
            if (e.row < 0) {
                problems.push_back("entry " + e.name + " names no built-in function");
                // Without a row there is nothing to index seen or the table with, so the remaining
                // checks are skipped.
                continue;
            }
            // Testing for exactly 2 reports a built-in once, even when it has three entries or
            // more.
            if (++seen[e.row] == 2) {
                problems.push_back("built-in " + e.name + " has more than one entry");
            }
            const int count = BuiltinTable[e.row].argCount;
            if (static_cast<int>(e.args.size()) != count) {
                problems.push_back("entry " + e.name + " names " + std::to_string(e.args.size()) +
                                   " arguments; the function takes " + std::to_string(count));
            }
            if (!HasExample(e.body)) {
                problems.push_back("entry " + e.name + " has no example");
            }
        }
    }
    for (int row = 0; row < kBuiltinRowCount; ++row) {
        if (seen[row] == 0) {
            problems.push_back("built-in " + std::string(BuiltinTable[row].name) + " (row " +
                               std::to_string(row) + ") has no entry");
        }
    }
    // Past this point each entry has a valid row and as many argument names as the table asks for.
    if (!problems.empty()) {
        return 0;
    }

    std::string out = "# Built-in functions\n\n";
    if (!TrimLines(intro).empty()) {
        out += TrimLines(intro) + "\n\n";
    }
    out += "## Index\n\n";
    for (const Family& f : families) {
        out += "- **" + f.title + "**:";
        for (size_t i = 0; i < f.entries.size(); ++i) {
            out += (i == 0 ? " " : ", ");
            out += "[" + f.entries[i].name + "](#" + f.entries[i].name + ")";
        }
        out += "\n";
    }
    for (const Family& f : families) {
        out += "\n## " + f.title + "\n";
        for (const Entry& e : f.entries) {
            const BuiltinRow& r = BuiltinTable[e.row];
            out += "\n### " + e.name + "\n\n`" + e.name + "(";
            for (int i = 0; i < r.argCount; ++i) {
                out += (i == 0 ? "" : ", ") + e.args[static_cast<size_t>(i)] + ": " +
                       KindLetter(r.argKinds[i]);
            }
            out += ")`\n";
            out += "\n" + TrimLines(e.body) + "\n";
        }
    }
    // Assigned only on success, so a failed call leaves the caller's page as it was.
    page = out;
    return 1;
}

}  // namespace quarvel
