#!/usr/bin/env python3
"""Drives corv's prompt on a pseudo-terminal: the colour rules, which depend on
standard output being a terminal, and Ctrl-C, which the terminal turns into
SIGINT for the foreground process.

usage: prompt_pty.py --corv path/to/corv [unittest options]
"""

import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import struct
import tempfile
import termios
import time
import unittest

CORV = None
WAIT = 30.0  # generous: the machine may be busy; a pass never waits this long

BOLD = b"\x1b[1m"
RESET = b"\x1b[0m"
WHITE = b"\x1b[1;38;2;255;255;255m"
BLACK = b"\x1b[1;38;2;0;0;0m"


class Session:
    """corv --repl with a pseudo-terminal as its controlling terminal."""

    def __init__(self, env_changes=None, stdout_pipe=False, cwd=None):
        env = dict(os.environ)
        for name in ("NO_COLOR", "CORV_TERM"):
            env.pop(name, None)
        # At a terminal the prompt keeps a history file in HOME: never the
        # real one.
        self.home = tempfile.mkdtemp(prefix="corv-home-")
        env["HOME"] = self.home
        env.update(env_changes or {})
        self.pipe = os.pipe() if stdout_pipe else None
        # The parent keeps the terminal's other end too, to see when corv has
        # taken a line: one still queued in the terminal when Ctrl-C comes is
        # thrown away by the terminal itself and never reaches corv.
        self.fd, self.slave = os.openpty()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                # A test runner may have started us with Ctrl-C ignored, which
                # corv would respect.
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                os.dup2(self.slave, 0)
                os.dup2(self.pipe[1] if self.pipe else self.slave, 1)
                os.dup2(self.slave, 2)
                if cwd:
                    os.chdir(cwd)
                os.execve(CORV, [CORV, "--repl"], env)
            finally:
                os._exit(127)
        self.seen = b""
        self.mark = 0
        self.closed = False
        self.out_fd = self.pipe[0] if self.pipe else self.fd
        if self.pipe:
            os.close(self.pipe[1])

    def read_until(self, pattern, timeout=WAIT):
        """Reads the prompt's output until `pattern` (a bytes regex) matches
        what came after the last match; returns that text."""
        end = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.seen[self.mark:], re.DOTALL)
            if match:
                text = self.seen[self.mark:self.mark + match.end()]
                self.mark += match.end()
                return text
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("no %r in %r" % (pattern, self.seen[self.mark:]))
            ready, _, _ = select.select([self.out_fd], [], [], min(left, 0.1))
            if ready:
                try:
                    chunk = os.read(self.out_fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("output ended before %r: %r" %
                                         (pattern, self.seen[self.mark:]))
                self.seen += chunk

    def send(self, data):
        os.write(self.fd, data)

    def wait_taken(self):
        """Waits until corv has read everything sent so far."""
        end = time.monotonic() + WAIT
        while struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]:
            if time.monotonic() > end:
                raise AssertionError("corv does not read its input")
            time.sleep(0.01)

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        self.forget_home()
        os.close(self.fd)
        os.close(self.slave)
        if self.pipe:
            os.close(self.pipe[0])

    def forget_home(self):
        subprocess.run(["rm", "-rf", self.home])

    def finish(self):
        """Ends the prompt with exit and returns its status."""
        self.send(b"exit\n")
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.closed = True
                self.forget_home()
                os.close(self.fd)
                os.close(self.slave)
                if self.pipe:
                    os.close(self.pipe[0])
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        self.close()
        raise AssertionError("the prompt did not end after exit")


PROMPT_END = rb": $"


class Colours(unittest.TestCase):
    def first_prompt(self, **kwargs):
        session = Session(**kwargs)
        try:
            banner = session.read_until(rb"current\(\)\r?\n")
            prompt = session.read_until(PROMPT_END)
            self.assertEqual(session.finish(), 0)
        except BaseException:
            session.close()
            raise
        self.assertNotIn(b"\x1b", banner)
        return prompt

    def test_bold_user_in_a_terminal(self):
        prompt = self.first_prompt()
        self.assertTrue(prompt.startswith(BOLD), prompt)
        # The directory is plain: nothing but the reset after it.
        self.assertRegex(prompt, re.escape(BOLD) + rb"[^\x1b]+" + re.escape(RESET) + rb", " +
                         rb"[^\x1b]+" + re.escape(RESET) + rb": $")

    def test_white_and_black_under_corv_term(self):
        prompt = self.first_prompt(env_changes={"CORV_TERM": "1"})
        self.assertRegex(prompt, re.escape(WHITE) + rb"[^\x1b]+" + re.escape(RESET) + rb", " +
                         re.escape(BLACK) + rb"[^\x1b]+" + re.escape(RESET) + rb": $")

    def test_corv_term_set_empty_still_counts(self):
        prompt = self.first_prompt(env_changes={"CORV_TERM": ""})
        self.assertTrue(prompt.startswith(WHITE), prompt)

    def test_no_color_set_turns_colours_off(self):
        for value in ("1", "yes"):
            for extra in ({}, {"CORV_TERM": "1"}):
                prompt = self.first_prompt(env_changes=dict(extra, NO_COLOR=value))
                self.assertNotIn(b"\x1b", prompt)

    def test_no_color_set_empty_keeps_colours(self):
        prompt = self.first_prompt(env_changes={"NO_COLOR": ""})
        self.assertTrue(prompt.startswith(BOLD), prompt)

    def test_no_colours_when_output_is_not_a_terminal(self):
        prompt = self.first_prompt(stdout_pipe=True, env_changes={"CORV_TERM": "1"})
        self.assertNotIn(b"\x1b", prompt)
        self.assertTrue(prompt.endswith(b": "), prompt)


