#!/usr/bin/env python3
"""Checks run_ir_test.py against a stand-in tool whose behaviour each case chooses."""

import contextlib
import io
import os
import stat
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_ir_test  # noqa: E402

# The stand-in echoes its arguments and its standard input; "--fail" makes it exit 1 after
# writing "oops" to stderr, "-o PATH" writes just the input to PATH, "--drop-comments" prints
# just the input without its comment lines; with "--lossy", "--bytecode-roundtrip" turns "kept"
# into "lost" (a format that loses something).
FAKE_TOOL = textwrap.dedent("""\
    #!/usr/bin/env python3
    import sys
    args = sys.argv[1:]
    data = sys.stdin.read()
    if "--bytecode-roundtrip" in args:
        args.remove("--bytecode-roundtrip")
        if "--lossy" in args:
            data = data.replace("kept", "lost")
    text = "args: " + " ".join(args) + "\\n" + data
    if "-o" in args:
        with open(args[args.index("-o") + 1], "w") as f:
            f.write(data)
    elif "--drop-comments" in args:
        sys.stdout.write("".join(l for l in data.splitlines(True) if not l.startswith("//")))
    elif "--quiet" not in args:
        sys.stdout.write(text)
    if "--fail" in args:
        sys.stderr.write("oops\\n")
        sys.exit(1)
    """)


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tool = os.path.join(self.dir.name, "fake-tool")
        with open(self.tool, "w") as f:
            f.write(FAKE_TOOL)
        os.chmod(self.tool, os.stat(self.tool).st_mode | stat.S_IEXEC)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def check(self, path, update=False, roundtrip=False):
        log = io.StringIO()
        with contextlib.redirect_stdout(log):
            ok = run_ir_test.check_file(self.tool, path, update, roundtrip)
        return ok, log.getvalue()

    def test_output_comparison(self):
        # (file text, expected .out or None, passes?)
        body = "// ARGS: --x\nline\n"
        cases = [
            ("exact output passes", body, "args: --x t.ir\n" + body, True),
            ("a changed line fails", body, "args: --x t.ir\nother\n", False),
            ("a missing .out fails", body, None, False),
            ("stdin '-' is not followed by the file name", "// ARGS: -\nq\n",
             "args: -\n// ARGS: -\nq\n", True),
            ("%s names the file where it stands", "// ARGS: %s --y\n",
             "args: t.ir --y\n// ARGS: %s --y\n", True),
            ("a pipeline feeds each stage what the one before wrote", "// ARGS: --x | --y\n",
             "args: --y\nargs: --x t.ir\n// ARGS: --x | --y\n", True),
            ("a diagnostics test with no output needs no .out",
             "// ARGS: --check-diagnostics --quiet\n", None, True),
            ("a diagnostics test with output fails without .out",
             "// ARGS: --check-diagnostics\n", None, False),
        ]
        for name, text, out, passes in cases:
            with self.subTest(name):
                path = self.write("t.ir", text)
                if os.path.exists(path + ".out"):
                    os.remove(path + ".out")
                if out is not None:
                    self.write("t.ir.out", out)
                ok, log = self.check(path)
                self.assertEqual(ok, passes, log)

    def test_second_run_through_bytecode(self):
        path = self.write("b.ir", "// ARGS: --lossy\nkept\n")
        self.write("b.ir.out", "args: --lossy b.ir\n// ARGS: --lossy\nkept\n")
        ok, log = self.check(path)
        self.assertFalse(ok)
        self.assertIn("goes through bytecode", log)
        self.assertIn("+lost", log)
        # A diagnostics test prints no module, so there is nothing to compare.
        path = self.write("c.ir", "// ARGS: --lossy --check-diagnostics\nkept\n")
        self.write("c.ir.out", "args: --lossy --check-diagnostics c.ir\n"
                               "// ARGS: --lossy --check-diagnostics\nkept\n")
        self.assertTrue(self.check(path)[0])

    def test_diff_is_shown(self):
        path = self.write("d.ir", "// ARGS:\nnew\n")
        self.write("d.ir.out", "args: d.ir\n// ARGS:\nold\n")
        ok, log = self.check(path)
        self.assertFalse(ok)
        self.assertIn("-old\n", log)
        self.assertIn("+new\n", log)

    def test_exit_status_and_stderr(self):
        text = "// ARGS: --fail --quiet\n// EXIT: 1\n"
        path = self.write("e.ir", text)
        self.assertTrue(self.check(path)[0])
        self.write("e.ir.err", "oops\n")
        self.assertTrue(self.check(path)[0])
        self.write("e.ir.err", "something else\n")
        ok, log = self.check(path)
        self.assertFalse(ok)
        self.assertIn("+oops", log)
        # Without the EXIT line the failure status is a failure of the test.
        path = self.write("f.ir", "// ARGS: --fail --quiet\n")
        ok, log = self.check(path)
        self.assertFalse(ok)
        self.assertIn("exit status 1, expected 0", log)
        self.assertIn("oops", log)

    def test_output_file(self):
        path = self.write("o.ir", "// ARGS: -o %t\nbody\n")
        self.write("o.ir.out", "// ARGS: -o %t\nbody\n")
        ok, log = self.check(path)
        self.assertTrue(ok, log)
        self.write("o.ir.out", "// ARGS: -o %t\nother\n")
        ok, log = self.check(path)
        self.assertFalse(ok)
        self.assertIn("+body", log)

    def test_update_rewrites_expected_files(self):
        path = self.write("u.ir", "// ARGS: --fail\n// EXIT: 1\n")
        self.write("u.ir.err", "stale\n")
        ok, log = self.check(path, update=True)
        self.assertTrue(ok, log)
        with open(path + ".out") as f:
            self.assertEqual(f.read(), "args: --fail u.ir\n// ARGS: --fail\n// EXIT: 1\n")
        with open(path + ".err") as f:
            self.assertEqual(f.read(), "oops\n")
        self.assertTrue(self.check(path)[0])
        # An exit status is never "updated": it is the test's claim.
        path = self.write("v.ir", "// ARGS: --fail\n")
        self.assertFalse(self.check(path, update=True)[0])

    def test_roundtrip(self):
        path = self.write("r.ir", "// ARGS: --drop-comments\n// note\nx\n")
        ok, log = self.check(path, roundtrip=True)
        self.assertTrue(ok, log)
        path = self.write("s.ir", "// ARGS: --quiet\nx\n")
        ok, log = self.check(path, roundtrip=True)
        self.assertFalse(ok)
        self.assertIn("-x", log)

if __name__ == "__main__":
    unittest.main()
