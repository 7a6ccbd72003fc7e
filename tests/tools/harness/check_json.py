#!/usr/bin/env python3
"""Checks a run's JSON Lines (--format json) against its text transcript.

Every line parses; each step line of the transcript ("line N: ...") has its
object, in order, with the same line number; each step's remarks (id, kind
and message) are those the transcript shows under it, in order, and so are
those outside the steps; a step's "stateFields" agree with its "state" (the
text pending or not, armed, recording, the index), the text carried from the
step before where "stateFields" leave it out, as they do when it is
unchanged, grown by "textAdded" where only that was added, and given whole
only otherwise; an unmet expected line's "difference" is the transcript's
"first difference:"; the closing object's status is the exit status (3 after a crash,
whose object is the last line).

When nothing ran (--check, the scripts refused, a command line that cannot
be followed), the JSON still parses to its last line and ends with the
closing object: --check's warnings and notes are those the text gives, at
the same lines; refused scripts give a "refused" object with the error
output's lines about them, each error also in its parts ("errorLines":
path, line, message) and each note among them as a remark at its path and
line; and the closing object's "errors" are the error output's last lines.

Every text of the author's gives its bytes back: each "script" object names
the code page ("codePage", null for none); a text with an escape in it or
any character beyond ASCII has its bytes beside it as hex ("textHex" beside
"text"), which are the bytes the text's escapes and characters (in that code
page, else UTF-8) stand for; a plain ASCII text is its characters alone; and
each of a remark's "texts" is in its message, in double quotes.

Usage: check_json.py TRANSCRIPT JSON STATUS ERRORS
"""
import json
import re
import sys

# "!! [code-changed] the plug-in ...", "warning[overwrite-left-armed]: the ..."
REMARK = re.compile(r"(?:!! \[(?P<breach>[a-z0-9-]+)\] |(?P<kind>warning|note)\[(?P<id>[a-z0-9-]+)\]: )")


def remark_at(text):
    """The remark text starts with, as (id, kind, message), or None."""
    found = REMARK.match(text)
    if not found:
        return None
    if found.group("breach"):
        return (found.group("breach"), "breach", text[found.end():])
    return (found.group("id"), found.group("kind"), text[found.end():])


def text_blocks(text):
    """The remarks of each step block, in order, and those outside any step."""
    steps, outside = [], {"remarks": []}
    current = outside
    for line in text.split("\n"):
        step = re.match(r"line (\d+): ", line)
        if step:
            current = {"line": int(step.group(1)), "remarks": [], "difference": None}
            steps.append(current)
            # What reading the script's text found: "line N: note[id]: ...".
            found = remark_at(line[step.end():])
            if found:
                current["remarks"].append(found)
                continue
            # A crash report may follow the step's first line on the same line.
            at = line.find("  !! [")
            if at > 0:
                current["remarks"].append(remark_at(line[at + 2:]))
            continue
        if not line.startswith("  "):
            current = outside
            continue
        if line.startswith("  first difference: "):
            current["difference"] = line[len("  first difference: "):]
        found = remark_at(line[2:])
        if found:
            current["remarks"].append(found)
    return steps, outside


def json_remarks(obj):
    return [(r["id"], r["kind"], r["message"]) for r in obj.get("remarks", [])]


NO_TEXT_YET = object()

# The members that hold a text of the author's, and the code pages Python
# names as the harness numbers them.
TEXT_MEMBERS = ("text", "command", "takesText", "record", "textAdded", "bytes")
SCRIPT_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", '"': b'"', "\\": b"\\"}


def bytes_of(shown, codec):
    """The bytes a text in the script's escapes stands for, its characters in codec."""
    out = bytearray()
    at = 0
    while at < len(shown):
        if shown[at] != "\\":
            out += shown[at].encode(codec)
            at += 1
        elif shown[at + 1] == "x":
            out.append(int(shown[at + 2:at + 4], 16))
            at += 4
        else:
            out += SCRIPT_ESCAPES[shown[at + 1]]
            at += 2
    return bytes(out)


