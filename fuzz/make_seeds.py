#!/usr/bin/env python3
"""Writes the generated part of the evaluate seed corpus: for every built-in of lang/builtin_table.cpp
one program whose objects call it with array arguments of every size from 1 to 12 (and with x and a
themselves), and a last object that calls each of those objects. Run from the repository root;
the hand-written seeds beside the generated ones are left alone."""
import os
import re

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


def main():
    out = "fuzz/corpus/evaluate"
    os.makedirs(out, exist_ok=True)
    for name, kinds in rows():
        with open(os.path.join(out, f"builtin_{name}.qv"), "w") as f:
            f.write(program(name, kinds))


if __name__ == "__main__":
    main()
