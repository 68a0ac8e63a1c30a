#!/usr/bin/env python3
"""Drives corv's prompt on a pseudo-terminal through its line editor: keys,
history across sessions, Tab completion and blocks over several lines. The
piped prompt is covered by the .cases files, which must not see any of this.

usage: prompt_editing.py --corv path/to/corv [unittest options]
"""

import os
import re
import stat
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import prompt_pty
from prompt_pty import Session

UP = b"\x1b[A"
LEFT = b"\x1b[D"
CTRL_A = b"\x01"
CTRL_C = b"\x03"
CTRL_D = b"\x04"
CTRL_E = b"\x05"
CTRL_K = b"\x0b"
CTRL_U = b"\x15"
CTRL_W = b"\x17"
TAB = b"\t"


class Editing(unittest.TestCase):
    """One prompt per test, at a terminal that can edit, in a scratch
    directory and with a scratch HOME."""

    def setUp(self):
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="corv-edit-"))
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)
        self.prompt = re.escape(b", " + self.scratch.encode() + b": ") + b"$"
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()
        subprocess.run(["rm", "-rf", self.scratch])

    def start(self, **env):
        changes = {"NO_COLOR": "1", "TERM": "xterm", "HOME": self.home}
        changes.update(env)
        s = Session(env_changes=changes, cwd=self.scratch)
        self.sessions.append(s)
        s.read_until(self.prompt)
        return s

    def send(self, s, keys):
        """Sends keys once the editor reads them: keys that come before it
        has the terminal are echoed by the terminal as well."""
        end = time.monotonic() + prompt_pty.WAIT
        while termios.tcgetattr(s.slave)[3] & termios.ECHO:
            if time.monotonic() > end:
                self.fail("the editor never takes the terminal")
            time.sleep(0.01)
        s.send(keys)

    def enter(self, s, keys):
        """Sends keys that end a piece and returns everything up to the next
        prompt."""
        self.send(s, keys)
        return s.read_until(self.prompt)

    def answer(self, s, keys):
        """Everything before the next prompt: the editor's echo of the line,
        which may redraw it, then the lines the prompt answers with."""
        out = self.enter(s, keys)
        return out[:out.rindex(b"\r\n") + 2]

    def assertAnswers(self, s, keys, shown):
        """The line ends and `shown` is all that is printed in answer."""
        out = self.answer(s, keys)
        self.assertTrue(out.endswith(b"\r\n" + shown), (keys, out))
        # The answer is plain text: the echo before it holds all the escapes.
        self.assertNotIn(b"\x1b", out[len(out) - len(shown):])


