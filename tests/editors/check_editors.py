#!/usr/bin/env python3
"""Checks the editor support against a sample file.

    check_editors.py GRAMMAR SAMPLE [--vim VIM --vim-dir DIR] [--vscode DIR]

The TextMate grammar is loaded, every pattern in it is compiled, and the sample
is tokenised line by line the way TextMate editors do (first match wins; a
begin/end rule stays open until its end matches). Python's re stands in for
Oniguruma: the grammar keeps to the syntax both share. With --vim, the Vim
syntax and ftdetect files are loaded into a headless Vim and asked for the
highlight group at the same places. With --vscode, the Visual Studio Code
extension folder must contribute the language for .corv files with this very
grammar and a language configuration, and start corv --lsp.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# (line number, token text, which occurrence on that line, TextMate scope the
# token must carry, Vim highlight group at its first character). A scope of
# None means plain source: no scope beyond the grammar's own.
EXPECT = [
    (1, "#!/usr/bin/env corv", 1, "comment.line.number-sign.shebang", "corvShebang"),
    (2, "// a sample", 1, "comment.line.double-slash", "corvComment"),
    (3, "corvantis.include", 1, "keyword.control.import", "corvInclude"),
    (3, "shapes", 1, None, ""),
    (4, "corvantis.variable.number", 1, "storage.type", "corvType"),
    (4, "limit", 1, None, ""),
    (4, "=", 1, "keyword.operator.assignment", "corvOperator"),
    (4, "12.50", 1, "constant.numeric.decimal", "corvNumber"),
    (5, "corvantis.container.list", 1, "storage.type", "corvType"),
    (5, "corvantis.variable.string", 1, "storage.type", "corvType"),
    (6, "corvantis.spacesuit", 1, "storage.type.class", "corvSpacesuit"),
    (6, "dog", 1, "entity.name.type.class", "corvSuitName"),
    (6, "animal", 1, "entity.other.inherited-class", "corvSuperclass"),
    (7, "corvantis.public", 1, "storage.modifier.access", "corvAccess"),
    (8, "corvantis.capsule", 1, "storage.type.function", "corvCapsule"),
    (8, "bark", 1, "entity.name.function", "corvCapsuleName"),
    (8, "corvantis.returns", 1, "storage.modifier.returns", "corvReturns"),
    (9, "corvantis.return", 1, "keyword.control.return", "corvReturn"),
    (9, '"woof', 1, "string.quoted.double", "corvString"),
    (9, "\\n", 1, "constant.character.escape", "corvEscape"),
    (9, "\\threads", 1, "constant.other.placeholder", "corvPlaceholder"),
    (9, "\\t", 2, "constant.character.escape", "corvEscape"),
    (9, "hread ", 1, "string.quoted.double", "corvString"),
    (9, "\\home", 1, "constant.other.placeholder", "corvPlaceholder"),
    (9, "\\\\", 1, "constant.character.escape", "corvEscape"),
    (9, '\\"', 1, "constant.character.escape", "corvEscape"),
    (9, 'done"', 1, "string.quoted.double", "corvString"),
    (9, ")", 1, None, ""),
    (13, "corvantis.main", 1, "entity.name.function", "corvCapsuleName"),
    (13, "args", 1, None, ""),
    (14, "corvantis.console.display", 1, "support.function", "corvModule"),
    (14, "250ms", 1, "constant.numeric.duration", "corvDuration"),
    (14, "ms", 1, "keyword.other.unit", "corvDuration"),
    (15, "corvantis.statement.while", 1, "keyword.control.loop", "corvRepeat"),
    (15, "corvantis.library.main.limit", 1, "variable.other.library", "corvLibrary"),
    (15, ">=", 1, "keyword.operator.comparison", "corvOperator"),
    (15, "1 ms", 1, "constant.numeric.duration", "corvDuration"),
    (16, "corvantis.statement.if", 1, "keyword.control.conditional", "corvConditional"),
    (16, "x1", 1, None, ""),
    (16, "!=", 1, "keyword.operator.comparison", "corvOperator"),
    (16, "9", 1, "constant.numeric.decimal", "corvNumber"),
    (16, "a)", 1, None, ""),
    (17, "corvantis.variable.bool", 1, "storage.type", "corvType"),
    (17, "corvantis.bool.true", 1, "constant.language.boolean", "corvBoolean"),
    (18, "corvantis.statement.else", 1, "keyword.control.conditional", "corvConditional"),
    (19, "corvantis.time.now", 1, "support.function", "corvModule"),
    (19, "-", 1, "keyword.operator.arithmetic", "corvOperator"),
    (22, "corvantis", 1, "variable.language", "corvRoot"),
    (22, '"// not a comment"', 1, "string.quoted.double", "corvString"),
    (22, "// a comment", 1, "comment.line.double-slash", "corvComment"),
    (22, '"not a string"', 1, "comment.line.double-slash", "corvComment"),
    (23, '"unterminated', 1, "string.quoted.double", "corvString"),
    (24, "y", 1, None, ""),
    (24, "2", 1, "constant.numeric.decimal", "corvNumber"),
]

ROOT_SCOPE = "source.corvantis"


class Grammar:
    """The rules of a TextMate grammar with their patterns compiled."""

    def __init__(self, data):
        self.data = data
        self.compiled = {}
        self.count = 0
        self.walk(data, "grammar")

    def compile(self, pattern, where):
        if pattern not in self.compiled:
            try:
                # \A stands for the start of the file; it is compiled both ways,
                # for the first line and for the others.
                self.compiled[pattern] = (re.compile(pattern),
                                          re.compile(pattern.replace("\\A", "(?!)")))
            except re.error as e:
                raise SystemExit(f"FAIL pattern at {where} does not compile: {pattern!r}: {e}")
        self.count += 1

    def walk(self, rule, where):
        for key in ("match", "begin", "end", "firstLineMatch"):
            if key in rule:
                self.compile(rule[key], f"{where}.{key}")
        for i, sub in enumerate(rule.get("patterns", [])):
            self.walk(sub, f"{where}.patterns[{i}]")
        for name, sub in rule.get("repository", {}).items():
            self.walk(sub, f"{where}.repository.{name}")

    def regex(self, pattern, first_line):
        return self.compiled[pattern][0 if first_line else 1]

    def expand(self, patterns):
        """The match and begin rules a pattern list offers, includes resolved."""
        out = []
        for rule in patterns:
            if "include" in rule:
                ref = rule["include"]
                if ref == "$self":
                    out += self.expand(self.data["patterns"])
                elif ref.startswith("#") and ref[1:] in self.data["repository"]:
                    out += self.expand([self.data["repository"][ref[1:]]])
                else:
                    raise SystemExit(f"FAIL unknown include {ref!r}")
            elif "match" in rule or "begin" in rule:
                out.append(rule)
            else:
                out += self.expand(rule.get("patterns", []))
        return out


def paint(scopes, start, end, name):
    if name:
        for i in range(start, end):
            scopes[i].append(name)


def paint_captures(scopes, m, captures):
    for group, spec in (captures or {}).items():
        g = int(group)
        if m.start(g) >= 0 and "name" in spec:
            paint(scopes, m.start(g), m.end(g), spec["name"])


def tokenize(grammar, lines):
    """Per line, the list of scopes of every character (root scope left out)."""
    stack = []  # open begin/end rules, each with where it opened on this line
    result = []
    for number, line in enumerate(lines):
        text = line + "\n"
        first = number == 0
        scopes = [[] for _ in text]
        # Rules left open by earlier lines cover this one from its start; a
        # rule's own name is painted when it closes or the line ends, so that
        # what its end leaves behind is not painted.
        stack = [(rule, 0) for rule, _ in stack]
        pos = 0
        while pos <= len(text):
            candidates = []
            if stack:
                candidates.append(("end", stack[-1][0]))
            rules = grammar.expand(stack[-1][0].get("patterns", []) if stack
                                   else grammar.data["patterns"])
            candidates += [("rule", r) for r in rules]
            best = None
            for kind, rule in candidates:
                pattern = rule["end"] if kind == "end" else rule.get("match", rule.get("begin"))
                m = grammar.regex(pattern, first).search(text, pos)
                if m and (best is None or m.start() < best[2].start()):
                    best = (kind, rule, m)
            if best is None:
                break
            kind, rule, m = best
            if kind == "end":
                paint_captures(scopes, m, rule.get("endCaptures", rule.get("captures")))
                _, opened = stack.pop()
                paint(scopes, opened, m.end(), rule.get("name"))
            elif "match" in rule:
                paint(scopes, m.start(), m.end(), rule.get("name"))
                paint_captures(scopes, m, rule.get("captures"))
            else:
                paint_captures(scopes, m, rule.get("beginCaptures", rule.get("captures")))
                stack.append((rule, m.start()))
            # An empty match (an end at "$") still moves the scan along.
            pos = m.end() if m.end() > m.start() else m.end() + 1
        for rule, opened in stack:
            paint(scopes, opened, len(text), rule.get("name"))
        result.append(scopes)
    return result


def locate(lines, number, token, occurrence):
    line = lines[number - 1]
    col = -1
    for _ in range(occurrence):
        col = line.find(token, col + 1)
        if col < 0:
            raise SystemExit(f"FAIL the sample has no {token!r} #{occurrence} on line {number}")
    return col


def check_grammar(grammar, lines):
    problems = []
    scopes = tokenize(grammar, lines)
    for number, token, occurrence, scope, _ in EXPECT:
        col = locate(lines, number, token, occurrence)
        for i in range(col, col + len(token)):
            have = scopes[number - 1][i]
            ok = (not have) if scope is None else any(
                s == scope + ".corvantis" for s in have)
            if not ok:
                problems.append(f"line {number} {token!r}: character {i + 1} has {have}, "
                                f"want {scope or 'no scope'}")
                break
    return problems


def check_vim(vim, vim_dir, sample):
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out")
        script = os.path.join(scratch, "check.vim")
        bare = os.path.join(scratch, "script")
        with open(sample) as f, open(bare, "w") as g:
            g.write(f.read())
        queries = "\n".join(
            f"call add(s:out, synIDattr(synID({n}, {locate_cache[(n, t, o)] + 1}, 1), 'name'))"
            for n, t, o, _, _ in EXPECT)
        with open(script, "w") as f:
            f.write(f"""set nocompatible
