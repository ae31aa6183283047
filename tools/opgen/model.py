"""The model of the tables: the vocabulary and the operations, checked whole
before anything is written."""

import os
import re

from reader import TableError, read_blocks

PROMISABLE = {"ShardingInterface": "::ozrel::shard::ShardingInterface"}
SYNTAX_KINDS = ("default", "default-unresolved", "generic", "enum", "custom", "operands-types")


CHECKER_STEM = "__ozrel_vek_local_%s_constraint_TosaOps"

# The first words of the keys each kind of entry may hold (the reader refuses
# a continuation line that starts with one of them).
OP_KEYS = {"doc", "operand", "result", "attr", "region", "traits", "hook", "zero-point", "check",
           "builder", "member", "adaptor-member", "syntax", "result-names", "parsed-properties", "terminator",
           "infer", "promises", "profiles", "extensions"}
VOCAB_KEYS = {
    "type": {"checker", "summary", "class", "pred"},
    "attr": {"checker", "summary", "storage", "value", "get", "set", "constant", "kind", "pred",
             "narrows"},
    "region": {"checker", "summary", "pred"},
    "trait": {"cpp", "include", "needs", "members"},
    "traitset": {"traits"},
    "elements": {"test"},
    "hook": {"doc", "decl", "include"},
}


class Hook:
    """A hand-written hook: its declaration, by the trait that selects a form."""

    def __init__(self, block):
        self.name = block.header
        self.decls = {}  # trait name or None -> declaration
        self.doc = ""
        self.include = None
        seen = set()
        for line, key, value in block.entries:
            words = key.split()
            where = block.where(line)
            if key in seen:
                raise TableError(where, "'%s' is given twice in hook %s" % (key, self.name))
            seen.add(key)
            if words[0] == "decl":
                # A wrapped declaration reads as one line; its continuation
                # lines are joined with a space.
                decl = value.replace("( ", "(")
                self.decls[words[1] if len(words) == 2 else None] = decl
            elif key == "doc":
                self.doc = value
            elif key == "include":
                self.include = value
            else:
                raise TableError(where, "unknown key '%s' in hook %s" % (key, self.name))
        if None not in self.decls:
            raise TableError(block.where(), "hook %s lacks 'decl'" % self.name)

    def decl_for(self, op):
        for trait, decl in self.decls.items():
            if trait is not None and op.has_active(trait):
                return decl
        return self.decls[None]


def known_keys(kind):
    return OP_KEYS if kind == "op" else VOCAB_KEYS.get(kind, set())


class Constraint:
    """What the three kinds of checked constraint share: a name, a checker
    (numbered by first use, see number_checkers) and a summary."""

    def __init__(self, block, kind, fields):
        self.name = block.header
        self.category = kind
        self.where = block.where()
        self.summary = fields.get("summary", "")
        self.written_checker = fields.get("checker")
        self.checker_where = block.where(block.line_of("checker"))
        if self.written_checker is not None and not re.search(r"\d+$", self.written_checker):
            raise TableError(self.checker_where, "checker '%s' lacks its number (checkers are "
                             "numbered by first use)" % self.written_checker)
        self.checker = None  # set by number_checkers


def splice_elements(text, vocab, where):
    """Replaces each `@NAME` by the test of element set NAME."""
    def one(match):
        name = match.group(1)
        if name not in vocab.elements:
            raise TableError(where, "unknown element set '@%s'" % name)
        return vocab.elements[name]
    return re.sub(r"@([A-Za-z_]\w*)", one, text)


class TypeConstraint(Constraint):
    def __init__(self, block, vocab):
        fields = block.fields(VOCAB_KEYS["type"], ("summary", "class", "pred"))
        super().__init__(block, "type", fields)
        self.cpp_class = fields["class"]
        self.pred = splice_elements(fields["pred"], vocab, block.where(block.line_of("pred")))


