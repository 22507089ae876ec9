#!/usr/bin/env python3
"""A small HTTP server for the update tests, on 127.0.0.1.

    http_server.py ROOT [--lifetime SECONDS] [--delay-ms MILLISECONDS] [--http10]

Serves the files under ROOT and prints its port on the first line of stdout.
Each connection has a thread of its own, so that several requests are served
at once. --delay-ms holds every answer back that long after its request came,
as a server far away would. It speaks HTTP/1.1 and keeps connections; with
--http10 it answers HTTP/1.0 and closes each connection after its answer, as
`python3 -m http.server` does.
A request whose last path piece starts with one of these names gets a
special answer instead of a file:

    _drop       announces 1000 bytes, sends 100 and closes the connection
    _slow       announces 100 bytes, sends 10, then waits 5 s before the rest
    _long       announces 10 bytes and sends 20
    _ftp        a redirect to ftp://127.0.0.1/x
    _file       a redirect to file:///etc/passwd
    _error      status 500 with a body
    _headers    the request's headers as the body, and "Peer: PORT", the
                client's port (the same port again means a kept connection)
    _trickle    announces 1200 bytes and sends them 2 at a time, 10 times a
                second (20 bytes/s), until the client hangs up (60 s at most):
                a client under load that checks its speed late still finds
                the transfer unfinished
    _endless    a chunked body (no length announced) that goes on until the
                client hangs up (60 s at most)
    _huge       announces 1 GiB and sends until the client hangs up
    _silent     reads the request and answers nothing for 60 s
    _hangup     reads the request and closes the connection without an answer
    _extra      announces 10 bytes, sends 20 and keeps the connection open
    _peak       the most requests that waited out --delay-ms at one time since
                the server started or the last _peak, as text (answered at
                once itself)
    _count      the requests received since the server started or the last
                _count, those of _peak and _count left out, as text (answered
                at once itself)

A missing file gets 404 with a body. The server ends after --lifetime seconds
(default 120) so that a test that dies leaves no server behind.
"""

import http.server
import os
import socket
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this each answer on
    # a kept connection waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True
    delay = 0.0
    lock = threading.Lock()
    waiting = 0
    peak = 0
    received = 0

    def log_message(self, format, *args):
        pass

    def send_body(self, status, announced, body, pause=0.0, rest=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if pause:
            time.sleep(pause)
            self.wfile.write(rest)
            self.wfile.flush()

    def send_until_hung_up(self, framed, total=None):
        piece = b"e" * 65536
        end = time.monotonic() + 60
        sent = 0
        try:
            while time.monotonic() < end and (total is None or sent < total):
                self.wfile.write(framed(piece))
                sent += len(piece)
        except OSError:
            pass
        self.close_connection = True

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        name = self.path.split("?", 1)[0].rstrip("/").rsplit("/", 1)[-1]
        # The counts since they were last asked for: requests received, and
        # the most answered at once.
        for asked, count in (("_count", "received"), ("_peak", "peak")):
            if name.startswith(asked):
                with Handler.lock:
                    body = str(getattr(Handler, count)).encode("ascii")
                    setattr(Handler, count, 0)
                self.send_body(200, len(body), body)
                return
        with Handler.lock:
            Handler.received += 1
        if self.delay:
            # Counted while they wait, not while they are answered: a client
            # may send its next request before this thread returns from the
            # answer, and that is not two at once.
            with Handler.lock:
                Handler.waiting += 1
                Handler.peak = max(Handler.peak, Handler.waiting)
            time.sleep(self.delay)
            with Handler.lock:
                Handler.waiting -= 1
        self.answer(name)

    def answer(self, name):
        if name.startswith("_drop"):
            self.send_body(200, 1000, b"d" * 100)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif name.startswith("_slow"):
            self.send_body(200, 100, b"s" * 10, pause=5.0, rest=b"s" * 90)
        elif name.startswith("_long"):
            self.send_body(200, 10, b"L" * 20)
            self.close_connection = True
        elif name.startswith("_extra"):
            self.send_body(200, 10, b"X" * 20)
        elif name.startswith("_ftp"):
            self.redirect("ftp://127.0.0.1/x")
        elif name.startswith("_file"):
            self.redirect("file:///etc/passwd")
        elif name.startswith("_headers"):
            text = str(self.headers) + "Peer: %d\n" % self.client_address[1]
            body = text.encode("latin-1")
            self.send_body(200, len(body), body)
        elif name.startswith("_error"):
            self.send_body(500, 11, b"error page\n")
        elif name.startswith("_trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "1200")
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"tt")
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
        elif name.startswith("_endless"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.send_until_hung_up(lambda piece: b"%x\r\n%s\r\n" % (len(piece), piece))
        elif name.startswith("_huge"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.send_until_hung_up(lambda piece: piece, 1 << 30)
        elif name.startswith("_silent"):
            time.sleep(60)
            self.close_connection = True
        elif name.startswith("_hangup"):
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        else:
            super().do_GET()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Many clients connecting at once are not turned away.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # A client that gives up on a hostile answer is what the tests want.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def main():
    root = sys.argv[1]
    lifetime = 120.0
    if "--lifetime" in sys.argv:
        lifetime = float(sys.argv[sys.argv.index("--lifetime") + 1])
    if "--delay-ms" in sys.argv:
        Handler.delay = float(sys.argv[sys.argv.index("--delay-ms") + 1]) / 1000
    if "--http10" in sys.argv:
        # The server's version decides: every connection closes after its answer.
        Handler.protocol_version = "HTTP/1.0"
    os.chdir(root)
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
