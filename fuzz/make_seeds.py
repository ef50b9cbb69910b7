#!/usr/bin/env python3
"""Writes the generated part of the evaluate and rows seed corpora: for every built-in of lang/builtin_table.cpp
one program whose objects call it with array arguments of every size from 1 to 12 (and with x and a
themselves), and a last object that calls each of those objects. Run from the repository root;
the hand-written seeds beside the generated ones are left alone.

With --large FOLDER it writes instead the seeds of a large-input run (-max_len=400000
-len_control=0): long operator chains and unions, nesting at and past the limits, many
statements, large arrays filled by an initialisation and by a loop, many objects and deep chains
of calls. They are tens of kilobytes each, so they are not committed."""
import os
import re
import sys

ROW = re.compile(r'\{"([a-z0-9]+)", (\d+), \{([^}]*)\}')
KIND_ARRAY = "kArgArray"


def rows():
    with open("lang/builtin_table.cpp") as f:
        for m in ROW.finditer(f.read()):
            kinds = [k.strip() for k in m.group(3).split(",")][: int(m.group(2))]
            yield m.group(1), kinds


def program(name, kinds):
    arrays = sum(1 for k in kinds if k == KIND_ARRAY)
    objs = []
    for size in range(1, 13):
        lines = [f"t{size}(x[3],a[2])", "{"]
        if arrays:
            decl = ", ".join(f"p{i}[{size}]" for i in range(arrays))
            lines.append(f"  array {decl};")
            for i in range(arrays):
                vals = ", ".join(str(((i + 1) * (j + 2)) % 7 - 3 + 0.5 * (j % 2)) for j in range(size))
                lines.append(f"  p{i} = [{vals}];")
        args, ai = [], 0
        for k in kinds:
            if k == KIND_ARRAY:
                args.append(f"p{ai}")
                ai += 1
            else:
                args.append(f"x[{len(args) % 3 + 1}] + {len(args)}")
        lines.append(f"  t{size} = {name}({', '.join(args)});")
        lines.append("}")
        objs.append("\n".join(lines))
    # x and a themselves as the array arguments (they may be written by shape operations).
    args = []
    for i, k in enumerate(kinds):
        args.append(("x" if i % 2 == 0 else "a") if k == KIND_ARRAY else f"a[1] * {i}")
    objs.append(f"direct(x[3],a[2])\n{{\n  direct = {name}({', '.join(args)});\n}}")
    calls = " + ".join(f"t{s}(x, a)" for s in range(1, 13))
    objs.append(f"all(x[3],a[2])\n{{\n  all = {calls} + direct(x, a);\n}}")
    return "\n\n".join(objs) + "\n"


def large(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "chain.qv": "o(x[1],a[0]) { v = x[1]; o = v" + "+v" * 20000 + "; }\n",
        "chain_split.qv": "o(x[1],a[0]) { v = x[1]; s = 0;"
        + "".join(" s = s" + "+v" * 150 + ";" for _ in range(200)) + " o = s; }\n",
        "parens.qv": "o(x[1],a[0]) { o = " + "(" * 199 + "x[1]" + ")" * 199 + "; }\n",
        "parens_over.qv": "o(x[1],a[0]) { o = " + "(" * 5000 + "x[1]" + ")" * 5000 + "; }\n",
        "ifs.qv": "o(x[1],a[0]) { " + "if x[1] > 0 then " * 200 + "t = 1;" + " endif;" * 200
        + " o = 1; }\n",
        "statements.qv": "o(x[1],a[0]) { i = 0;" + " i = i + 1;" * 10000 + " o = i; }\n",
        "literal_sum.qv": "o(x[1],a[0]) { o = x[1]" + "+1" * 150000 + "; }\n",
        "union.qv": "o(x[3],a[0]) { array c[3]; c = [0, 0, 0]; o = qvsphere(x, c, 1)"
        + " | qvsphere(x, c, 0.5)" * 8000 + "; }\n",
        "parens_1000.qv": "o(x[1],a[0]) { o = " + "(" * 1000 + "x[1]" + ")" * 1000 + "; }\n",
        "array_init.qv": "o(x[1],a[0]) { array b[100000]; b = [" + ",".join(["1"] * 100000)
        + "]; o = b[x[1]]; }\n",
        "array_loop.qv": "o(x[1],a[0]) { array b[300000]; i = 1; while i <= 300000 loop "
        "b[i] = i; i = i + 1; endloop; o = b[x[1]]; }\n",
    }
    chain = "o1(x[1],a[0]) { o1 = x[1]; }\n"
    fib = chain + "o2(x[1],a[0]) { o2 = o1(x, 0); }\n"
    for k in range(2, 70):
        chain += f"o{k}(x[1],a[0]) {{ o{k} = o{k - 1}(x, 0) + 1; }}\n"
    for k in range(3, 40):
        fib += f"o{k}(x[1],a[0]) {{ o{k} = o{k - 1}(x, 0) + o{k - 2}(x, 0); }}\n"
    seeds["many_objects.qv"] = chain
    seeds["fib_calls.qv"] = fib
    deep = "o1(x[1],a[0]) { o1 = x[1]; }\n"
    for k in range(2, 1100):
        deep += f"o{k}(x[1],a[0]) {{ o{k} = o{k - 1}(x, 0) + 1; }}\n"
    seeds["deep_calls.qv"] = deep
    seeds["independent_objects.qv"] = "".join(
        f"o{k}(x[1],a[0]) {{ o{k} = x[1] + {k}; }}\n" for k in range(1, 9000))
    for name, text in seeds.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--large":
        large(sys.argv[2])
        return
    # The evaluate seeds, and the same programs for the row target, which compares every built-in's
    # row form (and its lane-by-lane path) with the per-point evaluator.
    for out in ("fuzz/corpus/evaluate", "fuzz/corpus/rows"):
        os.makedirs(out, exist_ok=True)
        for name, kinds in rows():
            with open(os.path.join(out, f"builtin_{name}.qv"), "w") as f:
                f.write(program(name, kinds))


if __name__ == "__main__":
    main()