class Keys(Editing):
    def test_edits_that_run_as_typed(self):
        rows = [
            # keys, what the line then shows
            (b"orvantis.console.display(5)" + CTRL_A + b"c\r", b"5\r\n"),
            (b"corvantis.console.display(2)" + LEFT + LEFT + b"1\r", b"12\r\n"),
            (b"1 + 1 two words" + CTRL_W + CTRL_W + b"\r", b"2\r\n"),
            (b"garbage" + CTRL_U + b"3 * 3\r", b"9\r\n"),
            (b"7 * 7 trailing" + LEFT * 9 + CTRL_K + b"\r", b"49\r\n"),
            (b"100 + " + CTRL_A + CTRL_E + b"1\r", b"101\r\n"),
            # A line longer than the terminal is wide wraps and still runs whole.
            (b" + ".join([b"1"] * 60) + b"\r", b"60\r\n"),
        ]
        s = self.start()
        for keys, shown in rows:
            self.assertAnswers(s, keys, shown)
        self.assertEqual(s.finish(), 0)

    def test_up_recalls_a_line_and_runs_it_again(self):
        s = self.start()
        self.answer(s, b"corvantis.variable.number n = 0\r")
        self.answer(s, b"n = n + 1\r")
        self.answer(s, UP + b"\r")
        self.assertAnswers(s, b"n\r", b"2\r\n")
        # Up twice reaches the line before; Ctrl-R finds one by what it holds.
        self.answer(s, UP + UP + b"\r")
        self.assertAnswers(s, b"n\r", b"3\r\n")
        self.send(s, b"\x12n + 1")
        s.read_until(b"n \\+ 1")
        self.enter(s, b"\r")
        self.assertAnswers(s, b"n\r", b"4\r\n")
        self.assertEqual(s.finish(), 0)

    def test_ctrl_c_drops_the_line_and_ctrl_d_leaves(self):
        s = self.start()
        # With the cursor inside the line the mark comes after its text.
        self.send(s, b"corvantis.console.display(\"dropped\")" + LEFT * 3)
        # Ctrl-C makes the terminal throw away what corv has not read yet.
        s.wait_taken()
        time.sleep(0.2)
        out = self.enter(s, CTRL_C)
        self.assertRegex(out, rb"\)(\x08|\r|\x1b\[\d+G)*\^C\r\n[^\n]*: $")
        self.assertAnswers(s, b"1 + 1\r", b"2\r\n")
        self.assertNotIn(b"dropped\r\n", s.seen)
        # Ctrl-D deletes within a line and leaves on an empty one.
        self.assertAnswers(s, b"3 + 4x" + LEFT + CTRL_D + b"\r", b"7\r\n")
        self.send(s, CTRL_D)
        s.read_until(rb"\r\n$")
        self.assertEqual(self.wait_status(s), 0)

    def wait_status(self, s):
        end = time.monotonic() + prompt_pty.WAIT
        while time.monotonic() < end:
            pid, status = os.waitpid(s.pid, os.WNOHANG)
            if pid:
                s.closed = True
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        self.fail("the prompt did not end")

    def test_prompt_and_colours_as_without_the_editor(self):
        for env, pattern in (
            ({"NO_COLOR": ""}, re.escape(prompt_pty.BOLD) + rb"[^\x1b]+" +
             re.escape(prompt_pty.RESET) + rb", [^\x1b]+" + re.escape(prompt_pty.RESET) + b": $"),
            ({"NO_COLOR": "", "CORV_TERM": "1"}, re.escape(prompt_pty.WHITE) + rb"[^\x1b]+" +
             re.escape(prompt_pty.RESET) + b", " + re.escape(prompt_pty.BLACK) + rb"[^\x1b]+" +
             re.escape(prompt_pty.RESET) + b": $"),
        ):
            changes = {"TERM": "xterm", "HOME": self.home}
            changes.update(env)
            s = Session(env_changes=changes, cwd=self.scratch)
            self.sessions.append(s)
            s.read_until(rb"current\(\)\r\n")
            prompt = s.read_until(rb": $")
            self.assertRegex(prompt, b"^" + pattern)
            self.assertEqual(s.finish(), 0)


class History(Editing):
    def test_kept_across_sessions_in_a_private_file(self):
        s = self.start()
        for line in (b"corvantis.variable.number kept = 7", b"kept + 1", b"kept + 1",
                     b" kept + 100"):
            self.answer(s, line + b"\r")
        # Killed, not ended: every line was written as it was entered.
        s.close()
        path = os.path.join(self.home, ".corvantis_history")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"corvantis.variable.number kept = 7\nkept + 1\n")
        s = self.start()
        self.answer(s, UP + UP + b"\r")
        self.assertAnswers(s, UP + UP + b"\r", b"8\r\n")
        self.assertEqual(s.finish(), 0)

    def test_without_a_usable_home_history_stays_in_memory(self):
        for home in ("", "/nonexistent/corv-home", "/proc"):
            s = self.start(HOME=home)
            self.answer(s, b"20 + 1\r")
            self.assertAnswers(s, UP + b"\r", b"21\r\n")
            self.assertEqual(s.finish(), 0)
            # Nothing reported, and nothing but the prompt's own output.
            self.assertNotIn(b"history", s.seen)


