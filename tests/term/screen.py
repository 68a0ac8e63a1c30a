"""A private X display for window tests: starts Xvfb, takes screenshots of the
whole screen through xwd, measures their pixels, writes them out as PNG files,
and types into windows through xdotool.

Screenshots are kept as three planes of bytes (red, green, blue), because
every question the tests ask (where is this colour, how many pixels are dark)
then runs over whole byte strings instead of one pixel at a time."""

import os
import struct
import subprocess
import zlib


def _plane_mask(plane, lo, hi):
    """One byte a pixel: 1 where lo <= value <= hi, else 0."""
    table = bytes(1 if lo <= v <= hi else 0 for v in range(256))
    return plane.translate(table)


class Image:
    def __init__(self, width, height, red, green, blue):
        self.width = width
        self.height = height
        self.planes = (red, green, blue)

    def mask(self, lo, hi):
        """One byte a pixel: 1 where every channel lies between lo and hi
        (each an (r, g, b) triple)."""
        n = self.width * self.height
        bits = -1
        for plane, low, high in zip(self.planes, lo, hi):
            bits &= int.from_bytes(_plane_mask(plane, low, high), "big")
        return bits.to_bytes(n, "big")

    def box_of(self, colour):
        """The smallest box (x0, y0, x1, y1), ends exclusive, that holds every
        pixel of exactly this colour, or None when there is none."""
        m = self.mask(colour, colour)
        xs, ys = [], []
        for y in range(self.height):
            row = m[y * self.width:(y + 1) * self.width]
            first = row.find(1)
            if first >= 0:
                ys.append(y)
                xs.extend((first, row.rfind(1)))
        if not ys:
            return None
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def count(self, box, lo, hi):
        """How many pixels inside the box have every channel between lo and hi."""
        m = self.mask(lo, hi)
        x0, y0, x1, y1 = box
        return sum(m[y * self.width + x0:y * self.width + x1].count(1) for y in range(y0, y1))

    def write_png(self, path):
        rgb = bytearray(3 * self.width * self.height)
        for i, plane in enumerate(self.planes):
            rgb[i::3] = plane
        stride = 3 * self.width
        raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def parse_xwd(data):
    """Reads the xwd dump of a true-colour screen: a ZPixmap of 24 or 32 bits a
    pixel with 8 bits a channel."""
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, width, height = fields[0], fields[2], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    step = bits_per_pixel // 8
    if (pixmap_format, masks) != (2, (0xFF0000, 0xFF00, 0xFF)) or step not in (3, 4):
        raise ValueError("unsupported xwd dump: format %d, %d bits a pixel, masks %s"
                         % (pixmap_format, bits_per_pixel, [hex(m) for m in masks]))
    start = header_size + 12 * ncolors
    pixels = b"".join(data[start + y * bytes_per_line:start + y * bytes_per_line + step * width]
                      for y in range(height))
    # A pixel is 0x(00)RRGGBB, stored least significant byte first or last.
    red, green, blue = (step - 3, step - 2, step - 1) if byte_order else (2, 1, 0)
    return Image(width, height, pixels[red::step], pixels[green::step], pixels[blue::step])


class Display:
    """Xvfb on a display number it picks itself, so that parallel tests and
    other users of the machine never collide. It keeps running as it is when
    its last client leaves (-noreset): a screenshot taken just as a window's
    program ends would otherwise meet a server in the middle of its reset."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-br", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def env(self, base):
        env = dict(base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env(os.environ), capture_output=True,
                              timeout=timeout)

    def screenshot(self):
        done = self.run("xwd", "-root", "-silent", timeout=20)
        if done.returncode != 0:
            raise RuntimeError("xwd failed: " + done.stderr.decode(errors="replace"))
        return parse_xwd(done.stdout)

    def windows_named(self, title):
        return self.run("xdotool", "search", "--name", "^%s$" % title).stdout.split()

    def type_line(self, window, text):
        """Types into the window as a person would: focus, keys, Return. The
        keys go through the XTEST extension, because toolkits ignore key
        events that other clients send straight to a window."""
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "type", "--delay", "40", text, timeout=30)
        self.run("xdotool", "key", "Return")

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
