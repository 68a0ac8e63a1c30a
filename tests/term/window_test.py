#!/usr/bin/env python3
"""corv-term as a person meets it, on a private X display.

Each scenario starts the real corv-term, looks at the process it starts in its
terminal (through /proc), takes screenshots of the window, types into it where
a person would, and checks that the window and the program end together.

    window_test.py --term build/corv-term --corv build/corv --shots DIR SCENARIO...

where a scenario is command-line, prompt, file, no-interpreter or keys.

With an empty --term (corv-term was not built because GTK 4 or VTE for GTK 4
was missing) it says so and exits with status 77, which ctest reports as
skipped. Every wait is bounded, and the whole run stops after a few minutes.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from screen import Display

SKIPPED = 77
BACKGROUND = (0x90, 0xD5, 0xFF)
WINDOW_SIZE = (800, 600)
DARK = ((0, 0, 0), (80, 80, 80))
WHITE = ((250, 250, 250), (255, 255, 255))
# The prompt's banner is three long lines of black text: several thousand dark
# pixels. A lone cursor block is under two hundred.
BANNER_DARK_PIXELS = 1500
# The prompt's user name, in bold white.
USER_WHITE_PIXELS = 20

USAGE = (b"usage: corv-term                              window, spawns the repl\n"
         b"       corv-term <file> [args]               window running <file>\n"
         b"\n"
         b"the interpreter itself is `corv`, and it does not link gtk.\n")

PROGRAM = b"""corvantis.capsule corvantis.main(corvantis.container.list<corvantis.variable.string> args) {
    corvantis.console.display(1500ms)
    corvantis.console.display("the window runs a file with its words:")
    corvantis.console.display(args)
    corvantis.console.display("and closes when the file ends")
    corvantis.console.display("now")
}
"""


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what, detail=""):
        print(("ok:   " if ok else "FAIL: ") + what + ("" if ok or not detail else "\n      " + detail))
        if not ok:
            self.items.append(what)
        return ok


def window_env(display):
    env = display.env(os.environ)
    # A machine without a session bus makes the toolkit's accessibility layer
    # warn on standard error; the tests read standard error.
    env["GTK_A11Y"] = "none"
    # corv-term must replace an inherited mark, not pass it on.
    env["CORV_TERM"] = "0"
    env.pop("NO_COLOR", None)
    # In a sanitizer build, leaks that the system's own libraries keep until
    # exit are not corv-term's.
    here = os.path.dirname(os.path.abspath(__file__))
    lsan = env.get("LSAN_OPTIONS", "")
    env["LSAN_OPTIONS"] = ((lsan + ":") if lsan else "") + \
        "suppressions=%s:print_suppressions=0" % os.path.join(here, "lsan.supp")
    return env


def parent_of(pid):
    try:
        with open("/proc/%s/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rindex(b")") + 2:].split()[1])


def read_proc(pid, name):
    with open("/proc/%d/%s" % (pid, name), "rb") as f:
        return f.read().split(b"\0")[:-1]


def wait_for_child(parent, program, deadline):
    """The process id of the child of parent (a Popen) once it runs program
    (before its exec it is still a copy of the parent), or None."""
    while time.monotonic() < deadline and parent.poll() is None:
        for entry in os.listdir("/proc"):
            if entry.isdigit() and parent_of(entry) == parent.pid:
                try:
                    if os.readlink("/proc/%s/exe" % entry) == program:
                        return int(entry)
                except OSError:
                    pass
        time.sleep(0.02)
    return None


def wait_for_text(display, proc, dark_pixels, deadline):
    """The first screenshot that shows a window-coloured area holding at least
    dark_pixels dark ones, or the last one taken when the deadline passes or
    the window's process has ended."""
    while True:
        shot = display.screenshot()
        box = shot.box_of(BACKGROUND)
        if box and shot.count(box, *DARK) >= dark_pixels:
            return shot, box
        if time.monotonic() >= deadline or proc.poll() is not None:
            return shot, box
        time.sleep(0.2)


def finish(proc, timeout):
    try:
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, out, err
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return None, out, err


def check_child(failures, pid, corv, argv, cwd):
    """The child is the corv beside corv-term, with these arguments, in the
    working directory corv-term was started in, marked by CORV_TERM=1."""
    if not failures.check(pid is not None, "corv-term starts %s" % corv):
        return
    # /proc/PID/exe names the new program part-way through the exec, before
    # the kernel has laid out its arguments and environment: for that moment
    # both read as empty. Read again until they appear (bounded).
    deadline = time.monotonic() + 5
    try:
        while True:
            cmdline = read_proc(pid, "cmdline")
            environ = read_proc(pid, "environ")
            if (cmdline and environ) or time.monotonic() >= deadline:
                break
            time.sleep(0.02)
        workdir = os.readlink("/proc/%d/cwd" % pid)
    except OSError as e:
        failures.check(False, "the child lives long enough to be read", str(e))
        return
    want = [corv.encode()] + [a.encode() for a in argv]
    failures.check(cmdline == want, "child command line is %s" % want, "got %s" % cmdline)
    marks = [e for e in environ if e.startswith(b"CORV_TERM=")]
    failures.check(marks == [b"CORV_TERM=1"], "child environment has CORV_TERM=1 (once)",
                   "got %s" % marks)
    failures.check(workdir == cwd, "child works in %s" % cwd, "got %s" % workdir)