def text_disagreements(value, codec, where="object"):
    """What the author's texts in value (an object, a list, ...) give wrongly."""
    failures = []
    if isinstance(value, list):
        for item in value:
            failures += text_disagreements(item, codec, where)
        return failures
    if not isinstance(value, dict):
        return failures
    for name in TEXT_MEMBERS:
        shown, hex_digits = value.get(name), value.get(name + "Hex")
        if not isinstance(shown, str):
            if hex_digits is not None:
                failures.append(f"{where}: {name}Hex beside no text")
            continue
        try:
            meant = bytes_of(shown, codec)
        except (UnicodeEncodeError, KeyError, IndexError, ValueError) as e:
            failures.append(f"{where}: {name} {shown!r} does not read back: {e}")
            continue
        if "\\" not in shown and shown.isascii():
            if hex_digits is not None:
                failures.append(f"{where}: {name} {shown!r} is plain ASCII, yet {name}Hex")
        elif hex_digits is None:
            failures.append(f"{where}: {name} {shown!r} has an escape or more than ASCII, yet no {name}Hex")
        elif not re.fullmatch(r"(?:[0-9a-f]{2})*", hex_digits) or bytes.fromhex(hex_digits) != meant:
            failures.append(f"{where}: {name}Hex {hex_digits!r} is not the bytes of {shown!r}")
    for remark in value.get("remarks", []):
        for text in remark.get("texts", []):
            if f'"{text["text"]}"' not in remark["message"]:
                failures.append(f"{where}: the text {text['text']!r} is not in {remark['message']!r}")
    for name, inner in value.items():
        if isinstance(inner, (dict, list)):
            failures += text_disagreements(inner, codec, f"{where}.{name}")
    return failures


def texts_disagreements(objects):
    """The author's texts that do not give their bytes back, each script in its code page."""
    failures = []
    codec = "utf-8"
    for number, obj in enumerate(objects, 1):
        if obj.get("kind") == "script":
            if "codePage" not in obj:
                failures.append(f"object {number}: a script object names no code page")
            page = obj.get("codePage")
            codec = "utf-8" if page is None else f"cp{page}"
        failures += text_disagreements(obj, codec, f"object {number}")
    return failures


def state_disagreements(obj, shown):
    """What obj's state and stateFields disagree on; shown is a one-item list
    holding the pending text the objects before gave (NO_TEXT_YET before the
    first), which this object's text, when given, replaces."""
    if "state" not in obj:
        return ["stateFields without state"] if "stateFields" in obj else []
    fields = obj.get("stateFields")
    if fields is None:
        return ["state without stateFields"]
    failures = []
    if "text" in fields and "textAdded" in fields:
        failures.append("both text and textAdded")
    if "text" in fields:
        if fields["text"] == shown[0]:
            failures.append(f"the text {fields['text']!r} given again, unchanged")
        elif isinstance(shown[0], str) and isinstance(fields["text"], str) \
                and fields["text"].startswith(shown[0]):
            failures.append(f"the text {fields['text']!r} given whole, where it only grew")
        shown[0] = fields["text"]
    elif "textAdded" in fields:
        if not isinstance(shown[0], str) or fields["textAdded"] == "":
            failures.append(f"textAdded {fields['textAdded']!r} to no text")
        else:
            shown[0] += fields["textAdded"]
    elif shown[0] is NO_TEXT_YET:
        failures.append("the first stateFields without a text")
    state = obj["state"]
    tail = re.search(r"((?:, |^)armed)?((?:, |^)recording)?(?:, |^)index (-?\d+)$", state)
    if tail is None:
        return failures + [f"state {state!r} does not end with the index"]
    told = (state.startswith("text "), bool(tail.group(1)), bool(tail.group(2)), int(tail.group(3)))
    given = (shown[0] is not None, fields["armed"], fields["recording"], fields["index"])
    if told != given:
        failures.append(f"state {state!r}, yet stateFields {fields!r} (text {shown[0]!r})")
    return failures


