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

