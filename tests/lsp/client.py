"""A language-server client over a child process's standard input and output.

Messages are framed with Content-Length headers. Every read has a deadline, so
a server that hangs fails the caller instead of stopping it.
"""

import json
import os
import select
import subprocess
import time


class Timeout(Exception):
    pass


class Client:
    def __init__(self, command, cwd=None, env=None):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd, env=env)
        self.buffer = b""
        self.next_id = 1
        self.notifications = []

    # ---- writing -----------------------------------------------------------

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request_async(self, method, params=None):
        ident = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": ident, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return ident

    def request(self, method, params=None, timeout=30):
        """The whole response (with "result" or "error")."""
        return self.response(self.request_async(method, params), timeout)

    # ---- reading -----------------------------------------------------------

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout("no answer in time")
        ready, _, _ = select.select([self.proc.stdout], [], [], left)
        if not ready:
            raise Timeout("no answer in time")
        chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def read_message(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        header, _, rest = self.buffer.partition(b"\r\n\r\n")
        length = None
        for line in header.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if length is None:
            raise ValueError(f"a header without Content-Length: {header!r}")
        self.buffer = rest
        while len(self.buffer) < length:
            self._fill(deadline)
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(body)

    def response(self, ident, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            message = self.read_message(max(0.0, deadline - time.monotonic()))
            if "method" in message:
                self.notifications.append(message)
            elif message.get("id") == ident:
                return message

    def diagnostics(self, uri, timeout=30, version=None):
        """The next diagnostics published for `uri` (for that version, if given)."""
        deadline = time.monotonic() + timeout
        while True:
            for i, message in enumerate(self.notifications):
                params = message.get("params", {})
                if (message.get("method") == "textDocument/publishDiagnostics"
                        and params.get("uri") == uri
                        and (version is None or params.get("version") == version)):
                    del self.notifications[i]
                    return params["diagnostics"]
            message = self.read_message(max(0.0, deadline - time.monotonic()))
            if "method" in message:
                self.notifications.append(message)

    # ---- lifecycle ---------------------------------------------------------

    def initialize(self, root_uri=None):
        answer = self.request("initialize", {"processId": os.getpid(), "rootUri": root_uri,
                                             "capabilities": {}})
        self.notify("initialized", {})
        return answer

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "corvantis", "version": version, "text": text}})

    def change(self, uri, text, version):
        self.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                               "contentChanges": [{"text": text}]})

    def at(self, method, uri, line, character, timeout=30):
        return self.request(method, {"textDocument": {"uri": uri},
                                     "position": {"line": line, "character": character}},
                            timeout)

    def close(self):
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except BrokenPipeError:
                pass

    def finish(self, timeout=30):
        """Closes the input and returns the exit status."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Timeout("the server did not exit")
