"""Writes plugin files (.vrx) as the program's own editor writes them, for the
demo tree and the benchmarks: Windows-1251 text, CR LF after every line,
eight-digit upper-case offsets, the change count (Multi) after the first
change. Imported by scripts/make-demo and bench/*.sh; not a command.
"""


def change_lines(index, offset, search, replace):
    """The three lines of change `index` (no number on change 0)."""
    suffix = str(index) if index else ""
    return ["Offset%s=%08X" % (suffix, offset),
            "SearchData%s=%s" % (suffix, search.hex().upper()),
            "ReplaceData%s=%s" % (suffix, replace.hex().upper())]


def plugin_bytes(fields, changes, order=None):
    """The file of a plugin.

    fields: (key, value) pairs of [Plugin] before the changes, in order.
    changes: (offset, search bytes, replace bytes), change 0 first.
    order: the indices of the numbered changes (1 and up) in the order they are
    written; ascending unless given.
    """
    lines = ["[Plugin]"] + ["%s=%s" % field for field in fields]
    lines += change_lines(0, *changes[0])
    if len(changes) > 1:
        lines.append("Multi=%d" % len(changes))
        for index in (range(1, len(changes)) if order is None else order):
            lines += change_lines(index, *changes[index])
    return "".join(line + "\r\n" for line in lines).encode("cp1251")
