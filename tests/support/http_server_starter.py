#!/usr/bin/env python3
"""Starts tests/support/http_server.py for test programs that cannot start it
themselves: Windows programs under Wine, which cannot run a Linux program.

    http_server_starter.py

Listens on 127.0.0.1 and prints its port on the first line of stdout. Each
connection sends one line, the test server's arguments separated by tabs (the
first is the folder to serve, as a Linux path), and gets back the server's
port on a line of its own, or "error: WHY". The server lives as long as the
connection: when the test program closes it, or ends, the server is stopped.
The starter itself ends when its own standard input reaches its end (the
script that started it ended) or when it is killed.
"""

import os
import socket
import subprocess
import sys
import threading

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http_server.py")
running = set()
running_lock = threading.Lock()


def serve_one(connection):
    with connection:
        request = b""
        while not request.endswith(b"\n"):
            piece = connection.recv(4096)
            if not piece:
                return
            request += piece
        arguments = request[:-1].decode("utf-8").split("\t")
        server = subprocess.Popen([sys.executable, SERVER] + arguments, stdout=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL)
        with running_lock:
            running.add(server)
        try:
            port = server.stdout.readline().strip()
            if not port.isdigit():
                connection.sendall(b"error: the test server did not start\n")
                return
            connection.sendall(port + b"\n")
            # Until the test program closes its end.
            while connection.recv(4096):
                pass
        except OSError:
            pass
        finally:
            with running_lock:
                running.discard(server)
            server.kill()
            server.wait()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve_one, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()  # until the script that started us ends
    with running_lock:
        for server in running:
            server.kill()


if __name__ == "__main__":
    main()