class Completion(Editing):
    def test_tab_completes_paths_variables_and_methods(self):
        s = self.start()
        self.answer(s, b"corvantis.container.list<corvantis.variable.number> numbers\r")
        rows = [
            (b"corvantis.cons" + TAB + b"display(8)\r", b"8\r\n"),
            (b"corvantis.console.disp" + TAB + b"9)\r", b"9\r\n"),
            (b"numbers.app" + TAB + b"4)\r", b""),
            (b"numb" + TAB + b".len" + TAB + b")\r", b"1\r\n"),
            # A setting the runtime reads completes before it holds a value.
            (b":set system.max_d" + TAB + b"500\r", b""),
            (b":get system.max_d" + TAB + b"\r", b"500\r\n"),
            (b"corvantis.library.system.max_d" + TAB + b"\r", b"500\r\n"),
        ]
        for keys, shown in rows:
            self.assertAnswers(s, keys, shown)
        self.assertEqual(s.finish(), 0)

    def test_several_candidates_are_listed(self):
        s = self.start()
        self.send(s, b"corvantis.statement." + TAB)
        listed = s.read_until(self.prompt[:-1] + rb"corvantis\.statement\.$")
        names = re.findall(rb"[a-z]+", listed.split(b"\r\n", 1)[1])
        for name in (b"if", b"else", b"while", b"for"):
            self.assertIn(name, names)
        self.send(s, CTRL_U)
        self.assertEqual(s.finish(), 0)

    def test_file_names_after_a_run_word(self):
        os.mkdir(os.path.join(self.scratch, "scripts"))
        with open(os.path.join(self.scratch, "scripts", "hello.corv"), "w") as f:
            f.write("corvantis.console.display(\"hello from a file\")\n")
        s = self.start()
        for word in (b"run", b"interpret", b"--run"):
            self.assertAnswers(s, word + b" scr" + TAB + b"he" + TAB + b"\r",
                               b"hello from a file\r\n")
        self.assertEqual(s.finish(), 0)


class Blocks(Editing):
    def test_a_block_runs_once_it_closes(self):
        s = self.start()
        self.send(s, b"corvantis.statement.for (corvantis.variable.number i = 0; i < 3; i = i + 1) {\r")
        s.read_until(rb"\r\n\.\.\. $")
        self.send(s, b"    corvantis.console.display(i * 10)\r")
        s.read_until(rb"\r\n\.\.\. $")
        self.assertNotIn(b"\r\n0\r\n", s.seen)
        self.assertAnswers(s, b"}\r", b"0\r\n10\r\n20\r\n")
        # A bracket in a string or a comment opens nothing.
        self.assertAnswers(s, b"corvantis.console.display(\"{(\") // [\r", b"{(\r\n")

    def test_ctrl_c_in_a_block_leaves_nothing_behind(self):
        s = self.start()
        self.send(s, b"corvantis.statement.if (corvantis.bool.true) {\r")
        s.read_until(rb"\.\.\. $")
        self.send(s, b"corvantis.variable.number inside = 1\r")
        s.read_until(rb"\.\.\. $")
        self.send(s, b"corvantis.console.display(\"dropped\")")
        s.read_until(rb"dropped\"\)")
        out = self.enter(s, CTRL_C)
        self.assertRegex(out, rb"^\^C\r\n[^\n]*: $")
        self.assertRegex(self.answer(s, b"inside\r"), rb"no such variable: inside")
        self.assertNotIn(b"dropped\r\n", s.seen)
        self.assertEqual(s.finish(), 0)

    def test_a_block_reports_its_own_line_numbers(self):
        s = self.start()
        self.send(s, b"corvantis.statement.if (corvantis.bool.true) {\r")
        s.read_until(rb"\.\.\. $")
        self.send(s, b"  missing + 1\r")
        s.read_until(rb"\.\.\. $")
        self.assertRegex(self.answer(s, b"}\r"), rb"no such variable: missing \(line 2\)")
        self.assertEqual(s.finish(), 0)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--corv":
        prompt_pty.CORV = os.path.abspath(sys.argv[2])
        del sys.argv[1:3]
    else:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
