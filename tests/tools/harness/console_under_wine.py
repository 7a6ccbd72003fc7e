#!/usr/bin/env python3
"""The Windows harness on a console under Wine. Started on a terminal (a
pseudo-terminal here), a Windows program gets Wine's console, as it gets a
window on Windows, and the terminal receives what the console shows.

- Whole characters: the transcript on the console (the error output to a
  pipe), then the error output on the console (the transcript to a pipe).
  Their lines are longer than the harness's stream buffer and than the
  pieces it hands the console, and are made of characters of 2 and 3 bytes
  at every offset, so that some write is cut inside a character. The
  terminal must get UTF-8 with no replacement character, and its screen the
  same text as the stream gives to a pipe; the pipe's bytes are UTF-8 that
  holds every character of the input.
- The window: alone on its console (a double-click), the harness says it
  waits, and ends only after a key; started from cmd, which shares the
  console, it never waits.
- The test program's console test (ConsoleTest), which reads a console's
  screen back and cannot without a terminal under Wine, runs and passes.

Usage: console_under_wine.py WINE_RUN HARNESS PLUGIN TESTS WORK
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import termios
import time

PROMPT = "quillmark-host: press a key to close this window"
# A guard against a hang only: Wine under qemu on a loaded machine is slow.
GUARD_SECONDS = 600
# How long the harness must still be running after it says it waits: were it
# not waiting, it would have ended by then.
STILL_WAITING_SECONDS = 2
# The key is sent again if it came before the harness emptied the console's
# input, as it does before it waits.
KEY_AGAIN_SECONDS = 5

# A character of 2 bytes and one of 3. None of 4: Wine's console shows each
# half of its UTF-16 as a replacement character on a terminal, however it is
# written.
PATTERN = "\u00e9\u7533"


def long_text(pad):
    """pad ASCII letters, then the pattern over more than the 8 KiB of the
    stream's buffer; pads 0 to 3 put the cuts at every offset in it."""
    return "a" * pad + PATTERN * 1700


class Screen:
    """What a terminal shows of the bytes Wine's console sends it: Wine
    redraws a line it writes to again (a carriage return, the line, an erase
    to its end), so the bytes hold some text twice. A cell per character, as
    Wine's console counts them; an escape sequence it does not know fails the
    test rather than be misread."""

    CSI = re.compile(r"\x1b\[([0-9;?]*)([A-Za-z])")

    def __init__(self):
        self.rows = [[]]
        self.row = 0
        self.column = 0

    def feed(self, text):
        at = 0
        while at < len(text):
            char = text[at]
            if char == "\x1b":
                match = self.CSI.match(text, at)
                if not match:
                    raise ValueError(f"an escape sequence not understood: {text[at:at + 8]!r}")
                self.escape(match.group(1), match.group(2))
                at = match.end()
                continue
            if char == "\r":
                self.column = 0
            elif char == "\n":
                self.move_to(self.row + 1, self.column)
            elif char == "\b":
                self.column = max(0, self.column - 1)
            else:
                line = self.rows[self.row]
                line.extend(" " * (self.column - len(line)))
                if self.column < len(line):
                    line[self.column] = char
                else:
                    line.append(char)
                self.column += 1
            at += 1

    def move_to(self, row, column):
        while len(self.rows) <= row:
            self.rows.append([])
        self.row, self.column = max(0, row), max(0, column)

    def escape(self, parameters, final):
        if parameters.startswith("?") or final == "m":
            return  # the cursor shown or hidden, colours
        numbers = [int(n) if n else 0 for n in parameters.split(";")] if parameters else []
        count = max(1, numbers[0]) if numbers else 1
        if final == "K":
            line = self.rows[self.row]
            if not numbers or numbers[0] == 0:
                del line[self.column:]
            else:
                raise ValueError(f"an erase not understood: ESC[{parameters}K")
        elif final == "C":
            self.column += count
        elif final == "D":
            self.column = max(0, self.column - count)
        elif final == "A":
            self.move_to(self.row - count, self.column)
        elif final == "B":
            self.move_to(self.row + count, self.column)
        else:
            raise ValueError(f"an escape sequence not understood: ESC[{parameters}{final}")

    def text(self):
        return "\n".join("".join(line) for line in self.rows)


class Run:
    def __init__(self, status, terminal, piped, said_it_waits, key_pressed):
        self.status = status
        self.terminal = terminal  # the bytes the terminal received
        self.piped = piped  # the bytes of the stream sent to a pipe
        self.said_it_waits = said_it_waits
        self.key_pressed = key_pressed  # whether it ran until a key was pressed