def check_screen(failures, shot, box, shots, name, dark_pixels):
    path = os.path.join(shots, name + ".png")
    shot.write_png(path)
    print("      screenshot: " + path)
    if not failures.check(box is not None, "the window shows its background colour #90D5FF"):
        return
    size = (box[2] - box[0], box[3] - box[1])
    failures.check(size == WINDOW_SIZE, "the terminal fills an 800 x 600 window",
                   "background spans %s" % (size,))
    filled = shot.count(box, BACKGROUND, BACKGROUND)
    failures.check(filled >= 0.8 * size[0] * size[1], "most of the window is background",
                   "%d of %d pixels" % (filled, size[0] * size[1]))
    dark = shot.count(box, *DARK)
    failures.check(dark >= dark_pixels, "text is visible: %d dark pixels (want >= %d)"
                   % (dark, dark_pixels))
    return True


def scenario_command_line(failures, display, term, corv, shots):
    print("-- command line, no display")
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    for flag in ("-h", "--help"):
        done = subprocess.run([term, flag, "file"], env=env, capture_output=True, timeout=20)
        failures.check((done.returncode, done.stdout, done.stderr) == (2, b"", USAGE),
                       "corv-term %s: usage on standard error, status 2, no window" % flag,
                       "status %s, stdout %r, stderr %r" % (done.returncode, done.stdout,
                                                            done.stderr))
    done = subprocess.run([term, "--version"], env=env, capture_output=True, timeout=20)
    failures.check((done.returncode, done.stdout, done.stderr) == (0, b"corvantis 0.1\n", b""),
                   "corv-term --version prints corvantis 0.1, status 0",
                   "status %s, stdout %r, stderr %r" % (done.returncode, done.stdout, done.stderr))


