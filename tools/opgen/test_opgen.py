#!/usr/bin/env python3
"""Bad tables and the messages opgen must give for them, with nothing written.

Each case is a vocabulary and a family table (small, built on the fixture
below); opgen runs as the build runs it, in a fresh directory. A bad case must
exit with status 1, print exactly `opgen: error: FILE:LINE: message` and leave
the output directory empty. The good cases check what a table turns into.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OPGEN = os.path.join(HERE, "opgen.py")

VOCAB = """\
elements Num
  test: isNumber

type T
  summary: tensor
  class: ::ozrel::TensorType
  pred: isTensorOf($self, @Num)

attr I32Attr
  summary: 32-bit integer
  storage: ::ozrel::IntegerAttr
  pred: isa<::ozrel::IntegerAttr>($self)

trait Pure
  cpp: ::ozrel::OpTrait::Pure

trait BytecodeOpInterface
  cpp: ::ozrel::BytecodeOpInterface::Trait

traitset Plain
  traits: Pure

hook verify
  doc: Own checks.
  decl: ::brenvo::LogicalResult verify()
"""

GOOD_OP = """\
op AOp tosa.a
  doc: An operation.
  operand input: T
  result output: T
  traits: Plain
  syntax: default
"""


def run(vocab, tables):
    """(exit status, stderr, files written) of opgen over the given texts."""
    with tempfile.TemporaryDirectory() as tmp:
        vocab_path = os.path.join(tmp, "Constraints.ops")
        with open(vocab_path, "w") as f:
            f.write(vocab)
        paths = []
        for name, text in tables:
            path = os.path.join(tmp, name)
            with open(path, "w") as f:
                f.write(text)
            paths.append(name)
        out = os.path.join(tmp, "out")
        proc = subprocess.run([sys.executable, OPGEN, "--constraints", "Constraints.ops",
                               "--out", out] + paths, cwd=tmp, capture_output=True, text=True)
        written = {}
        for root, _, files in os.walk(out):
            for name in files:
                path = os.path.join(root, name)
                with open(path) as f:
                    written[os.path.relpath(path, out)] = f.read()
        return proc.returncode, proc.stderr, written


# (what it shows, vocabulary, family table, expected message after "opgen: error: ")
BAD = [
    ("a key indented under doc is refused, not glued onto the doc text",
     VOCAB, """\
op AOp tosa.a
  doc: An operation.
    operand extra: T
  result output: T
  syntax: default
""", "F.ops:3: 'operand extra' is indented deeper than its sibling keys, so it would continue "
         "the value of 'doc' (line 2); indent it by 2"),
    ("a line indented less than its siblings",
     VOCAB, "op AOp tosa.a\n  doc: x\n operand input: T\n  syntax: default\n",
     "F.ops:3: indented less than the keys above it (1 spaces, not 2)"),
    ("an unknown builder",
     VOCAB, GOOD_OP + "  builder: inferred\n",
     "F.ops:7: unknown builder 'inferred' (expected 'custom on|pending (PARAMS)', "
     "'result-type-from ATTR', 'infer' or 'infer typed')"),
    ("a builder that derives its type from a missing attribute",
     VOCAB, GOOD_OP + "  builder: result-type-from value\n",
     "F.ops:7: 'builder: result-type-from value' names no attribute"),
    ("a checker without its number",
     VOCAB.replace("  summary: tensor\n", "  checker: check_tensor\n  summary: tensor\n"), GOOD_OP,
     "Constraints.ops:5: checker 'check_tensor' lacks its number (checkers are numbered by "
     "first use)"),
    ("a checker numbered otherwise than by first use",
     VOCAB.replace("  summary: tensor\n",
                   "  checker: __ozrel_vek_local_type_constraint_TosaOps2\n  summary: tensor\n"),
     GOOD_OP,
     "Constraints.ops:5: checker '__ozrel_vek_local_type_constraint_TosaOps2' of type T is "
     "numbered 1 by first use (AOp): write '__ozrel_vek_local_type_constraint_TosaOps1' or "
     "leave the line out"),
    ("two variadic operand groups",
     VOCAB, """\
op AOp tosa.a
  operand lhs: T variadic
  operand rhs: T variadic
  syntax: default