class AttrConstraint(Constraint):
    def __init__(self, block, vocab):
        fields = block.fields(VOCAB_KEYS["attr"], ("storage",))
        super().__init__(block, "attr", fields)
        # An attribute with only a storage class is unconstrained: nothing tests it.
        self.checked = "pred" in fields
        if self.checked and "summary" not in fields:
            raise TableError(block.where(), "attr %s lacks 'summary'" % self.name)
        if not self.checked and self.written_checker is not None:
            raise TableError(self.checker_where, "attr %s has a checker but no 'pred'" % self.name)
        self.storage = fields["storage"]
        self.pred = fields.get("pred", "true")
        self.value = fields.get("value")
        self.get = fields.get("get")
        self.set = fields.get("set")
        self.constant = fields.get("constant")
        self.kind = fields.get("kind")
        if self.kind is None:
            self.kind = "true" if self.storage == "::ozrel::Attribute" else "isa<%s>($self)" % self.storage
        if bool(self.value) != bool(self.get and self.set) or bool(self.get) != bool(self.set):
            raise TableError(block.where(), "attr %s: 'value', 'get' and 'set' go together"
                             % self.name)
        narrows = fields.get("narrows")
        if narrows not in (None, "yes", "no"):
            raise TableError(block.where(block.line_of("narrows")), "'narrows' is yes or no")
        if not self.checked:
            self.narrows = False
        elif narrows is None:
            self.narrows = self.pred.replace(" ", "") != self.kind.replace(" ", "")
        else:
            self.narrows = narrows == "yes"

    def is_any(self):
        return self.storage == "::ozrel::Attribute"


class RegionConstraint(Constraint):
    def __init__(self, block, vocab):
        fields = block.fields(VOCAB_KEYS["region"], ("summary", "pred"))
        super().__init__(block, "region", fields)
        self.pred = fields["pred"]


class Trait:
    def __init__(self, block, vocab):
        self.name = block.header
        fields = block.fields(VOCAB_KEYS["trait"], ("cpp",))
        self.cpp = fields["cpp"]
        self.include = fields.get("include")
        # Alternatives separated by '|': hook names or trait names.
        self.needs = [n.strip() for n in fields["needs"].split("|")] if "needs" in fields else []
        self.members = fields.get("members", "").split()
        if any(m != "effects" for m in self.members):
            raise TableError(block.where(block.line_of("members")), "the only members are 'effects'")


class Vocabulary:
    def __init__(self, path):
        self.path = path
        self.types, self.attrs, self.regions, self.traits = {}, {}, {}, {}
        self.trait_sets = {}  # name -> [trait or set names]
        self.elements = {}    # name -> C++ element test
        self.hooks = {}       # name -> Hook, in declaration order
        tables = {"type": (self.types, TypeConstraint), "attr": (self.attrs, AttrConstraint),
                  "region": (self.regions, RegionConstraint), "trait": (self.traits, Trait)}
        names = {}
        for block in read_blocks(path, known_keys):
            if block.kind not in VOCAB_KEYS:
                raise TableError(block.where(), "unknown entry kind '%s'" % block.kind)
            if not re.match(r"[A-Za-z_]\w*$", block.header):
                raise TableError(block.where(), "expected '%s NAME'" % block.kind)
            space = "trait" if block.kind in ("trait", "traitset") else block.kind
            if (space, block.header) in names:
                raise TableError(block.where(), "%s %s is already defined at %s"
                                 % (block.kind, block.header, names[(space, block.header)]))
            names[(space, block.header)] = block.where()
            if block.kind == "hook":
                self.hooks[block.header] = Hook(block)
            elif block.kind == "elements":
                self.elements[block.header] = block.fields({"test"}, ("test",))["test"]
            elif block.kind == "traitset":
                value = block.fields({"traits"}, ("traits",))["traits"]
                self.trait_sets[block.header] = (
                    [n.strip() for n in value.split(",")], block.where(block.line_of("traits")))
            else:
                table, cls = tables[block.kind]
                table[block.header] = cls(block, self)
        # A trait set names traits and other sets, without a cycle.
        for name in self.trait_sets:
            self.expand_traits([name], self.trait_sets[name][1], ())

    def expand_traits(self, names, where, trail):
        """The traits `names` stand for, sets spliced in place, in order."""
        out = []
        for name in names:
            if name in self.traits:
                out.append(self.traits[name])
            elif name in self.trait_sets:
                if name in trail:
                    raise TableError(where, "trait set %s contains itself" % name)
                members, set_where = self.trait_sets[name]
                out.extend(self.expand_traits(members, set_where, trail + (name,)))
            else:
                raise TableError(where, "unknown trait '%s'" % name)
        return out


class Value:
    def __init__(self, name, constraint, variadic):
        self.name = name
        self.constraint = constraint
        self.variadic = variadic


