#!/usr/bin/env python3
"""Times `tosa-opt` on a chain of elementwise operations against the peer program on the same graph.

The chain holds N operations cycling add, mul, sub, abs over tensor<1x64x56x56xf32>; every tenth
takes a 1x64x1x1 constant as its second operand and every mul takes its shift operand from a
constant. `tosa-opt` runs as a whole process (read, verify, print to /dev/null). The peer
(onnx_peer.py in the peer directory) loads, checks and infers shapes on the same graph; it runs
with /usr/bin/python3 when the directory holds it and that interpreter has the onnx module, and is
skipped with a message otherwise. The two programs take turns, REPEAT runs each (7 by default),
and the best run of each gives the figures.

    chain_bench.py --tosa-opt PATH [--peer-dir DIR] [--repeat N] [SIZE ...]   (default 10000 100000)
    chain_bench.py --write FILE SIZE       (writes the chain of SIZE operations, for other benchmarks)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

TENSOR = "tensor<1x64x56x56xf32>"
CONST = "tensor<1x64x1x1xf32>"
SHIFT = "tensor<1xi8>"
PEER_PYTHON = "/usr/bin/python3"


def chain_lines(n):
    yield f"func.func @chain(%arg0: {TENSOR}) -> {TENSOR} {{\n"
    current = "%arg0"
    for i in range(n):
        kind = ("add", "mul", "sub", "abs")[i % 4]
        if kind == "abs":
            yield f"  %v{i} = tosa.abs {current} : ({TENSOR}) -> {TENSOR}\n"
        else:
            other, other_type = "%arg0", TENSOR
            if i % 10 == 0:
                yield (f'  %c{i} = "tosa.const"() <{{values = dense<0.5> : {CONST}}}> '
                       f": () -> {CONST}\n")
                other, other_type = f"%c{i}", CONST
            if kind == "mul":
                yield (f'  %s{i} = "tosa.const"() <{{values = dense<0> : {SHIFT}}}> '
                       f": () -> {SHIFT}\n")
                yield (f"  %v{i} = tosa.mul {current}, {other}, %s{i} : "
                       f"({TENSOR}, {other_type}, {SHIFT}) -> {TENSOR}\n")
            else:
                yield (f"  %v{i} = tosa.{kind} {current}, {other} : "
                       f"({TENSOR}, {other_type}) -> {TENSOR}\n")
        current = f"%v{i}"
    yield f"  return {current} : {TENSOR}\n"
    yield "}\n"


def timed_run(tool, path):
    """The wall time of `tosa-opt --timing PATH` as a whole process, in seconds, with the phases
    that run reported, in seconds by name."""
    start = time.perf_counter()
    run = subprocess.run([tool, "--timing", path], check=True, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    phases = {m.group(1): float(m.group(2))
              for m in re.finditer(r"^\s+(\w+)\s+([0-9.]+) s$", run.stderr, re.MULTILINE)}
    return elapsed, phases


def peer_unavailable(peer_dir):
    """Why the peer cannot run here, or None when it can."""
    script = os.path.join(peer_dir, "onnx_peer.py")
    if not os.path.isfile(script):
        return f"no peer program at {script}"
    if not os.access(PEER_PYTHON, os.X_OK):
        return f"no {PEER_PYTHON}"
    probe = subprocess.run([PEER_PYTHON, "-c", "import onnx"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return f"{PEER_PYTHON} cannot import onnx (Debian package python3-onnx)"
    return None


def peer_run(peer_dir, n):
    """The peer's load + check + infer time per node, in µs, and its report line."""
    script = os.path.join(peer_dir, "onnx_peer.py")
    run = subprocess.run([PEER_PYTHON, script, str(n)], check=True, stdout=subprocess.PIPE,
                         text=True)
    line = run.stdout.strip()
    phases = {m.group(1): float(m.group(2))
              for m in re.finditer(r"(load|check|infer) ([0-9.]+) us/node", line)}
    if set(phases) != {"load", "check", "infer"}:
        raise RuntimeError(f"unexpected peer output: {line!r}")
    return sum(phases.values()), line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tosa-opt", help="the tosa-opt binary")
    parser.add_argument("--write", metavar="FILE", help="only write the chain of SIZE operations")
    parser.add_argument("--peer-dir", default="", help="directory holding onnx_peer.py")
    parser.add_argument("--repeat", type=int, default=7, help="runs per figure; the best is kept")
    parser.add_argument("sizes", type=int, nargs="*", default=[10000, 100000])
    options = parser.parse_args()
    if options.write:
        if len(options.sizes) != 1:
            parser.error("--write takes exactly one SIZE")
        with open(options.write, "w") as out:
            out.writelines(chain_lines(options.sizes[0]))
        return 0
    if not options.tosa_opt:
        parser.error("--tosa-opt is required")

    why_not = peer_unavailable(options.peer_dir) if options.peer_dir else "no peer directory given"
    if why_not:
        print(f"peer skipped: {why_not}")
    with tempfile.TemporaryDirectory() as tmp:
        for n in options.sizes:
            path = os.path.join(tmp, f"chain-{n}.ir")
            with open(path, "w") as out:
                out.writelines(chain_lines(n))
            # The two programs take turns, so a change in the machine's speed during the runs
            # reaches both; the best run of each is kept.
            whole, phases, peer, line = None, {}, None, ""
            for _ in range(options.repeat):
                elapsed, run_phases = timed_run(options.tosa_opt, path)
                if whole is None or elapsed < whole:
                    whole, phases = elapsed, run_phases
                if not why_not:
                    per_node, run_line = peer_run(options.peer_dir, n)
                    if peer is None or per_node < peer:
                        peer, line = per_node, run_line
            ours = whole / n * 1e6
            detail = ", ".join(f"{name} {phases[name] / n * 1e6:.2f}"
                               for name in ("read", "parse", "verify", "print", "teardown")
                               if name in phases)
            print(f"tosa-opt  n={n:>7}: {ours:.2f} us/op as a whole process ({detail} us/op)")
            if why_not:
                continue
            print(f"peer      n={n:>7}: {peer:.2f} us/node load+check+infer ({line})")
            print(f"ratio     n={n:>7}: tosa-opt is {peer / ours:.2f} times faster than the peer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
