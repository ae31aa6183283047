#!/usr/bin/env python3
"""Times `tosa-opt --canonicalize` on modules of chained shape operations over constant shapes.

Each function starts from two tosa.const_shape values and chains shape arithmetic on them, so the
whole chain folds step by step to constants. The figures show whether folding grows linearly with
the number of operations (ten times the operations should take at most eleven times as long).

    shape_chain_bench.py TOSA_OPT [SIZE ...]     (default sizes: 10000 100000)
"""
import os
import subprocess
import sys
import tempfile
import time

OPS = ["add_shape", "max_shape", "min_shape", "mul_shape", "sub_shape"]
CHAIN = 100  # operations per function


def module_text(num_ops):
    shape = "!tosa.shape<2>"
    binary = f"({shape}, {shape}) -> {shape}"
    lines = []
    for f in range(max(1, num_ops // CHAIN)):
        lines.append(f"func.func @f{f}() -> {shape} {{")
        lines.append(f"  %a = tosa.const_shape {{values = dense<[1, 2]> : tensor<2xindex>}} : () -> {shape}")
        lines.append(f"  %b = tosa.const_shape {{values = dense<[3, 1]> : tensor<2xindex>}} : () -> {shape}")
        prev = "%a"
        for i in range(CHAIN - 2):
            # mul and add on small values stay far from overflow: the operand is always %b or %a.
            op = OPS[i % len(OPS)]
            other = "%b" if op != "mul_shape" else "%a"
            lines.append(f"  %{i} = tosa.{op} {prev}, {other} : {binary}")
            prev = f"%{i}"
        lines.append(f"  return {prev} : {shape}")
        lines.append("}")
    return "\n".join(lines) + "\n"


def best_time(tool, path, repeat=3):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run([tool, "--canonicalize", path], check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tool = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [10000, 100000]
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in sizes:
            path = os.path.join(tmp, f"shape-{n}.ir")
            with open(path, "w") as out:
                out.write(module_text(n))
            t = best_time(tool, path)
            results.append((n, t))
            print(f"shape chain {n:>8} ops: {t:.3f} s  ({t / n * 1e9:.0f} ns/op, parse+verify+fold+print)")
    for (n0, t0), (n1, t1) in zip(results, results[1:]):
        print(f"growth {n0} -> {n1}: x{t1 / t0:.2f} time for x{n1 / n0:.0f} operations")
    return 0


if __name__ == "__main__":
    sys.exit(main())