class Attr:
    def __init__(self, name, constraint, optional, default, stored):
        self.name = name
        self.constraint = constraint
        self.optional = optional
        self.default = default
        self.stored = stored


class Region:
    def __init__(self, name, constraint):
        self.name = name
        self.constraint = constraint


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


class OpDef:
    def __init__(self, block, vocab, family):
        header = block.header.split()
        if len(header) != 2:
            raise TableError("%s: expected 'op ClassName mnemonic'" % block.where())
        self.cls, self.mnemonic = header
        self.family = family
        self.where = block.where()
        self.vocab_hooks = vocab.hooks
        self.doc = ""
        self.operands, self.results, self.attrs, self.regions = [], [], [], []
        self.traits = []
        self.hooks = {}
        self.builders = []
        self.custom_builders = []
        self.members = []
        self.adaptor_members = []
        self.zero_points = []   # (display name, operand name, unsigned-flag attribute or None)
        self.checks = []        # (kind, first, second)
        self.arg_order = []     # operand and attribute names in line order
        self.syntax = None
        self.enum = None
        self.result_names = []
        self.parsed_properties = False
        self.terminator = None
        self.infer = None
        self.promises = []
        self.profiles = None     # availability: None while the entry states none
        self.extensions = None
        once = {}
        for line, key, value in block.entries:
            where = block.where(line)
            words = key.split()
            single = key if words[0] not in ("operand", "result", "attr", "region", "hook",
                                             "zero-point") else None
            if single in ("doc", "syntax", "result-names", "parsed-properties", "terminator",
                          "infer", "traits", "profiles", "extensions") or (single is None and len(words) == 2):
                if key in once:
                    raise TableError(where, "'%s' is given twice (first at line %d)"
                                     % (key, once[key]))
                once[key] = line
            if words[0] in ("operand", "result") and len(words) == 2:
                parts = value.split()
                if not parts or parts[0] not in vocab.types:
                    raise TableError("%s: unknown type constraint '%s'" % (where, value))
                flags = parts[1:]
                if any(flag != "variadic" for flag in flags):
                    raise TableError("%s: unknown flag in '%s'" % (where, value))
                target = self.operands if words[0] == "operand" else self.results
                target.append(Value(words[1], vocab.types[parts[0]], "variadic" in flags))
                if words[0] == "operand":
                    self.arg_order.append(words[1])
            elif words[0] == "attr" and len(words) == 2:
                parts = value.split()
                if not parts or parts[0] not in vocab.attrs:
                    raise TableError("%s: unknown attribute constraint '%s'" % (where, value))
                optional, default, stored = False, None, False
                rest = parts[1:]
                while rest:
                    flag = rest.pop(0)
                    if flag == "optional":
                        optional = True
                    elif flag == "default" and rest:
                        default = rest.pop(0)
                        optional = True
                    elif flag == "stored":
                        stored = True
                    else:
                        raise TableError("%s: unknown flag '%s'" % (where, flag))
                if stored and default is None:
                    raise TableError("%s: 'stored' needs a default" % where)
                if default is not None and not vocab.attrs[parts[0]].constant:
                    raise TableError("%s: %s has no 'constant' for a default" % (where, parts[0]))
                self.attrs.append(Attr(words[1], vocab.attrs[parts[0]], optional, default, stored))
                self.arg_order.append(words[1])
            elif words[0] == "region" and len(words) == 2:
                if value not in vocab.regions:
                    raise TableError("%s: unknown region constraint '%s'" % (where, value))
                self.regions.append(Region(words[1], vocab.regions[value]))
            elif words[0] == "hook" and len(words) == 2:
                if words[1] not in vocab.hooks and words[1] != "syntax":
                    raise TableError("%s: unknown hook '%s'" % (where, words[1]))
                if value not in ("on", "pending"):
                    raise TableError("%s: a hook is 'on' or 'pending'" % where)
                self.hooks[words[1]] = value
            elif key == "doc":
                self.doc = value
            elif key == "traits":
                # Trait sets are spliced in place: the order, and so the
                # order of the diagnostics, is the written one.
                for trait in vocab.expand_traits([n.strip() for n in value.split(",")], where, ()):
                    if trait in self.traits:
                        raise TableError(where, "trait %s is declared twice" % trait.name)
                    self.traits.append(trait)
            elif key == "builder":
                match = re.match(r"custom\s+(on|pending)\s*\((.*)\)\s*$", value)
                if match:
                    if match.group(1) == "on":
                        self.custom_builders.append(match.group(2).strip())
                else:
                    form = value.split()
                    if not (form in (["infer"], ["infer", "typed"])
                            or (len(form) == 2 and form[0] == "result-type-from")):
                        raise TableError(where, "unknown builder '%s' (expected 'custom on|pending "
                                         "(PARAMS)', 'result-type-from ATTR', 'infer' or 'infer "
                                         "typed')" % value)
                    self.builders.append((form, where))
            elif words[0] == "zero-point" and len(words) == 2:
                parts = value.split()
                if len(parts) == 1:
                    self.zero_points.append((words[1], parts[0], None))
                elif len(parts) == 3 and parts[1] == "unsigned":
                    self.zero_points.append((words[1], parts[0], parts[2]))
                else:
                    raise TableError("%s: expected 'zero-point NAME: OPERAND [unsigned ATTR]'" % where)
            elif key == "check":
                match = re.match(r"(same-element-type|same-shape)\s+(\w+)\s*,\s*(\w+)$", value)
                if not match:
                    raise TableError("%s: expected 'check: same-element-type|same-shape A, B'" % where)
                self.checks.append(match.groups())
            elif key == "member":
                match = re.match(r"(on|pending)\s+(.+?);?\s*$", value)
                if not match:
                    raise TableError("%s: expected 'member: on|pending DECLARATION'" % where)
                if match.group(1) == "on":
                    self.members.append(match.group(2))
            elif key == "adaptor-member":
                match = re.match(r"(on|pending)\s+(.+?);?\s*$", value)
                if not match:
                    raise TableError(where, "expected 'adaptor-member: on|pending DECLARATION'")
                if match.group(1) == "on":
                    self.adaptor_members.append(match.group(2))
            elif key == "syntax":
                parts = value.split()
                if not parts or parts[0] not in SYNTAX_KINDS:
                    raise TableError("%s: unknown syntax '%s'" % (where, value))
                self.syntax = parts[0]
                if self.syntax == "enum":
                    if len(parts) != 2:
                        raise TableError("%s: 'syntax: enum' names its enumeration" % where)
                    self.enum = parts[1]
            elif key == "result-names":
                self.result_names = [n.strip() for n in value.split(",")]
            elif key == "parsed-properties":
                if value not in ("yes", "no"):
                    raise TableError(where, "'parsed-properties' is yes or no")
                self.parsed_properties = value == "yes"
            elif key == "infer":
                if value != "broadcast":
                    raise TableError(where, "unknown shared inference '%s' (expected 'broadcast')"
                                     % value)
                self.infer = value
            elif key in ("profiles", "extensions"):
                names = [n.strip() for n in value.split(",")]
                if names == ["none"]:
                    names = []
                elif not all(re.match(r"[a-z][a-z0-9_]*$", n) for n in names) or "none" in names:
                    raise TableError(where, "expected '%s: none' or a list of %s names"
                                     % (key, key[:-1]))
                if len(set(names)) != len(names):
                    raise TableError(where, "a %s is listed twice" % key[:-1])
                setattr(self, key, names)
            elif key == "promises":
                for name in (n.strip() for n in value.split(",")):
                    if name not in PROMISABLE:
                        raise TableError(where, "unknown promised interface '%s' (expected %s)"
                                         % (name, " or ".join(sorted(PROMISABLE))))
                    self.promises.append(name)
            elif key == "terminator":
                self.terminator = value
            else:
                raise TableError("%s: unknown entry '%s'" % (where, key))
        if (self.profiles is None) != (self.extensions is None):
            raise TableError(self.where, "%s states %s without %s" % (
                self.cls, *(("profiles", "extensions") if self.extensions is None
                            else ("extensions", "profiles"))))
        if self.infer is not None:
            # The shared inference is the generator's definition of the hook.
            if "inferReturnTypeComponents" in self.hooks:
                raise TableError(block.where(block.line_of("infer")), "'infer: %s' defines "
                                 "inferReturnTypeComponents: drop its hook line" % self.infer)
            self.hooks["inferReturnTypeComponents"] = "on"
            if self.has_active("InferShapedTypeOpAdaptor"):
                raise TableError(block.where(block.line_of("infer")), "'infer: %s' defines the "
                                 "full form of inferReturnTypeComponents: drop "
                                 "InferShapedTypeOpAdaptor" % self.infer)
        if self.syntax is None:
            raise TableError("%s: %s has no 'syntax'" % (self.where, self.cls))
        if self.syntax == "enum":
            # The key and the default of the bare form are those of the one
            # attribute that holds the enumeration.
            holders = [a for a in self.attrs if a.constraint.value == "::ozrel::tosa::" + self.enum]
            if len(holders) != 1:
                raise TableError(block.where(block.line_of("syntax")), "'syntax: enum %s' needs "
                                 "exactly one attribute of that enumeration, %s has %d"
                                 % (self.enum, self.cls, len(holders)))
            self.enum_attr = holders[0]
        if self.syntax == "custom" and "syntax" not in self.hooks:
            raise TableError("%s: custom syntax needs 'hook syntax: on|pending'" % self.where)
        has_bytecode = any(t.name == "BytecodeOpInterface" for t in self.traits)
        if has_bytecode != bool(self.attrs):
            raise TableError("%s: %s must declare BytecodeOpInterface exactly when it has attributes"
                             % (self.where, self.cls))
        declared = set(self.hooks) | {t.name for t in self.traits}
        for trait in self.traits:
            if trait.needs and not any(n in declared for n in trait.needs):
                raise TableError("%s: %s needs %s" % (self.where, trait.name,
                                                     " or ".join("'%s'" % n for n in trait.needs)))
        for kind, values in (("operand", self.operands), ("result", self.results)):
            variadic = [v.name for v in values if v.variadic]
            if len(variadic) > 1:
                raise TableError(self.where, "%s has %d variadic %s groups (%s): their sizes "
                                 "could not be told apart" % (self.cls, len(variadic), kind,
                                                               ", ".join(variadic)))
        value_names = ([v.name for v in self.operands + self.results] + [a.name for a in self.attrs]
                       + [r.name for r in self.regions])
        for name in value_names:
            if value_names.count(name) > 1:
                raise TableError(self.where, "%s names two of its values '%s'" % (self.cls, name))
        for b, b_where in self.builders:
            if b[0] == "result-type-from" and b[1] not in [a.name for a in self.attrs]:
                raise TableError(b_where, "'builder: result-type-from %s' names no attribute" % b[1])
        self.builders = [b for b, _ in self.builders]
        for b in self.builders:
            if b[:1] == ["infer"] and "inferReturnTypes" not in self.hooks and not any(
                    t.name == "InferTensorType" for t in self.traits):
                raise TableError("%s: 'builder: %s' needs 'hook inferReturnTypes' or InferTensorType"
                                 % (self.where, " ".join(b)))
        names = [a.name for a in self.attrs]
        if len(set(names)) != len(names):
            raise TableError("%s: an attribute is declared twice" % self.where)
        operand_names = [o.name for o in self.operands]
        for _, operand, flag in self.zero_points:
            if operand not in operand_names:
                raise TableError("%s: zero-point operand '%s' is not an operand" % (self.where, operand))
            if flag is not None and flag not in names:
                raise TableError("%s: zero-point flag '%s' is not an attribute" % (self.where, flag))
        known = operand_names + [r.name for r in self.results] + names
        for _, first, second in self.checks:
            for name in (first, second):
                if name not in known:
                    raise TableError("%s: check names '%s', which the entry lacks" % (self.where, name))

    # -- derived facts

    def on(self, hook):
        return self.hooks.get(hook) == "on"

    def sorted_attrs(self):
        return sorted(self.attrs, key=lambda a: a.name.encode())

    def has_props(self):
        return bool(self.attrs)

    def props_type(self):
        return "Properties" if self.has_props() else "::ozrel::EmptyProperties"

    def active_traits(self):
        """Declared traits, less those whose hook is still pending."""
        active = {t.name for t in self.traits if not t.needs}
        changed = True
        while changed:
            changed = False
            for t in self.traits:
                if t.name not in active and any(self.on(n) or n in active for n in t.needs):
                    active.add(t.name)
                    changed = True
        return [t for t in self.traits if t.name in active]

    def has_active(self, trait_name):
        return any(t.name == trait_name for t in self.active_traits())

    def has_effects(self):
        return any("effects" in t.members for t in self.active_traits())

    def has_syntax_members(self):
        if self.syntax in ("default", "default-unresolved", "enum", "operands-types"):
            return True
        return self.syntax == "custom" and self.on("syntax")

    def has_parsed_properties(self):
        return self.syntax in ("enum", "generic") or self.parsed_properties

    def trait_list(self):
        out = []
        nreg = len(self.regions)
        out.append("::ozrel::OpTrait::ZeroRegions" if nreg == 0 else
                   "::ozrel::OpTrait::NRegions<%d>::Impl" % nreg)
        variadic_results = any(r.variadic for r in self.results)
        if variadic_results:
            out.append("::ozrel::OpTrait::VariadicResults")
        elif not self.results:
            out.append("::ozrel::OpTrait::ZeroResults")
        elif len(self.results) == 1:
            out.append("::ozrel::OpTrait::OneResult")
            out.append("::ozrel::OpTrait::OneTypedResult<%s>::Impl" % self.results[0].constraint.cpp_class)
        else:
            out.append("::ozrel::OpTrait::NResults<%d>::Impl" % len(self.results))
        out.append("::ozrel::OpTrait::ZeroSuccessors")
        fixed = [o for o in self.operands if not o.variadic]
        if any(o.variadic for o in self.operands):
            out.append("::ozrel::OpTrait::VariadicOperands" if not fixed else
                       "::ozrel::OpTrait::AtLeastNOperands<%d>::Impl" % len(fixed))
        elif not self.operands:
            out.append("::ozrel::OpTrait::ZeroOperands")
        elif len(self.operands) == 1:
            out.append("::ozrel::OpTrait::OneOperand")
        else:
            out.append("::ozrel::OpTrait::NOperands<%d>::Impl" % len(self.operands))
        if self.regions:
            out.append("::ozrel::OpTrait::SingleBlock")
            out.append("::ozrel::OpTrait::SingleBlockImplicitTerminator<%s>::Impl"
                       % (self.terminator or "YieldOp"))
        out.append("::ozrel::OpTrait::OpInvariants")
        out.extend(t.cpp for t in self.active_traits())
        out.append("::ozrel::tosa::TosaOp::Trait")
        out.append("::ozrel::tosa::QueryProfileInterface::Trait")
        out.append("::ozrel::tosa::QueryExtensionInterface::Trait")
        out.append("::ozrel::OpTrait::tosa::TosaResolvableShapeOperands")
        if self.result_names:
            out.append("::ozrel::OpAsmOpInterface::Trait")
        return out


