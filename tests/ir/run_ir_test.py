#!/usr/bin/env python3
"""Runs one IR test file through tosa-opt and compares what it produces with what the file expects.

The conventions are described in tests/ir/README.md. In short: the first line may hold
`// ARGS: ...`, a leading comment line may hold `// EXIT: N`; the expected standard output is in
FILE.out and, when it exists, the expected standard error in FILE.err. `--update` (or
OZREL_UPDATE_IR_TESTS=1) rewrites those files from the actual output after a reviewed change.
"""

import argparse
import difflib
import os
import shlex
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 120


class TestSpec:
    """What a test file asks for: the tool arguments and the exit status."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self.args = []
        self.exit_code = 0
        self.errors = []
        lines = self.data.decode("utf-8", errors="replace").splitlines()
        if lines and lines[0].startswith("// ARGS:"):
            try:
                self.args = shlex.split(lines[0][len("// ARGS:"):])
            except ValueError as e:
                self.errors.append(f"{path}:1: bad ARGS line: {e}")
        # Directives live in the leading block of comment lines only, so a directive-like text
        # deeper in a test never changes how it runs.
        for number, line in enumerate(lines, 1):
            if not line.startswith("//"):
                break
            if line.startswith("// EXIT:"):
                value = line[len("// EXIT:"):].strip()
                if not value.isdigit():
                    self.errors.append(f"{path}:{number}: bad EXIT line: '{value}'")
                else:
                    self.exit_code = int(value)

    @property
    def prints_module(self):
        """True when the tool's output is a module printed as text."""
        return not any(a in ("--emit-bytecode", "--check-diagnostics", "--help", "-h")
                       for a in self.args)

    @property
    def output_optional(self):
        """A diagnostics test or one expected to fail may omit FILE.out: stdout is then empty."""
        return "--check-diagnostics" in self.args or self.exit_code != 0


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return None


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("utf-8", errors="surrogateescape"))


def show_diff(expected, actual, expected_name):
    diff = difflib.unified_diff(
        expected.splitlines(keepends=True),
        actual.splitlines(keepends=True),
        fromfile=expected_name,
        tofile="actual",
    )
    for line in diff:
        sys.stdout.write(line if line.endswith("\n") else line + "\n\\ No newline at end of file\n")


def strip_comment_lines(text):
    """The input with its whole-line `//` comments removed: what a round trip prints."""
    kept = [l for l in text.splitlines(keepends=True) if not l.lstrip().startswith("//")]
    return "".join(kept)


def stages(spec, name, temp_path, extra):
    """The command lines of the pipeline the ARGS line describes, split at `|` arguments.

    The first stage gets the file's name appended unless it names its input; later stages read
    what the stage before them wrote; the last one also gets the `extra` arguments."""
    result = [[]]
    for a in spec.args:
        if a == "|":
            result.append([])
        else:
            result[-1].append(a)
    first = result[0]
    if not any("%s" in a or a == "-" for a in first):
        first.append(name)
    result[-1].extend(extra)
    return [[a.replace("%s", name).replace("%t", temp_path) for a in stage] for stage in result]


def run(tool, spec, temp_path, extra=()):
    directory = os.path.dirname(os.path.abspath(spec.path))
    commands = stages(spec, os.path.basename(spec.path), temp_path, list(extra))
    data = spec.data
    stderr = b""
    code = None
    for number, args in enumerate(commands):
        try:
            proc = subprocess.run(
                [tool] + args,
                input=data,
                cwd=directory,
                capture_output=True,
                timeout=TIMEOUT_SECONDS,
            )
        except subprocess.TimeoutExpired:
            return None, "", f"tool timed out after {TIMEOUT_SECONDS} s", commands
        stderr += proc.stderr
        code = proc.returncode
        data = proc.stdout
        # Only the last stage may fail as the test expects; an earlier failure ends the run.
        if code != 0 and number + 1 < len(commands):
            break
    stdout = data.decode("utf-8", errors="replace")
    return code, stdout, stderr.decode("utf-8", errors="replace"), commands


