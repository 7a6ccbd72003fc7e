#!/usr/bin/python3
"""The Markdown pages, read as GitHub reads them, through Debian's cmark-gfm.

  docs.py render-guide SOURCE OUT   renders the author's guide to one HTML
                                    page with its headings' anchors, for the
                                    release
  docs.py check-links [--alone PAGE] [--beside FILE] PAGE...
                                    checks that every relative link and
                                    #anchor in the pages resolves; a page
                                    given with --alone ships by itself, so it
                                    may link only to its own anchors, to the
                                    web and to the files given with --beside,
                                    which ship in the same folder

Anchors are the heading slugs GitHub makes: the heading's text in lower case,
without punctuation, blanks turned into hyphens, "-1", "-2" and so on added
to repeats. The rendered guide carries the same ones, so one rule serves both.
"""

import html
import html.parser
import os
import re
import subprocess
import sys
import urllib.parse

EXTENSIONS = ["table", "autolink", "strikethrough"]


def render(path, sourcepos=False):
    """The page's HTML body as cmark-gfm renders it with GitHub's extensions."""
    command = ["cmark-gfm"]
    for extension in EXTENSIONS:
        command += ["--extension", extension]
    if sourcepos:
        command.append("--sourcepos")
    return subprocess.run(command + [path], check=True, capture_output=True).stdout.decode("utf-8")


def slug(text):
    text = re.sub(r"[^\w\- ]", "", text.strip().lower())
    return text.replace(" ", "-")


class Page(html.parser.HTMLParser):
    """A rendered page's heading slugs and links, with the source line of each link."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.slugs = []
        self.links = []  # (line, target)
        self._heading = None  # the text of the heading being read
        self._lines = []  # the source line of each open element that gives one

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        position = attrs.get("data-sourcepos")
        self._lines.append(int(position.split(":")[0]) if position else None)
        if re.fullmatch(r"h[1-6]", tag):
            self._heading = ""
        target = attrs.get("href") if tag == "a" else attrs.get("src") if tag == "img" else None
        if target is not None:
            line = next((n for n in reversed(self._lines) if n is not None), 0)
            self.links.append((line, target))

    def handle_endtag(self, tag):
        if self._lines:
            self._lines.pop()
        if re.fullmatch(r"h[1-6]", tag) and self._heading is not None:
            self.slugs.append(unique(slug(self._heading), self.slugs))
            self._heading = None

    def handle_data(self, data):
        if self._heading is not None:
            self._heading += data


def unique(name, taken):
    if name not in taken:
        return name
    n = 1
    while f"{name}-{n}" in taken:
        n += 1
    return f"{name}-{n}"


def read_page(path):
    page = Page()
    page.feed(render(path, sourcepos=True))
    page.close()
    return page


def check_links(pages, alone, beside=frozenset()):
    """Prints each link that does not resolve as FILE:LINE: message; returns their count."""
    read = {}

    def page_of(path):
        if path not in read:
            read[path] = read_page(path)
        return read[path]

    broken = 0
    for path in pages:
        for line, target in page_of(path).links:
            problem = None
            if re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target):
                continue  # the web, mail: not ours to check
            file_part, _, anchor = target.partition("#")
            file_part = urllib.parse.unquote(file_part)
            anchor = urllib.parse.unquote(anchor)
            if not file_part:
                linked = path
            elif os.path.abspath(path) in alone and file_part in beside:
                if anchor:
                    problem = f"#{anchor} points into {file_part}, which is no Markdown page"
                linked = None
            elif os.path.abspath(path) in alone:
                problem = "this page ships alone; it may link only to its own headings"
            else:
                linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                if not os.path.exists(linked):
                    problem = f"{file_part} does not exist"
            if problem is None and anchor and linked is not None:
                if not linked.endswith(".md") or not os.path.isfile(linked):
                    problem = f"#{anchor} points into {file_part}, which is no Markdown page"
                elif anchor not in page_of(linked).slugs:
                    problem = f"{os.path.relpath(linked)} has no heading with the anchor #{anchor}"
            if problem:
                print(f"{path}:{line}: link '{target}': {problem}")
                broken += 1
    return broken


STYLE = """\
body { font-family: "Segoe UI", Arial, sans-serif; line-height: 1.5; max-width: 50em;
  margin: 2em auto; padding: 0 1em; color: #1f2328; }
code, pre { font-family: Consolas, "Courier New", monospace; font-size: 0.95em; }
code { background: #f0f1f3; padding: 0.1em 0.3em; border-radius: 3px; }
pre { background: #f6f8fa; padding: 0.8em 1em; overflow-x: auto; border-radius: 4px; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #d0d7de; padding: 0.3em 0.7em; text-align: left; vertical-align: top; }
th { background: #f6f8fa; }
h1, h2, h3 { line-height: 1.25; }
h2 { border-bottom: 1px solid #d0d7de; padding-bottom: 0.2em; margin-top: 2em; }
"""


def render_guide(source, out):
    """Writes SOURCE as a complete HTML page, each heading with its GitHub anchor as id."""
    body = render(source)
    taken = []

    def with_id(match):
        level, inner = match.group(1), match.group(2)
        name = unique(slug(html.unescape(re.sub(r"<[^>]*>", "", inner))), taken)
        taken.append(name)
        return f'<h{level} id="{name}">{inner}</h{level}>'

    body = re.sub(r"<h([1-6])>(.*?)</h\1>", with_id, body, flags=re.S)
    title = re.search(r"<h1[^>]*>(.*?)</h1>", body, flags=re.S)
    title = re.sub(r"<[^>]*>", "", title.group(1)) if title else "Quillmark"
    page = (
        '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
        f"<title>{title}</title>\n<style>\n{STYLE}</style>\n</head>\n<body>\n{body}</body>\n</html>\n"
    )
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


def main(argv):
    if len(argv) == 3 and argv[0] == "render-guide":
        render_guide(argv[1], argv[2])
        return 0
    if argv and argv[0] == "check-links":
        args = argv[1:]
        alone = set()
        beside = set()
        while len(args) >= 2 and args[0] in ("--alone", "--beside"):
            if args[0] == "--alone":
                alone.add(os.path.abspath(args[1]))
            else:
                beside.add(args[1])
            args = args[2:]
        broken = check_links(args, alone, beside)
        if broken:
            print(f"{broken} link(s) do not resolve")
            return 1
        print(f"every link in {len(args)} page(s) resolves")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