def read_family(path, vocab):
    family = os.path.splitext(os.path.basename(path))[0]
    ops = []
    for block in read_blocks(path, known_keys):
        if block.kind != "op":
            raise TableError("%s: a family table holds only 'op' entries" % block.where())
        ops.append(OpDef(block, vocab, family))
    return family, ops



def number_checkers(all_ops):
    """Names the checker of each constraint in use by its first use (operations
    in byte order of their class names; per operation its operands and results,
    then its attributes, then its regions), one count per kind. A number written
    in the vocabulary must be the computed one."""
    counts = {"type": 0, "attr": 0, "region": 0}
    for op in sorted(all_ops, key=lambda o: o.cls.encode()):
        used = ([v.constraint for v in op.operands + op.results]
                + [a.constraint for a in op.attrs if a.constraint.checked]
                + [r.constraint for r in op.regions])
        for k in used:
            if k.checker is not None:
                continue
            counts[k.category] += 1
            k.checker = CHECKER_STEM % k.category + str(counts[k.category])
            if k.written_checker is not None and k.written_checker != k.checker:
                raise TableError(k.checker_where, "checker '%s' of %s %s is numbered %d by first "
                                 "use (%s): write '%s' or leave the line out"
                                 % (k.written_checker, k.category, k.name, counts[k.category], op.cls,
                                    k.checker))


def check_model(families):
    """What holds across the tables: unique names, known terminators."""
    seen = {}
    all_ops = [op for _, _, ops in families for op in ops]
    for op in all_ops:
        for key in (op.cls, op.mnemonic):
            if key in seen:
                raise TableError(op.where, "%s is already defined at %s" % (key, seen[key]))
            seen[key] = op.where
    classes = {op.cls for op in all_ops}
    for op in all_ops:
        if op.regions and (op.terminator or "YieldOp") not in classes:
            raise TableError(op.where, "the terminator %s of %s is no operation of the tables"
                             % (op.terminator or "YieldOp", op.cls))
    number_checkers(all_ops)
    return all_ops
