#!/usr/bin/env python3
"""Loopback web server for the update tests.

Serves the files below --root on 127.0.0.1 at a free port and prints the port
as its first output line. A path that starts with /stall/ serves the same file
as without that prefix, but sends only its first part and then waits until
the client goes away; one that starts with /truncate/ announces the whole
file but sends only its first part and closes the connection. Every request is appended to --log as
"<path> <user agent>".
"""
import argparse
import functools
import http.server
import os
import sys
import time

STALL = "/stall"
TRUNCATE = "/truncate"
FIRST_PART = 16 * 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    log_path = None

    def do_GET(self):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("User-Agent", "")))
        if self.path.startswith(STALL + "/"):
            self.send_stalling(self.path[len(STALL):])
        elif self.path.startswith(TRUNCATE + "/"):
            self.send_truncated(self.path[len(TRUNCATE):])
        else:
            super().do_GET()

    def start_body(self, path):
        file = self.translate_path(path)
        if not os.path.isfile(file):
            self.send_error(404, "File not found")
            return None
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return body

    def send_truncated(self, path):
        file = self.translate_path(path)
        if not os.path.isfile(file):
            self.send_error(404, "File not found")
            return
        with open(file, "rb") as f:
            body = f.read()
        head = ("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: %d\r\n\r\n" % len(body)).encode("ascii")
        self.wfile.write(head + body[:FIRST_PART])  # in one piece, then the connection closes
        self.close_connection = True

    def send_stalling(self, path):
        body = self.start_body(path)
        if body is None:
            return
        try:
            self.wfile.write(body[:FIRST_PART])
            self.wfile.flush()
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                time.sleep(0.1)
                self.wfile.write(b"")
                self.wfile.flush()
                if self.connection_gone():
                    return
        except (BrokenPipeError, ConnectionResetError):
            return

    def connection_gone(self):
        import select
        readable, _, _ = select.select([self.connection], [], [], 0)
        if not readable:
            return False
        try:
            return self.connection.recv(1, 0x40 | 0x2) == b""  # MSG_DONTWAIT | MSG_PEEK
        except BlockingIOError:
            return False
        except OSError:
            return True

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    Handler.log_path = options.log
    handler = functools.partial(Handler, directory=options.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