let &runtimepath = '{vim_dir},' . &runtimepath
filetype on
syntax on
let s:out = []
edit {bare}
call add(s:out, &filetype)
edit {sample}
call add(s:out, &filetype)
{queries}
call writefile(s:out, '{out}')
qall!
""")
        proc = subprocess.run([vim, "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-S", script],
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        if not os.path.exists(out):
            return [f"vim wrote nothing (status {proc.returncode}): {proc.stdout!r} {proc.stderr!r}"]
        with open(out) as f:
            got = f.read().split("\n")
        if got[0] != "corvantis":
            problems.append(f"a file whose first line is '#!/usr/bin/env corv' gets filetype {got[0]!r}")
        if got[1] != "corvantis":
            problems.append(f"a .corv file gets filetype {got[1]!r}")
        for (number, token, occurrence, _, group), have in zip(EXPECT, got[2:]):
            if have != group:
                problems.append(f"vim: line {number} {token!r}: group {have!r}, want {group!r}")
    return problems


locate_cache = {}


def check_vscode(folder, grammar_path):
    problems = []

    def load(name):
        try:
            with open(os.path.join(folder, name)) as f:
                return json.load(f)
        except (OSError, ValueError) as e:
            problems.append(f"vscode: {name}: {e}")
            return {}

    package = load("package.json")
    contributes = package.get("contributes", {})
    languages = [lang for lang in contributes.get("languages", []) if lang.get("id") == "corvantis"]
    if not languages or ".corv" not in languages[0].get("extensions", []):
        problems.append("vscode: no corvantis language for .corv files")
    else:
        load(languages[0].get("configuration", "").lstrip("./") or "missing")
    grammars = [g for g in contributes.get("grammars", []) if g.get("language") == "corvantis"]
    if not grammars:
        problems.append("vscode: no grammar for corvantis")
    else:
        path = os.path.join(folder, grammars[0]["path"])
        if not os.path.isfile(path) or not os.path.samefile(path, grammar_path):
            problems.append(f"vscode: {grammars[0]['path']} is not the TextMate grammar")
        elif grammars[0].get("scopeName") != ROOT_SCOPE:
            problems.append(f"vscode: scopeName {grammars[0].get('scopeName')!r}")
    command = (contributes.get("configuration", {}).get("properties", {})
               .get("corvantis.server.command", {}).get("default"))
    if command != ["corv", "--lsp"]:
        problems.append(f"vscode: the server command is {command!r}")
    if not os.path.isfile(os.path.join(folder, package.get("main", "missing"))):
        problems.append("vscode: the extension's main script is missing")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("grammar")
    parser.add_argument("sample")
    parser.add_argument("--vim")
    parser.add_argument("--vim-dir")
    parser.add_argument("--vscode")
    args = parser.parse_args()
    with open(args.grammar) as f:
        grammar = Grammar(json.load(f))
    with open(args.sample) as f:
        lines = f.read().split("\n")
    for n, t, o, _, _ in EXPECT:
        locate_cache[(n, t, o)] = locate(lines, n, t, o)
    if grammar.data.get("scopeName") != ROOT_SCOPE:
        raise SystemExit(f"FAIL scopeName is {grammar.data.get('scopeName')!r}")
    problems = check_grammar(grammar, lines)
    if args.vim:
        problems += check_vim(args.vim, os.path.abspath(args.vim_dir), os.path.abspath(args.sample))
    if args.vscode:
        problems += check_vscode(args.vscode, args.grammar)
    for p in problems:
        print("FAIL " + p)
    print(f"{grammar.count} patterns compiled, {len(EXPECT)} tokens checked, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
