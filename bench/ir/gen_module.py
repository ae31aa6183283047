#!/usr/bin/env python3
"""Writes a benchmark module of chained two-operand operations.

The module holds functions of `--ops-per-func` operations each (the last one may be shorter), in
all exactly `--ops` operations "bench.add"(%a, %b) : (i32, i32) -> i32, each using the two values
defined before it, so use lists, value numbering and verification all see real chains.
"""

import argparse
import sys


def function_lines(index, count):
    yield f"  func.func @f{index}(%arg0: i32, %arg1: i32) -> i32 {{\n"
    previous, current = "%arg0", "%arg1"
    for i in range(count):
        yield f'    %{i} = "bench.add"({current}, {previous}) : (i32, i32) -> i32\n'
        previous, current = current, f"%{i}"
    yield f"    return {current} : i32\n"
    yield "  }\n"


def module_text(ops, ops_per_func):
    parts = ["module {\n"]
    index = 0
    remaining = ops
    while remaining > 0:
        count = min(ops_per_func, remaining)
        parts.extend(function_lines(index, count))
        remaining -= count
        index += 1
    parts.append("}\n")
    return "".join(parts)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ops", type=int, required=True, help="number of bench.add operations")
    parser.add_argument("--ops-per-func", type=int, default=1000,
                        help="operations per function (default 1000)")
    parser.add_argument("-o", "--output", default="-", help="output file (default stdout)")
    options = parser.parse_args(argv)
    if options.ops < 0 or options.ops_per_func <= 0:
        parser.error("--ops must be >= 0 and --ops-per-func > 0")
    text = module_text(options.ops, options.ops_per_func)
    if options.output == "-":
        sys.stdout.write(text)
    else:
        with open(options.output, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