def run_on_terminal(command, piped_stream=None, answer_key=True):
    """Runs command with a new terminal as its standard streams, but for
    piped_stream (1 or 2), which goes to a pipe. When the harness says it
    waits, a key is pressed once it has waited a while (with answer_key), or
    it is ended there (without)."""
    if piped_stream:
        pipe_read, pipe_write = os.pipe()
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            # Wide enough that the long lines wrap where Wine counts.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
            if piped_stream:
                os.dup2(pipe_write, piped_stream)
                os.close(pipe_read)
                os.close(pipe_write)
            os.execv(command[0], command)
        finally:
            os._exit(127)
    sources = {terminal: bytearray()}
    if piped_stream:
        os.close(pipe_write)
        sources[pipe_read] = bytearray()
    open_sources = set(sources)
    status = None
    prompt_seen_at = None
    key_sent_at = None
    deadline = time.monotonic() + GUARD_SECONDS
    while open_sources or status is None:
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"{command}: no end after {GUARD_SECONDS} s")
        ready, _, _ = select.select(list(open_sources), [], [], 0.5)
        for source in ready:
            try:
                data = os.read(source, 65536)
            except OSError:  # the terminal, once nobody holds it
                data = b""
            if data:
                sources[source] += data
            else:
                open_sources.discard(source)
        if status is None:
            ended, code = os.waitpid(pid, os.WNOHANG)
            if ended:
                status = os.waitstatus_to_exitcode(code)
                continue
        if status is not None:
            continue
        said = any(PROMPT.encode() in bytes(data) for data in sources.values())
        now = time.monotonic()
        if said and prompt_seen_at is None:
            prompt_seen_at = now
            if not answer_key:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                status = -signal.SIGKILL
                break
        if prompt_seen_at is not None and now - prompt_seen_at >= STILL_WAITING_SECONDS:
            if key_sent_at is None or now - key_sent_at >= KEY_AGAIN_SECONDS:
                os.write(terminal, b"x")
                key_sent_at = now
    os.close(terminal)
    if piped_stream:
        os.close(pipe_read)
    piped = bytes(sources[pipe_read]) if piped_stream else b""
    return Run(status, bytes(sources[terminal]), piped, prompt_seen_at is not None,
               key_sent_at is not None)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"console_under_wine: {what}", file=sys.stderr)


def utf8(data, where):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        near = data[max(0, error.start - 12):error.start + 12]
        check(False, f"{where}: not UTF-8 at byte {error.start}: {near!r}")
        return data.decode("utf-8", errors="replace")


def without_blanks(text):
    return re.sub(r"\s+", "", text)


def check_console(name, console, piped, inputs):
    """console: the stream's run on the terminal; piped: its run to a pipe.
    Both are kept in the work folder, for a failure to be read."""
    stem = name.replace(" ", "-")
    with open(f"{stem}.terminal", "wb") as kept:
        kept.write(console.terminal)
    with open(f"{stem}.piped", "wb") as kept:
        kept.write(piped.piped)
    through_pipe = utf8(piped.piped, f"{name} to a pipe")
    for text in inputs:
        check(text in through_pipe, f"{name} to a pipe: a long text is not in it whole")
    shown = utf8(console.terminal, f"{name} on the console")
    check("\ufffd" not in shown,
          f"{name} on the console: a replacement character (a character cut)")
    screen = Screen()
    try:
        screen.feed(shown)
    except ValueError as error:
        check(False, f"{name} on the console: {error}")
        return
    # The console's lines wrap where the pipe's do not: compared without blanks.
    check(without_blanks(screen.text()) == without_blanks(through_pipe),
          f"{name} on the console: the screen differs from the text to a pipe")


def main():
    wine_run, harness, plugin, tests, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    on_console = [wine_run, "--console", harness, "--plugin", plugin]

    # The transcript: one long line per event.
    texts = [long_text(pad) for pad in range(4)]
    with open("long-lines.events", "w", encoding="utf-8") as script:
        for text in texts:
            script.write(f'event 101 "{text}" 0\n')
    console = run_on_terminal(on_console + ["long-lines.events"], piped_stream=2)
    piped = run_on_terminal(on_console + ["long-lines.events"], piped_stream=1)
    check(console.status == 0 and piped.status == 0,
          f"the transcript: exit statuses {console.status} and {piped.status}, not 0")
    check_console("the transcript", console, piped, texts)

    # The error output: scripts that are not there, named at length.
    names = [text[:900] + ".events" for text in texts]
    console = run_on_terminal(on_console + names, piped_stream=1)
    piped = run_on_terminal(on_console + names, piped_stream=2)
    check(console.status == 2 and piped.status == 2,
          f"the error output: exit statuses {console.status} and {piped.status}, not 2")
    check_console("the error output", console, piped, names)

    # The window: alone on the console, as after a double-click (so were the
    # runs above, each ended by a key).
    with open("short.events", "w", encoding="utf-8") as script:
        script.write('event 101 "申込み" 0\n')
    alone = run_on_terminal(on_console + ["short.events"])
    check(alone.said_it_waits, "alone on its console: it did not say it waits for a key")
    check(not alone.said_it_waits or alone.key_pressed,
          "alone on its console: it said it waits, then ended without a key")
    check(alone.status == 0, f"alone on its console: exit status {alone.status}, not 0")
    check("申込み" in utf8(alone.terminal, "alone on its console"),
          "alone on its console: no transcript")

    # Started from cmd, which shares the console: no wait (ended if it does).
    def windows_path(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")
    from_cmd = run_on_terminal(
        [wine_run, "--console", "cmd", "/c", windows_path(harness), "--plugin",
         windows_path(plugin), "short.events"], answer_key=False)
    check(not from_cmd.said_it_waits, "from cmd: it said it waits for a key")
    check(from_cmd.status == 0, f"from cmd: exit status {from_cmd.status}, not 0")
    check("申込み" in utf8(from_cmd.terminal, "from cmd"), "from cmd: no transcript")

    read_back = run_on_terminal([wine_run, "--console", tests, "--gtest_filter=ConsoleTest.*",
                                 "--gtest_color=no"], answer_key=False)
    screen = Screen()
    screen.feed(utf8(read_back.terminal, "ConsoleTest"))
    said = screen.text()
    check(read_back.status == 0 and "[  PASSED  ]" in said and "SKIPPED" not in said,
          f"ConsoleTest on a terminal: status {read_back.status}, not run and passed:\n{said}")

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