def check_file(tool, path, update, roundtrip):
    spec = TestSpec(path)
    if spec.errors:
        for e in spec.errors:
            print(e)
        return False

    with tempfile.TemporaryDirectory() as tmp:
        temp_path = os.path.join(tmp, "output")
        code, stdout, stderr, args = run(tool, spec, temp_path)
        uses_temp = any("%t" in a for a in spec.args)
        output = stdout
        if uses_temp:
            # The output under test went to the file; the tool must keep stdout clean.
            if stdout:
                print(f"{path}: the tool wrote to stdout although its output went to a file:")
                print(stdout)
                return False
            output = read_text(temp_path) or ""

    command = " | ".join(shlex.join([os.path.basename(tool)] + a) for a in args)
    ok = True
    if code != spec.exit_code:
        print(f"{path}: exit status {code}, expected {spec.exit_code}")
        ok = False

    out_path = path + ".out"
    err_path = path + ".err"
    if roundtrip:
        expected = strip_comment_lines(spec.data.decode("utf-8", errors="replace"))
        if output != expected:
            print(f"{path}: the output differs from the input (comment lines aside):")
            show_diff(expected, output, path)
            ok = False
    else:
        expected = read_text(out_path)
        if expected is None and spec.output_optional and not output:
            pass
        elif update:
            if expected != output:
                write_text(out_path, output)
                print(f"updated {out_path}")
        elif expected is None and spec.output_optional:
            print(f"{path}: expected no output, got:")
            show_diff("", output, "(no output)")
            ok = False
        elif expected is None:
            print(f"{path}: missing {os.path.basename(out_path)}; run with --update to create it")
            ok = False
        elif output != expected:
            print(f"{path}: output differs from {os.path.basename(out_path)}:")
            show_diff(expected, output, out_path)
            ok = False

    expected_err = read_text(err_path)
    if expected_err is not None:
        if update:
            if expected_err != stderr:
                write_text(err_path, stderr)
                print(f"updated {err_path}")
        elif stderr != expected_err:
            print(f"{path}: standard error differs from {os.path.basename(err_path)}:")
            show_diff(expected_err, stderr, err_path)
            ok = False

    # What prints a module must print the same after the module went through bytecode.
    if ok and code == 0 and output and not uses_temp and spec.prints_module:
        with tempfile.TemporaryDirectory() as tmp:
            code2, output2, stderr2, _ = run(tool, spec, os.path.join(tmp, "output"),
                                             ["--bytecode-roundtrip"])
        if code2 != 0 or output2 != output:
            print(f"{path}: the output changes when the module goes through bytecode "
                  f"(--bytecode-roundtrip, exit status {code2}):")
            show_diff(output, output2, "text output")
            if stderr2:
                sys.stdout.write(stderr2 if stderr2.endswith("\n") else stderr2 + "\n")
            ok = False

    if not ok:
        print(f"command: {command}")
        if stderr and expected_err is None:
            print("standard error:")
            sys.stdout.write(stderr if stderr.endswith("\n") else stderr + "\n")
    return ok


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="path of the tosa-opt executable")
    parser.add_argument("--update", action="store_true",
                        help="rewrite FILE.out (and an existing FILE.err) from the actual output")
    parser.add_argument("--roundtrip", action="store_true",
                        help="expect the output to be the input without its comment lines")
    parser.add_argument("files", nargs="+", help="IR test files")
    options = parser.parse_args(argv)
    update = options.update or os.environ.get("OZREL_UPDATE_IR_TESTS") == "1"
    # The tool runs in each test's directory, so a relative path must be resolved here.
    tool = os.path.abspath(options.tool)
    if not os.access(tool, os.X_OK):
        print(f"no executable tool at {tool}")
        return 1
    failed = [f for f in options.files
              if not check_file(tool, f, update, options.roundtrip)]
    if failed and len(options.files) > 1:
        print(f"{len(failed)} of {len(options.files)} files failed:")
        for f in failed:
            print(f"  {f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
