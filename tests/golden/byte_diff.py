"""A unified diff of two byte strings in which nothing is invisible: line ends,
carriage returns, tabs and bytes outside ASCII are spelled out, so that a CR LF
turned into LF or a code page that changed shows on the line that differs."""
import difflib

MAX_LINES = 200


def _show_byte(b):
    if b == 0x5C:
        return "\\\\"
    if b == 0x09:
        return "\\t"
    if b == 0x0D:
        return "\\r"
    if 0x20 <= b < 0x7F:
        return chr(b)
    return f"\\x{b:02x}"


def visible_lines(data):
    """The bytes cut after each LF, every line spelled out, its LF as "\\n"."""
    pieces = data.split(b"\n")
    lines = ["".join(_show_byte(b) for b in piece) + "\\n" for piece in pieces[:-1]]
    if pieces[-1]:
        lines.append("".join(_show_byte(b) for b in pieces[-1]))
    return lines


def unified(expected, actual, expected_name, actual_name):
    diff = list(difflib.unified_diff(visible_lines(expected), visible_lines(actual), expected_name, actual_name,
                                     lineterm=""))
    if len(diff) > MAX_LINES:
        diff = diff[:MAX_LINES] + [f"... {len(diff) - MAX_LINES} more diff lines"]
    return "\n".join(diff)