def scenario_prompt(failures, display, term, corv, shots):
    print("-- corv-term alone: the prompt")
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        env = window_env(display)
        # The prompt keeps its history in HOME: never the real one.
        env["HOME"] = work
        proc = subprocess.Popen([term], cwd=work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            child = wait_for_child(proc, corv, time.monotonic() + 20)
            check_child(failures, child, corv, ["--repl"], work)
            shot, box = wait_for_text(display, proc, BANNER_DARK_PIXELS, time.monotonic() + 30)
            if check_screen(failures, shot, box, shots, "prompt", BANNER_DARK_PIXELS) and box:
                white = shot.count(box, *WHITE)
                failures.check(white >= USER_WHITE_PIXELS,
                               "the user name is white: %d white pixels" % white)
            windows = display.windows_named("corvantis")
            if failures.check(len(windows) == 1, "one window titled corvantis",
                              "found %s" % windows):
                display.type_line(windows[0], "exit")
            status, _, err = finish(proc, 20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    failures.check(status == 0, "typing exit and Enter ends corv-term, status 0",
                   "status %s, stderr %r" % (status, err))
    failures.check(b"corv-term:" not in err, "corv-term reports nothing", "stderr %r" % err)
    failures.check(not display.windows_named("corvantis"), "no window is left")


def scenario_file(failures, display, term, corv, shots):
    print("-- corv-term prog.corv a --help: a file run")
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        with open(os.path.join(work, "prog.corv"), "wb") as f:
            f.write(PROGRAM)
        proc = subprocess.Popen([term, "prog.corv", "a", "--help"], cwd=work,
                                env=window_env(display), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            child = wait_for_child(proc, corv, time.monotonic() + 20)
            check_child(failures, child, corv, ["--run", "prog.corv", "a", "--help"], work)
            # The program shows four lines, 1.5 s apart, and then ends: time
            # enough for a loaded machine to map the window.
            shot, box = wait_for_text(display, proc, 600, time.monotonic() + 20)
            check_screen(failures, shot, box, shots, "file", 600)
            status, _, err = finish(proc, 20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    failures.check(status == 0, "the window closes when the file run ends, status 0",
                   "status %s, stderr %r" % (status, err))
    failures.check(not display.windows_named("corvantis"), "no window is left")


def scenario_no_interpreter(failures, display, term, corv, shots):
    print("-- corv-term alone in an empty folder")
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        lonely = os.path.join(work, "corv-term")
        shutil.copy2(term, lonely)
        proc = subprocess.Popen([lonely], cwd=work, env=window_env(display),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            status, _, err = finish(proc, 20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    prefix = b"corv-term: failed to spawn the interpreter: "
    lines = [l for l in err.splitlines(True) if l.startswith(b"corv-term:")]
    failures.check(len(lines) == 1 and lines[0].startswith(prefix) and lines[0].endswith(b"\n")
                   and os.path.join(work, "corv").encode() in lines[0],
                   "the spawn failure is reported once on standard error, naming the path",
                   "stderr %r" % err)
    failures.check(status == 1, "corv-term ends by itself with status 1", "status %s" % status)
    failures.check(not display.windows_named("corvantis"), "no window is left")


def wait_until(test, deadline, pause=0.1):
    """Polls test() until it holds or the deadline passes; its last answer."""
    while True:
        answer = test()
        if answer or time.monotonic() >= deadline:
            return answer
        time.sleep(pause)


def dark_pixels(display):
    shot = display.screenshot()
    box = shot.box_of(BACKGROUND)
    return shot.count(box, *DARK) if box else 0


def scenario_keys(failures, display, term, corv, shots):
    print("-- corv-term keys: zoom, copy, paste")
    with tempfile.TemporaryDirectory() as work:
        work = os.path.realpath(work)
        os.mkdir(os.path.join(work, "pasted"))
        env = window_env(display)
        env["HOME"] = work
        proc = subprocess.Popen([term], cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        clip_env = display.env(os.environ)
        try:
            child = wait_for_child(proc, corv, time.monotonic() + 20)
            shot, box = wait_for_text(display, proc, BANNER_DARK_PIXELS, time.monotonic() + 30)
            windows = display.windows_named("corvantis")
            if not failures.check(child is not None and box is not None and len(windows) == 1,
                                  "one window shows the prompt", "windows %s" % windows):
                return
            window = windows[0]
            display.run("xdotool", "windowfocus", "--sync", window)

            # Zoom: the same text drawn larger covers more pixels.
            before = shot.count(box, *DARK)
            display.run("xdotool", "key", "ctrl+plus")
            larger = wait_until(lambda: (lambda d: d if d > 1.2 * before else 0)(
                dark_pixels(display)), time.monotonic() + 10)
            display.screenshot().write_png(os.path.join(shots, "zoomed.png"))
            failures.check(larger > 1.2 * before, "Ctrl+plus enlarges the text: %d dark pixels, "
                           "%d before" % (larger, before))
            display.run("xdotool", "key", "ctrl+minus")
            display.run("xdotool", "key", "ctrl+minus")
            smaller = wait_until(lambda: (lambda d: d if d < 0.9 * before else 0)(
                dark_pixels(display)), time.monotonic() + 10)
            failures.check(0 < smaller < 0.9 * before, "Ctrl+minus makes it smaller: %d" % smaller)
            display.run("xdotool", "key", "ctrl+0")
            back = wait_until(lambda: (lambda d: d if abs(d - before) < 0.1 * before else 0)(
                dark_pixels(display)), time.monotonic() + 10)
            failures.check(abs(back - before) < 0.1 * before,
                           "Ctrl+0 brings the text back to its size: %d" % back)

            # Copy: a double click selects the banner's first word.
            display.run("xdotool", "mousemove", str(box[0] + 20), str(box[1] + 8),
                        "click", "--repeat", "2", "1")
            display.run("xdotool", "key", "ctrl+shift+c")
            copied = wait_until(lambda: display.run("xclip", "-o", "-selection",
                                                    "clipboard").stdout, time.monotonic() + 5)
            failures.check(copied == b"corvantis", "Ctrl+Shift+C copies the selection",
                           "clipboard %r" % copied)

            # Paste: the line appears at the prompt and runs on Enter only.
            line = b'corvantis.directory.change("pasted")'
            clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=clip_env,
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            clip.communicate(line, timeout=10)
            wait_until(lambda: display.run("xclip", "-o", "-selection", "clipboard").stdout == line,
                       time.monotonic() + 5)
            display.run("xdotool", "key", "ctrl+shift+v")
            time.sleep(1)
            cwd = lambda: os.readlink("/proc/%d/cwd" % child)
            failures.check(cwd() == work, "the pasted line waits for Enter")
            display.run("xdotool", "key", "Return")
            moved = wait_until(lambda: cwd() == os.path.join(work, "pasted"),
                               time.monotonic() + 10)
            failures.check(moved, "Ctrl+Shift+V pastes the line and Enter runs it",
                           "child works in %s" % cwd())
            display.type_line(window, "exit")
            status, _, err = finish(proc, 20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    failures.check(status == 0, "exit ends corv-term, status 0", "status %s, stderr %r"
                   % (status, err))


SCENARIOS = {
    "command-line": scenario_command_line,
    "prompt": scenario_prompt,
    "file": scenario_file,
    "no-interpreter": scenario_no_interpreter,
    "keys": scenario_keys,
}


def on_alarm(signum, frame):
    raise TimeoutError("the window test took too long")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--term", default="")
    parser.add_argument("--corv", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("scenarios", nargs="+", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    if not args.term:
        print("skipped: corv-term was not built (pkg-config found no gtk4 or vte-2.91-gtk4)")
        return SKIPPED
    term = os.path.realpath(args.term)
    corv = os.path.realpath(args.corv)
    if os.path.dirname(term) != os.path.dirname(corv):
        print("corv-term and corv must be built into one folder: %s, %s" % (term, corv))
        return 1
    os.makedirs(args.shots, exist_ok=True)
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(180)

    failures = Failures()
    display = Display()
    try:
        for name in args.scenarios:
            SCENARIOS[name](failures, display, term, corv, args.shots)
    finally:
        display.close()
    if failures.items:
        print("%d checks failed" % len(failures.items))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