""", "F.ops:1: AOp has 2 variadic operand groups (lhs, rhs): their sizes could not be told "
         "apart"),
    ("a key given twice",
     VOCAB, GOOD_OP + "  syntax: generic\n", "F.ops:7: 'syntax' is given twice (first at line 6)"),
    ("a hook given twice",
     VOCAB, GOOD_OP + "  hook verify: on\n  hook verify: pending\n",
     "F.ops:8: 'hook verify' is given twice (first at line 7)"),
    ("two values of one name",
     VOCAB, GOOD_OP.replace("result output", "result input"),
     "F.ops:1: AOp names two of its values 'input'"),
    ("an unknown trait inside a trait set",
     VOCAB + "\ntraitset Broken\n  traits: Pure, Missing\n",
     GOOD_OP, "Constraints.ops:28: unknown trait 'Missing'"),
    ("a trait set containing itself",
     VOCAB + "\ntraitset Loop\n  traits: Pure, Loop\n",
     GOOD_OP, "Constraints.ops:28: trait set Loop contains itself"),
    ("a trait given twice once sets are spliced",
     VOCAB, GOOD_OP.replace("traits: Plain", "traits: Plain, Pure"),
     "F.ops:5: trait Pure is declared twice"),
    ("an unknown element set",
     VOCAB.replace("@Num", "@Nums"), GOOD_OP, "Constraints.ops:7: unknown element set '@Nums'"),
    ("an unknown key in a vocabulary entry",
     VOCAB.replace("  cpp: ::ozrel::OpTrait::Pure\n", "  cpp: ::ozrel::OpTrait::Pure\n  need: x\n"),
     GOOD_OP, "Constraints.ops:16: unknown key 'need' in trait Pure"),
    ("an unknown shared inference",
     VOCAB, GOOD_OP + "  infer: elementwise\n",
     "F.ops:7: unknown shared inference 'elementwise' (expected 'broadcast')"),
    ("a hook the vocabulary does not declare",
     VOCAB, GOOD_OP + "  hook verifyRegions: on\n", "F.ops:7: unknown hook 'verifyRegions'"),
    ("a hook without its declaration",
     VOCAB + "\nhook fold\n  doc: Folds.\n", GOOD_OP, "Constraints.ops:27: hook fold lacks 'decl'"),
    ("the shared inference beside its own hook",
     VOCAB + "\nhook inferReturnTypeComponents\n  decl: static int infer()\n",
     GOOD_OP + "  infer: broadcast\n  hook inferReturnTypeComponents: on\n",
     "F.ops:7: 'infer: broadcast' defines inferReturnTypeComponents: drop its hook line"),
    ("an enumeration syntax without an attribute of the enumeration",
     VOCAB, GOOD_OP.replace("syntax: default", "syntax: enum RoundingMode"),
     "F.ops:6: 'syntax: enum RoundingMode' needs exactly one attribute of that enumeration, "
     "AOp has 0"),
    ("availability stated by half",
     VOCAB, GOOD_OP + "  profiles: pro_int\n", "F.ops:1: AOp states profiles without extensions"),
    ("an operation without syntax",
     VOCAB, GOOD_OP.replace("  syntax: default\n", ""), "F.ops:1: AOp has no 'syntax'"),
    ("attributes without the bytecode interface",
     VOCAB, GOOD_OP + "  attr axis: I32Attr\n",
     "F.ops:1: AOp must declare BytecodeOpInterface exactly when it has attributes"),
]


def check_bad():
    failures = []
    for what, vocab, table, message in BAD:
        code, err, written = run(vocab, [("F.ops", table)])
        expected = "opgen: error: %s\n" % message
        if code != 1 or err != expected or written:
            failures.append("%s:\n  expected status 1, nothing written and\n    %s  got status %d, "
                            "%d files and\n    %s" % (what, expected, code, len(written),
                                                      err or "(no message)\n"))
    # A fault in the second table leaves the first one's files unwritten too.
    code, err, written = run(VOCAB, [("A.ops", GOOD_OP),
                                     ("B.ops", GOOD_OP.replace("AOp tosa.a", "BOp tosa.b")
                                      + "  builder: inferred\n")])
    if code != 1 or written or not err.startswith("opgen: error: B.ops:7: unknown builder"):
        failures.append("a bad second table: status %d, %d files, %s" % (code, len(written), err))
    # The same class in two tables.
    code, err, _ = run(VOCAB, [("A.ops", GOOD_OP), ("B.ops", GOOD_OP)])
    if err != "opgen: error: B.ops:1: AOp is already defined at A.ops:1\n":
        failures.append("a class defined twice: %s" % err)
    return failures


def check_good():
    failures = []
    table = GOOD_OP.replace("  traits: Plain\n",
                            "  traits: Plain,\n          BytecodeOpInterface\n  attr axis: I32Attr\n") + \
        "  promises: ShardingInterface\n  hook verify: on\n"
    code, err, written = run(VOCAB, [("F.ops", table)])
    if code != 0:
        return ["a good table fails: %s" % err]
    header = written.get(os.path.join("tosa", "F.h"), "")
    # The set is spliced in place and the continuation line keeps its trait.
    pure = header.find("::ozrel::OpTrait::Pure,")
    bytecode = header.find("::ozrel::BytecodeOpInterface::Trait,")
    if not 0 <= pure < bytecode:
        failures.append("trait set not spliced in order:\n%s" % header)
    if "  ::brenvo::LogicalResult verify();" not in header:
        failures.append("the vocabulary's hook declaration is missing:\n%s" % header)
    if "// Declared at F.ops:1." not in header:
        failures.append("the class lacks its source comment")
    checkers = written.get("ConstraintCheckers.cpp", "")
    if "isTensorOf(type, isNumber)" not in checkers:
        failures.append("element set not composed into the predicate:\n%s" % checkers)
    if "__ozrel_vek_local_type_constraint_TosaOps1(" not in checkers or \
            "// Declared at Constraints.ops:4." not in checkers:
        failures.append("checker not numbered or not commented:\n%s" % checkers)
    registration = written.get(os.path.join("tosa", "TosaOpsRegistration.h"), "")
    if "#define TOSA_PROMISED_SHARDINGINTERFACE AOp" not in registration:
        failures.append("promised interface not listed:\n%s" % registration)
    source = written.get("F.cpp", "")
    if "template void registerOperation<AOp>(::ozrel::Dialect &dialect);" not in source:
        failures.append("the family source does not instantiate its model")
    return failures


def main():
    failures = check_bad() + check_good()
    for failure in failures:
        print("FAIL: " + failure)
    print("%s: %d failures" % (os.path.basename(__file__), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
