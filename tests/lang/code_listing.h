// A readable listing of compiled code, for tests that check the code layout. One line per
// statement, "INDEX STATEMENT: EXPRESSION", expressions in postfix order as the words lie:
//   #2.5          number literal (its constant)      v1        local scalar with offset 1
//   [3@0]         element of the array of 3 cells at cell 0 (size, base, 9), after its index
//   &[3@0]        array argument (size, base, 10)    "text"    string argument (index, 0)
//   call1(0,-1)   object call of callee 1 with first and second argument bases (11)
//   + - * ...     operators; neg, pos, ~ and not for the one-operand ones; built-in names
// Statement lines: "INIT v0 2 #k", "ASSIGN v0", "SET v0[3]", "JUMP 7", "IF ->9", "IFELSE ->9",
// "WHILE ->9", "RESULT". Words that do not decode show as "?w".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "lang/builtin_table.h"
#include "lang/compiled_object.h"

namespace quarvel::testing {

class CodeListing
{
public:
    explicit CodeListing(const CompiledObject& object) : m_o(object) {}

    std::string Text()
    {
        std::string out;
        const std::vector<int>& c = m_o.code;
        int pc = 0;
        const int n = static_cast<int>(c.size());
        while (pc < n) {
            out += std::to_string(pc) + " ";
            const int w = c[pc];
            if (w == 1 && pc + 3 < n) {
                out += "INIT v" + std::to_string(c[pc + 2]) + " " + std::to_string(c[pc + 1]) +
                       " #" + std::to_string(c[pc + 3]);
                pc += 4;
            } else if (w == 2 && pc + 2 < n) {
                out += "ASSIGN v" + std::to_string(c[pc + 1]) + ": " + Expr(pc + 3, c[pc + 2]);
                pc = After(pc + 3, c[pc + 2]);
            } else if (w == 3 && pc + 3 < n) {
                const int indexEnd = c[pc + 3];
                out += "SET v" + std::to_string(c[pc + 1]) + "[" + std::to_string(c[pc + 2]) +
                       "]: " + Expr(pc + 4, indexEnd);
                if (indexEnd >= pc + 4 && indexEnd + 1 < n) {
                    const int valueEnd = c[indexEnd + 1];
                    out += " = " + Expr(indexEnd + 2, valueEnd);
                    pc = After(indexEnd + 2, valueEnd);
                } else {
                    pc = n;
                }
            } else if (w == 4 && pc + 1 < n) {
                out += "JUMP " + std::to_string(c[pc + 1]);
                pc += 2;
            } else if ((w == 5 || w == 6 || w == 7) && pc + 2 < n) {
                const char* names[] = {"IF", "IFELSE", "WHILE"};
                out += std::string(names[w - 5]) + " ->" + std::to_string(c[pc + 1]) + ": " +
                       Expr(pc + 3, c[pc + 2]);
                pc = After(pc + 3, c[pc + 2]);
            } else if (w == 8 && pc + 1 < n) {
                out += "RESULT: " + Expr(pc + 2, c[pc + 1]);
                pc = After(pc + 2, c[pc + 1]);
            } else {
                out += "?" + std::to_string(w);
                ++pc;
            }
            out += "\n";
        }
        return out;
    }

private:
    // Where the listing goes on after an expression that should occupy words first .. last. An
    // end word pointing backwards or past the code ends the listing, so that a broken layout shows
    // as a wrong listing instead of a hang or a read outside the code.
    int After(int first, int last) const
    {
        const int n = static_cast<int>(m_o.code.size());
        return (last >= first && last < n) ? last + 1 : n;
    }

    // The expression that occupies words first .. last, or a marker when it does not.
    std::string Expr(int first, int last)
    {
        if (last < first || last >= static_cast<int>(m_o.code.size())) {
            return "<bad end " + std::to_string(last) + ">";
        }
        std::vector<std::string> items;
        int start = Walk(last, items);
        std::string s;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            s += (s.empty() ? "" : " ") + *it;
        }
        if (start != first) {
            s += " <starts at " + std::to_string(start) + ", not " + std::to_string(first) + ">";
        }
        return s;
    }

    // Decodes the sub-expression ending at p backwards, pushing its items last first; returns the
    // index of its first word (or -1 when it does not decode).
    int Walk(int p, std::vector<std::string>& items)
    {
        if (p < 0) {
            return -1;
        }
        const int w = m_o.code[p];
        static const char* kOps[] = {"and", "or", "<",  ">",   "<=",  ">=",  "=",
                                     "/=",  "+",  "-",  "*",   "/",   "^",   "@",
                                     "&",   "|",  "\\", "not", "pos", "neg", "~"};
        if (w >= kConstantBase) {
            const int k = w - kConstantBase;
            char buf[32];
            if (k < static_cast<int>(m_o.constants.size())) {
                std::snprintf(buf, sizeof buf, "#%g", m_o.constants[k]);
            } else {
                std::snprintf(buf, sizeof buf, "#?%d", k);
            }
            items.push_back(buf);
            return p;
        }
        if (w < 0) {
            items.push_back("v" + std::to_string(~w));
            return p;
        }
        if (w == 0 && p >= 1) {
            const char* s = m_o.strings.Get(m_o.code[p - 1]);
            items.push_back(std::string("\"") + (s ? s : "?") + "\"");
            return p - 1;
        }
        if ((w == 9 || w == 10) && p >= 2) {
            const std::string arr =
                "[" + std::to_string(m_o.code[p - 2]) + "@" + std::to_string(m_o.code[p - 1]) + "]";
            if (w == 10) {
                items.push_back("&" + arr);
                return p - 2;
            }
            items.push_back(arr);
            return Walk(p - 3, items);
        }
        if (w == 11 && p >= 3) {
            items.push_back("call" + std::to_string(m_o.code[p - 1]) + "(" +
                            std::to_string(m_o.code[p - 2]) + "," +
                            std::to_string(m_o.code[p - 3]) + ")");
            return p - 3;
        }
        if (w >= 12 && w <= 32) {
            items.push_back(kOps[w - 12]);
            const int operands = w >= 29 ? 1 : 2;
            int q = p;
            for (int i = 0; i < operands && q >= 0; ++i) {
                q = Walk(q - 1, items);
            }
            return q;
        }
        if (w >= kFirstBuiltinCode && w < kConstantBase) {
            const BuiltinRow& row = BuiltinTable[w - kFirstBuiltinCode];
            items.push_back(row.name);
            int q = p;
            for (int i = 0; i < row.argCount && q >= 0; ++i) {
                q = Walk(q - 1, items);
            }
            return q;
        }
        items.push_back("?" + std::to_string(w));
        return -1;
    }

    const CompiledObject& m_o;
};

}  // namespace quarvel::testing