class CtrlC(unittest.TestCase):
    def setUp(self):
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="corv-pty-"))
        # The whole prompt, so that a report that happens to contain ": " is
        # never taken for it.
        self.prompt = re.escape(b", " + self.scratch.encode() + b": ") + b"$"
        self.session = Session(env_changes={"NO_COLOR": "1"}, cwd=self.scratch)
        self.session.read_until(self.prompt)

    def tearDown(self):
        self.session.close()
        subprocess.run(["rm", "-rf", self.scratch])

    def line(self, text):
        """Sends one line and returns what came before the next prompt."""
        self.session.send(text + b"\n")
        out = self.session.read_until(self.prompt)
        # The terminal echoes the line; the answer runs from there to the
        # next prompt, which is the last line.
        answer = out.split(b"\n", 1)[1] if b"\n" in out else b""
        return answer[:answer.rfind(b"\n") + 1]

    def test_an_endless_loop_stops_and_variables_stay(self):
        s = self.session
        self.assertEqual(self.line(b"corvantis.variable.number kept = 41"), b"")
        self.assertEqual(self.line(b"corvantis.variable.number spins = 0"), b"")
        s.send(b"corvantis.statement.while (corvantis.bool.true) { spins = spins + 1 }\n")
        s.read_until(rb"\}\r\n")
        s.wait_taken()
        time.sleep(0.2)
        s.send(b"\x03")
        out = s.read_until(self.prompt)
        self.assertRegex(out, rb"^\^C\r\ncorvantis: interrupted \(line 1\)\r\n[^\n]*: $")
        self.assertEqual(self.line(b"kept + 1"), b"42\r\n")
        # The variable the loop kept writing still holds a number.
        self.assertEqual(self.line(b"spins * 0"), b"0\r\n")
        self.assertEqual(s.finish(), 0)

    def test_ctrl_c_at_the_input_drops_the_partial_line(self):
        s = self.session
        s.send(b"corvantis.console.display(\"dropped\")")
        s.read_until(rb"dropped\"\)")
        s.send(b"\x03")
        out = s.read_until(self.prompt)
        self.assertRegex(out, rb"^\^C\r\n[^\n]*: $")
        self.assertEqual(self.line(b"1 + 1"), b"2\r\n")
        self.assertNotIn(b"dropped\r\n", s.seen)
        self.assertEqual(s.finish(), 0)

    def test_a_file_run_stops_and_the_prompt_goes_on(self):
        with open(os.path.join(self.scratch, "spin.corv"), "w") as f:
            f.write("corvantis.library.main.started = 1\n"
                    "corvantis.console.display(\"spinning\")\n"
                    "corvantis.statement.while (corvantis.bool.true) {\n"
                    "}\n")
        s = self.session
        s.send(b"run spin.corv\n")
        s.read_until(rb"spinning\r\n")
        s.send(b"\x03")
        out = s.read_until(self.prompt)
        self.assertRegex(out, rb"^\^C\r\ncorvantis: interrupted \(spin\.corv:[34]\)\r\n[^\n]*: $")
        self.assertNotIn(b"exited with status", out)
        self.assertEqual(self.line(b"started"), b"1\r\n")
        self.assertEqual(s.finish(), 0)

    def test_paced_output_is_cut_short(self):
        with open(os.path.join(self.scratch, "slow.corv"), "w") as f:
            # Far longer than the test waits: only cutting the pause short
            # brings the prompt back in time.
            f.write("corvantis.console.display(600000ms)\n"
                    "corvantis.console.display(\"first\")\n"
                    "corvantis.console.display(\"second\")\n")
        s = self.session
        s.send(b"run slow.corv\n")
        s.read_until(rb"first\r\n")
        s.send(b"\x03")
        out = s.read_until(self.prompt)
        # Ctrl-C may find the run still going (and name where it stopped it)
        # or finished, with only its output waiting.
        self.assertRegex(out, rb"^\^C\r\ncorvantis: interrupted( \(slow\.corv:3\))?\r\n[^\n]*: $")
        # The console still writes, and at once once the pace is lifted.
        self.assertEqual(self.line(b"corvantis.console.display(0ms)"), b"display paced: off\r\n")
        self.assertEqual(self.line(b"1 + 1"), b"2\r\n")
        self.assertNotIn(b"second", s.seen)
        self.assertEqual(s.finish(), 0)


class FileRun(unittest.TestCase):
    def test_sigint_ends_a_file_run_as_usual(self):
        with tempfile.NamedTemporaryFile("w", suffix=".corv", delete=False) as f:
            f.write("corvantis.statement.while (corvantis.bool.true) {\n}\n")
            path = f.name
        try:
            proc = subprocess.Popen([CORV, path], stdout=subprocess.PIPE,
                                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            time.sleep(0.5)
            proc.send_signal(signal.SIGINT)
            proc.communicate(timeout=WAIT)
            self.assertEqual(proc.returncode, -signal.SIGINT)
        finally:
            os.unlink(path)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--corv":
        CORV = os.path.abspath(sys.argv[2])
        del sys.argv[1:3]
    else:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
