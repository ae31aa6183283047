"""Text output: the line writer, C++ literals, and files rewritten only on change."""

import os

def subst(template, **values):
    out = template
    for key, value in values.items():
        out = out.replace("$" + key, value)
    return out


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Writer:
    def __init__(self):
        self.lines = []

    def __call__(self, text=""):
        self.lines.extend(text.split("\n") if text else [""])

    def text(self):
        return "\n".join(self.lines) + "\n"


def param_list(params):
    return ", ".join("%s %s" % (t, n) for t, n in params)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)



class Signature:
    """A function's signature, rendered once for its declaration and once for
    its definition, so the two cannot drift apart.

    `params` are (type, name, default) triples; the default (" = {}") is
    written in the declaration only. `static` and `prefix` (e.g. a visibility
    attribute) belong to the declaration only; `owner` qualifies the
    definition's name.
    """

    def __init__(self, ret, name, params, static=False, prefix="", owner=None):
        self.ret = ret
        self.name = name
        self.params = params
        self.static = static
        self.prefix = prefix
        self.owner = owner

    def _params(self, with_defaults):
        return ", ".join("%s%s%s%s" % (t, "" if t.endswith(("*", "&")) else " ", n,
                                       d if with_defaults else "")
                         for t, n, d in self.params)

    def declaration(self):
        head = (self.prefix + " " if self.prefix else "") + ("static " if self.static else "")
        return "%s%s %s(%s);" % (head, self.ret, self.name, self._params(True))

    def definition(self):
        name = "%s::%s" % (self.owner, self.name) if self.owner else self.name
        return "%s %s(%s) {" % (self.ret, name, self._params(False))
