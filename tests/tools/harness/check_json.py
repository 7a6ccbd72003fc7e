#!/usr/bin/env python3
"""Checks a run's JSON Lines (--format json) against its text transcript.

Every line parses; each step line of the transcript ("line N: ...") has its
object, in order, with the same line number; each step's warnings, notes and
breaches are those the transcript shows under it, and so are those outside
the steps; a step's "stateFields" agree with its "state" (the text pending or
not, armed, recording, the index), the text carried from the step before
where "stateFields" leave it out, as they do when it is unchanged, grown by
"textAdded" where only that was added, and given whole only otherwise; an unmet expected line's "difference" is the transcript's "first
difference:"; the closing object's status is the exit status (3 after a crash,
whose object is the last line).

Usage: check_json.py TRANSCRIPT JSON STATUS
"""
import json
import re
import sys

MARKS = (("  !! ", "breaches"), ("  warning: ", "warnings"), ("  note: ", "notes"))


def text_blocks(text):
    """The remarks of each step block, in order, and those outside any step."""
    steps, outside = [], {"breaches": [], "warnings": [], "notes": []}
    current = outside
    for line in text.split("\n"):
        step = re.match(r"line (\d+): ", line)
        if step:
            current = {"line": int(step.group(1)), "breaches": [], "warnings": [], "notes": [],
                       "difference": None}
            steps.append(current)
            # What reading the script's text found: "line N: note: ...".
            if line[step.end():].startswith("note: "):
                current["notes"].append(line[step.end() + len("note: "):])
                continue
            # A crash report may follow the step's first line on the same line.
            for mark, kind in MARKS:
                at = line.find(mark)
                if at > 0:
                    current[kind].append(line[at + len(mark):])
            continue
        if not line.startswith("  "):
            current = outside
            continue
        if line.startswith("  first difference: "):
            current["difference"] = line[len("  first difference: "):]
        for mark, kind in MARKS:
            if line.startswith(mark):
                current[kind].append(line[len(mark):])
    return steps, outside


NO_TEXT_YET = object()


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


def main():
    transcript_path, json_path, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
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
        for kind in ("breaches", "warnings", "notes"):
            if block[kind] != obj.get(kind):
                failures.append(f"line {block['line']}: {kind} {block[kind]!r} in the text, "
                                f"{obj.get(kind)!r} in JSON")
        failures += [f"line {block['line']}: {d}" for d in state_failures[id(obj)]]
        if block["difference"] != obj.get("difference"):
            failures.append(f"line {block['line']}: first difference {block['difference']!r} in the "
                            f"text, {obj.get('difference')!r} in JSON")
    for kind in ("breaches", "warnings", "notes"):
        found = [r for o in other_objects for r in o.get(kind, [])]
        if found != outside[kind]:
            failures.append(f"outside the steps: {kind} {outside[kind]!r} in the text, "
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
