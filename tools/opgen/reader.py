"""The table reader: entries of `key: value` lines, refused when malformed.

An entry starts at column 0 with a keyword and a header; its keys are the
lines below it, all at one indentation. A line indented deeper continues the
value above it, unless it reads as one of the entry's keys: such a line is
almost always a key indented by mistake, and gluing it onto the value above
would silently drop what it declares.
"""

import re


class TableError(Exception):
    """A fault of a table, reported as `FILE:LINE: message`."""

    def __init__(self, where, message=None):
        super().__init__(where if message is None else "%s: %s" % (where, message))


KEY_LINE = re.compile(r"([A-Za-z_][\w-]*(?: [A-Za-z_][\w-]*)?)\s*:(?!:)\s*(.*)$")


class Block:
    """One top-level entry: a keyword, a header and its key lines."""

    def __init__(self, path, line, kind, header):
        self.path = path
        self.line = line
        self.kind = kind
        self.header = header
        self.entries = []  # [line number, key, value]

    def where(self, line=None):
        return "%s:%d" % (self.path, line if line is not None else self.line)

    def fields(self, allowed, required=()):
        """The keys as a dictionary; unknown, repeated and missing keys are refused."""
        out = {}
        for line, key, value in self.entries:
            if key not in allowed:
                raise TableError(self.where(line), "unknown key '%s' in %s %s"
                                 % (key, self.kind, self.header))
            if key in out:
                raise TableError(self.where(line), "'%s' is given twice in %s %s"
                                 % (key, self.kind, self.header))
            out[key] = value
        for key in required:
            if key not in out:
                raise TableError(self.where(), "%s %s lacks '%s'" % (self.kind, self.header, key))
        return out

    def line_of(self, key):
        for line, k, _ in self.entries:
            if k == key:
                return line
        return self.line


def key_word(key):
    """The first word of a key (`operand` of `operand input`)."""
    return key.split()[0]


def read_blocks(path, known_keys):
    """The entries of the table at `path`.

    `known_keys(kind)` gives the first words of the keys an entry of `kind`
    may hold; a deeper line that starts with one of them is refused.
    """
    blocks = []
    current = None
    last_entry = None
    key_indent = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        stripped = raw.strip()
        where = "%s:%d" % (path, number)
        if not stripped or stripped.startswith("#"):
            continue
        if "\t" in raw[:len(raw) - len(raw.lstrip())]:
            raise TableError(where, "a tab in the indentation; indent with spaces")
        if not raw[0].isspace():
            parts = stripped.split(None, 1)
            current = Block(path, number, parts[0], parts[1] if len(parts) > 1 else "")
            blocks.append(current)
            last_entry = None
            key_indent = None
            continue
        if current is None:
            raise TableError(where, "indented line outside an entry")
        indent = len(raw) - len(raw.lstrip())
        match = KEY_LINE.match(stripped)
        if key_indent is None or indent == key_indent:
            if not match:
                raise TableError(where, "expected 'key: value'")
            key_indent = indent
            last_entry = [number, match.group(1), match.group(2).strip()]
            current.entries.append(last_entry)
        elif indent < key_indent:
            raise TableError(where, "indented less than the keys above it (%d spaces, not %d)"
                             % (indent, key_indent))
        else:
            if match and key_word(match.group(1)) in known_keys(current.kind):
                raise TableError(where, "'%s' is indented deeper than its sibling keys, so it "
                                 "would continue the value of '%s' (line %d); indent it by %d"
                                 % (match.group(1), last_entry[1], last_entry[0], key_indent))
            # A continuation line extends the value of the key above it.
            last_entry[2] = (last_entry[2] + " " + stripped).strip()
    return blocks