def check_without_run(text, objects, status, errors):
    """--check's lines ("path:N: warning[id]: ..."), or refused scripts (no text)."""
    failures = []
    told = []
    for m in re.finditer(r"^[^\n]*?:(\d+): ([^\n]*)$", text, re.M):
        found = remark_at(m.group(2))
        if found:
            told.append((int(m.group(1)),) + found)
    given = [(o["line"],) + r for o in objects if "line" in o for r in json_remarks(o)]
    if told != given:
        failures.append(f"the text tells {told!r}, the JSON {given!r}")
    refused = [o for o in objects if o.get("kind") == "refused"]
    about_scripts = [e for e in errors.split("\n") if re.match(r"\S+\.events:\d+: ", e)]
    if about_scripts and not refused:
        failures.append("bad scripts were refused, yet no object says so")
    for o in refused:
        if o.get("errors") != errors.split("\n")[:len(o.get("errors", []))]:
            failures.append(f"the refused object's errors {o.get('errors')!r} are not the error output's")
        parts = [(e["path"], e["line"], e["message"]) for e in o.get("errorLines", [])]
        parts += [(r["path"], r["line"], f"{r['kind']}[{r['id']}]: {r['message']}")
                  for r in o.get("remarks", [])]
        said = [f"{path}:{line}: {message}" if line else f"{path}: {message}"
                for path, line, message in parts]
        if sorted(said) != sorted(o.get("errors", [])):
            failures.append(f"the refused object's parts {said!r} are not its errors")
    if not objects:
        failures.append("no JSON, yet the command ended")
    elif objects[-1].get("kind") != "end" or objects[-1].get("status") != status:
        failures.append(f"the last object {objects[-1]!r} is not the closing one with status {status}")
    elif status == 2 and not errors.endswith("\n".join(objects[-1].get("errors", [])) + "\n"):
        failures.append(f"the closing object's errors {objects[-1].get('errors')!r} do not end "
                        "the error output")
    return failures


def main():
    transcript_path, json_path, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(sys.argv[4], encoding="utf-8", errors="surrogateescape") as f:
        errors = f.read()
    with open(transcript_path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    with open(json_path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    failures = []
    if lines and lines[-1] == "":
        lines.pop()
    objects = []
    for number, line in enumerate(lines, 1):
        try:
            objects.append(json.loads(line))
        except ValueError as e:
            failures.append(f"JSON line {number} does not parse: {e}: {line}")
    failures += texts_disagreements(objects)
    if "plug-in loaded" not in text:
        failures += check_without_run(text, objects, status, errors)
        if failures:
            print("\n".join(failures))
            sys.exit(1)
        return
    steps, outside = text_blocks(text)
    step_objects = [o for o in objects if "line" in o]
    other_objects = [o for o in objects if "line" not in o]
    if len(steps) != len(step_objects):
        failures.append(f"{len(steps)} steps in the transcript, {len(step_objects)} step objects")
    # The pending text is carried within a script, from its first state on.
    state_failures = {}
    shown = [NO_TEXT_YET]
    for obj in objects:
        if obj.get("kind") == "script":
            shown = [NO_TEXT_YET]
        state_failures[id(obj)] = state_disagreements(obj, shown)
    for block, obj in zip(steps, step_objects):
        if block["line"] != obj["line"]:
            failures.append(f"step of line {block['line']} has the object of line {obj['line']}")
            continue
        if block["remarks"] != json_remarks(obj):
            failures.append(f"line {block['line']}: remarks {block['remarks']!r} in the text, "
                            f"{json_remarks(obj)!r} in JSON")
        failures += [f"line {block['line']}: {d}" for d in state_failures[id(obj)]]
        if block["difference"] != obj.get("difference"):
            failures.append(f"line {block['line']}: first difference {block['difference']!r} in the "
                            f"text, {obj.get('difference')!r} in JSON")
    found = [r for o in other_objects for r in json_remarks(o)]
    if found != outside["remarks"]:
        failures.append(f"outside the steps: remarks {outside['remarks']!r} in the text, "
                        f"{found!r} in JSON")
    if objects and "crash" in objects[-1]:
        if status != 3:
            failures.append(f"the last object is a crash, yet the exit status is {status}")
    else:
        ends = [o for o in objects if o.get("kind") == "end"]
        if not ends:
            failures.append("no closing object")
        elif ends[-1].get("status") != status:
            failures.append(f"the closing object's status is {ends[-1].get('status')}, "
                            f"the exit status {status}")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


main()
