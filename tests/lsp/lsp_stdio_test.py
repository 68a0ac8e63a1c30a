#!/usr/bin/env python3
"""Drives corv --lsp over standard input and output as an editor would.

    lsp_stdio_test.py --corv CORV

Each test starts its own server. Every answer is awaited with a deadline, so a
server that hangs fails the test rather than stopping it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import Client  # noqa: E402

CORV = None

# Errors of the protocol.
PARSE_ERROR = -32700
INVALID_REQUEST = -32600
METHOD_NOT_FOUND = -32601
INVALID_PARAMS = -32602
NOT_INITIALIZED = -32002

UTIL = """corvantis.capsule helper(corvantis.variable.number n) corvantis.returns(corvantis.variable.number) {
    corvantis.return(n + 1)
}
"""

PROG = """corvantis.include(util)
corvantis.variable.number top = 1
corvantis.spacesuit dog() {
    corvantis.protected {
        corvantis.variable.string secret = "bone"
    }
    corvantis.public {
        dog() {
        }
        corvantis.capsule bark() corvantis.returns(corvantis.variable.string) {
            corvantis.return(secret)
        }
    }
}
corvantis.capsule corvantis.main(corvantis.container.list<corvantis.variable.string> args) {
    corvantis.variable.number count = helper(2)
    corvantis.container.list<corvantis.variable.string> names
    dog d
    corvantis.console.display(count)
    corvantis.variable.number later = 3
}
"""
# The line before which a completion test writes its own line.
TYPED_LINE = 19


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corv-lsp-")
        for name, text in (("util.corv", UTIL), ("shapes.corv", ""), ("notes.txt", "")):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        env = dict(os.environ)
        env.pop("CORVANTIS_PATH", None)
        env["HOME"] = self.dir
        self.client = Client([CORV, "--lsp"], cwd=self.dir, env=env)
        self.uri = self.uri_of("prog.corv")

    def tearDown(self):
        # Every server is let go in order, so that a sanitizer build gets to
        # report leaks too; any report fails the test.
        if self.client.proc.poll() is None:
            try:
                self.client.request("shutdown")
                self.client.notify("exit")
                self.client.finish()
            except Exception:
                self.client.proc.kill()
                self.client.proc.wait()
        errors = self.client.proc.stderr.read().decode(errors="replace")
        self.client.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.assertNotIn("Sanitizer", errors)
        self.assertNotIn("runtime error", errors)

    def uri_of(self, name):
        return "file://" + os.path.join(self.dir, name)

    def start(self, text=PROG):
        self.client.initialize()
        self.client.open(self.uri, text)
        return self.client.diagnostics(self.uri)

    def check_run(self, text):
        """What corv --check prints for the text as prog.corv."""
        path = os.path.join(self.dir, "prog.corv")
        with open(path, "w") as f:
            f.write(text)
        out = subprocess.run([CORV, "--check", path], capture_output=True, text=True).stdout
        os.remove(path)
        return out

    def result(self, method, line, character):
        answer = self.client.at(method, self.uri, line, character)
        self.assertNotIn("error", answer)
        return answer["result"]


class Lifecycle(ServerTest):
    def test_requests_before_initialize_are_refused_and_notifications_dropped(self):
        answer = self.client.at("textDocument/hover", self.uri, 0, 0)
        self.assertEqual(answer["error"]["code"], NOT_INITIALIZED)
        self.client.open(self.uri, PROG)
        self.client.initialize()
        symbols = self.client.request("textDocument/documentSymbol",
                                      {"textDocument": {"uri": self.uri}})
        self.assertEqual(symbols["result"], [], "the early didOpen was dropped")

    def test_malformed_messages_get_the_protocol_errors_and_the_server_goes_on(self):
        self.client.initialize()
        cases = [
            (b"{not json", PARSE_ERROR),
            (b"\xff\xfe", PARSE_ERROR),
            (b"[1, 2]", INVALID_REQUEST),
            (b'"a string"', INVALID_REQUEST),
            (b'{"jsonrpc": "2.0", "id": {"a": 1}, "method": "shutdown"}', INVALID_REQUEST),
            (b"[" * 100000 + b"]" * 100000, INVALID_REQUEST),
            (b"[" * 100000, PARSE_ERROR),
        ]
        for body, code in cases:
            with self.subTest(body=body[:40]):
                self.client.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
                answer = self.client.read_message()
                self.assertEqual(answer["error"]["code"], code)
                self.assertIsNone(answer["id"])
        for header in (b"Content-Type: text/plain\r\n\r\n", b"Content-Length: ten\r\n\r\n",
                       b"Content-Length: 99999999999999999\r\n\r\n"):
            with self.subTest(header=header):
                self.client.send_raw(header)
                self.assertEqual(self.client.read_message()["error"]["code"], PARSE_ERROR)
        # Still answering, and nothing left over from the above.
        self.client.notify("$/cancelRequest", {"id": 1})
        self.client.notify("no/such/notification", {})
        answer = self.client.request("textDocument/documentSymbol",
                                     {"textDocument": {"uri": self.uri}})
        self.assertEqual(answer["result"], [])

    def test_bad_requests(self):
        self.client.initialize()
        self.client.open(self.uri, PROG)
        cases = [
            ("initialize", {"capabilities": {}}, INVALID_REQUEST),
            ("textDocument/rename", {}, METHOD_NOT_FOUND),
            ("textDocument/hover", {"textDocument": {"uri": self.uri}, "position": "here"},
             INVALID_PARAMS),
            ("textDocument/hover", {"position": {"line": 0, "character": 0}}, INVALID_PARAMS),
            ("textDocument/completion", [], INVALID_PARAMS),
        ]
        for method, params, code in cases:
            with self.subTest(method=method, params=params):
                answer = self.client.request(method, params)
                self.assertEqual(answer["error"]["code"], code)

    def test_shutdown_then_exit_ends_with_status_0(self):
        self.client.initialize()
        self.assertIsNone(self.client.request("shutdown")["result"])
        answer = self.client.at("textDocument/hover", self.uri, 0, 0)
        self.assertEqual(answer["error"]["code"], INVALID_REQUEST)
        self.client.notify("exit")
        self.assertEqual(self.client.finish(), 0)

    def test_exit_without_shutdown_and_end_of_input_end_with_status_1(self):
        self.client.initialize()
        self.client.notify("exit")
        self.assertEqual(self.client.finish(), 1)
        other = Client([CORV, "--lsp"], cwd=self.dir)
        other.initialize()
        self.assertEqual(other.finish(), 1)
        other.close()


class Diagnostics(ServerTest):
    def test_parse_and_resolve_errors_read_as_a_run_reports_them(self):
        cases = [
            # (text, line, start character, end character)
            ("corvantis.variable.number x = 1\nx = 1 y\n", 1, 6, 7),
            ("corvantis.capsule f() {\n    corvantis.return(nowhere)\n}\n", 1, 21, 28),
            ('corvantis.capsule g() {\n    corvantis.console.display("é😀" + nope)\n}\n',
             1, utf16_length('    corvantis.console.display("é😀" + '),
             utf16_length('    corvantis.console.display("é😀" + nope')),
        ]
        self.client.initialize()
        for version, (text, line, start, end) in enumerate(cases, 1):
            with self.subTest(text=text):
                self.client.open(self.uri, text, version)
                (d,) = self.client.diagnostics(self.uri, version=version)
                self.assertIn(d["message"], self.check_run(text))
                self.assertEqual(d["range"], {"start": {"line": line, "character": start},
                                              "end": {"line": line, "character": end}})
                self.assertEqual(d["severity"], 1)

    def test_a_note_is_related_information(self):
        text = "corvantis.capsule h() {\n}\ncorvantis.capsule h() {\n}\n"
        (d,) = self.start(text)
        self.assertEqual(d["message"], "capsule h is already defined")
        self.assertEqual(d["range"]["start"], {"line": 2, "character": 0})
        (note,) = d["relatedInformation"]
        self.assertEqual(note["message"], "first defined here")
        self.assertEqual(note["location"]["uri"], self.uri)
        self.assertEqual(note["location"]["range"]["start"], {"line": 0, "character": 0})

    def test_every_change_publishes_again(self):
        self.assertEqual(self.start(), [])
        broken = PROG.replace("helper(2)", "helper(2, 3)")
        self.client.change(self.uri, broken, 2)
        (d,) = self.client.diagnostics(self.uri, version=2)
        self.assertEqual(d["message"], "helper takes 1 argument, got 2")
        self.client.change(self.uri, PROG, 3)
        self.assertEqual(self.client.diagnostics(self.uri, version=3), [])

    def test_a_spaceship_error_shows_at_the_include_and_open_spaceships_are_read_from_the_editor(self):
        self.assertEqual(self.start(), [])
        util_uri = self.uri_of("util.corv")
        unsaved = UTIL.replace("n + 1", "n + m")
        self.client.open(util_uri, unsaved)
        messages = {}
        for _ in range(2):
            message = self.client.read_message()
            params = message["params"]
            messages[params["uri"]] = params["diagnostics"]
        (own,) = messages[util_uri]
        self.assertEqual(own["message"], "unknown variable in capsule: m")
        (shown,) = messages[self.uri]
        self.assertEqual(shown["message"],
                         "unknown variable in capsule: m (%s:2)" % os.path.join(self.dir, "util.corv"))
        self.assertEqual(shown["range"]["start"], {"line": 0, "character": 0})
        self.assertEqual(shown["relatedInformation"][0]["location"]["uri"], util_uri)
        # Closed, the spaceship is read from its file again.
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": util_uri}})
        self.assertEqual(self.client.diagnostics(util_uri), [])
        self.assertEqual(self.client.diagnostics(self.uri), [])


class Completion(ServerTest):
    def complete(self, typed):
        lines = PROG.split("\n")
        lines.insert(TYPED_LINE, typed)
        self.client.change(self.uri, "\n".join(lines), self.version)
        self.version += 1
        items = self.result("textDocument/completion", TYPED_LINE, utf16_length(typed))["items"]
        return [item["label"] for item in items]

    def test_paths_names_methods_and_spaceships(self):
        self.start()
        self.version = 2
        cases = [
            # (typed line, labels that must be offered, labels that must not)
            ("corvantis.", {"console", "variable", "container", "statement", "include", "capsule",
                            "spacesuit", "library", "help", "main"}, {"count"}),
            ("    corvantis.console.", {"display"}, set()),
            ("corvantis.variable.", {"number", "string", "bool", "time", "file"}, {"list"}),
            ("corvantis.container.", {"list", "map"}, set()),
            ("corvantis.statement.", {"if", "else", "while", "for"}, set()),
            ("corvantis.system.memory.", {"used", "free", "total", "swap", "frequency", "bit"},
             set()),
            ("corvantis.random.", {"fast", "normal", "ultra"}, set()),
            ("corvantis.library.main.", {"top"}, {"count"}),
            ("    ", {"args", "count", "names", "d", "helper", "dog", "corvantis"},
             {"later", "top", "secret"}),
            ("count.", {"plus", "floor", "to_string"}, {"append", "length"}),
            ("names.", {"append", "length", "first"}, {"plus"}),
            ("    d.", {"bark", "size"}, {"secret", "dog"}),
            ("corvantis.include(", {"util", "shapes", "corvantis"}, {"prog", "notes"}),
        ]
        for typed, wanted, unwanted in cases:
            with self.subTest(typed=typed):
                labels = self.complete(typed)
                self.assertLessEqual(wanted, set(labels))
                self.assertFalse(unwanted & set(labels))
        self.assertEqual(self.complete("corvantis.cons"), ["console"])


class Navigation(ServerTest):
    def test_hover(self):
        self.start()
        util = os.path.join(self.dir, "util.corv")
        cases = [
            # (line, character, texts the hover must show)
            (18, 24, ["corvantis.console", ".display(value)"]),
            (18, 16, ["corvantis.console\n", ".display(100ms)"]),
            (18, 35, ["corvantis.variable.number count", "declared on line 16"]),
            (15, 42, ["corvantis.capsule helper(corvantis.variable.number n)",
                      "declared in %s on line 1" % util]),
            (10, 30, ["corvantis.variable.string secret", "declared on line 5"]),
            (17, 5, ["corvantis.spacesuit dog()"]),
            (1, 22, ["corvantis.variable.number\n", ".plus(n)"]),
            (0, 20, ["spaceship " + util]),
        ]
        for line, character, texts in cases:
            with self.subTest(line=line, character=character):
                value = self.result("textDocument/hover", line, character)["contents"]["value"]
                for text in texts:
                    self.assertIn(text, value)

    def test_definition(self):
        self.start()
        util_uri = self.uri_of("util.corv")
        cases = [
            # (line, character, uri, start of the range it points at)
            (18, 35, self.uri, (15, 30)),  # a local variable
            (15, 40, util_uri, (0, 18)),   # a capsule in a spaceship
            (10, 30, self.uri, (4, 34)),   # a field, from a method
            (17, 5, self.uri, (2, 20)),    # a spacesuit, from a declared type
            (0, 20, util_uri, (0, 0)),     # a spaceship, from its include
        ]
        for line, character, uri, (at_line, at_character) in cases:
            with self.subTest(line=line, character=character):
                location = self.result("textDocument/definition", line, character)
                self.assertEqual(location["uri"], uri)
                self.assertEqual(location["range"]["start"],
                                 {"line": at_line, "character": at_character})
        lines = PROG.split("\n")
        lines.insert(TYPED_LINE, "    d.bark()")
        self.client.change(self.uri, "\n".join(lines), 2)
        location = self.result("textDocument/definition", TYPED_LINE, 7)
        self.assertEqual(location["range"]["start"], {"line": 9, "character": 26})
        # Nothing is declared at a blank or past the end.
        for line, character in ((TYPED_LINE, 0), (400, 3), (3, 900)):
            self.assertIsNone(self.result("textDocument/definition", line, character))

    def test_document_symbols(self):
        self.start()
        symbols = self.client.request("textDocument/documentSymbol",
                                      {"textDocument": {"uri": self.uri}})["result"]
        outline = [(s["name"], s["kind"], [(c["name"], c["kind"]) for c in s.get("children", [])])
                   for s in symbols]
        self.assertEqual(outline, [
            ("top", 13, []),
            ("dog", 5, [("secret", 8), ("dog", 9), ("bark", 6)]),
            ("corvantis.main", 12, []),
        ])
        self.assertEqual(symbols[1]["selectionRange"]["start"], {"line": 2, "character": 20})


class Robustness(ServerTest):
    def test_positions_past_the_end_and_negative_ones(self):
        self.start()
        for line, character in ((10000, 10000), (21, 0), (0, 100000), (-1, -5), (2.5, 1e300)):
            with self.subTest(line=line, character=character):
                for method in ("textDocument/hover", "textDocument/definition",
                               "textDocument/completion"):
                    self.assertNotIn("error", self.client.at(method, self.uri, line, character))

    def test_huge_and_deep_documents(self):
        self.client.initialize()
        deep = "x = " + "(" * 100000 + "1" + ")" * 100000 + "\n"
        self.client.open(self.uri, deep)
        (d,) = self.client.diagnostics(self.uri, timeout=120)
        self.assertIn("nests deeper than the parser can follow", d["message"])
        self.assertNotIn("error", self.client.at("textDocument/hover", self.uri, 0, 50000, 120))
        long = "".join("corvantis.variable.number v%d = %d\n" % (i, i) for i in range(50000))
        long += "corvantis.capsule f() {\n    corvantis.return(missing)\n}\n"
        self.client.change(self.uri, long, 2)
        (d,) = self.client.diagnostics(self.uri, timeout=120, version=2)
        self.assertEqual(d["range"]["start"], {"line": 50001, "character": 21})
        labels = [i["label"] for i in
                  self.result("textDocument/completion", 50003, 0)["items"]]
        self.assertIn("v49999", labels)


def main():
    global CORV
    parser = argparse.ArgumentParser()
    parser.add_argument("--corv", required=True)
    args, rest = parser.parse_known_args()
    CORV = os.path.abspath(args.corv)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
