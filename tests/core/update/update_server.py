#!/usr/bin/env python3
"""The update server for the update tests, on 127.0.0.1 only.

update_server.py DIR: plain HTTP serves /version.txt, HTTPS (DIR/server.pem,
DIR/server.key) serves /download/<name>. Each request reads its behaviour from
DIR at that moment:
  version_mode   "body TEXT" | "hang" (never answers) | "stream" (a body
                 without end) | "big" (10 MB of digits)
  package_mode   "FILE" or "FILE cut": DIR/packages/FILE for any download,
                 "cut" announcing its whole length and closing at half.
The ports chosen are written to DIR/ports as "HTTP HTTPS".
"""
import http.server
import os
import ssl
import sys
import threading
import time

DIR = sys.argv[1]


def mode(name):
    try:
        with open(os.path.join(DIR, name)) as f:
            return f.read().strip()
    except OSError:
        return ""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body, length=None):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass   # the client read what it wanted and left

    def do_GET(self):
        if self.path == "/version.txt":
            m = mode("version_mode")
            if m == "hang":
                time.sleep(120)
                return
            if m == "stream":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                try:
                    while True:
                        self.wfile.write(b"1000\r\n" + b"7" * 4096 + b"\r\n")
                except OSError:
                    return
            if m == "big":
                return self.answer(b"9" * (10 << 20))
            return self.answer(m[5:].encode() if m.startswith("body ") else b"")
        if self.path.startswith("/download/"):
            parts = mode("package_mode").split()
            try:
                with open(os.path.join(DIR, "packages", parts[0]), "rb") as f:
                    data = f.read()
            except (OSError, IndexError):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if len(parts) > 1 and parts[1] == "cut":
                self.answer(data[: len(data) // 2], len(data))
                self.close_connection = True
                return
            return self.answer(data)
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.maximum_version = ssl.TLSVersion.TLSv1_2   # what Wine's TLS speaks reliably
    context.load_cert_chain(os.path.join(DIR, "server.pem"), os.path.join(DIR, "server.key"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(DIR, "ports.tmp"), "w") as f:
        f.write("%d %d\n" % (plain.server_address[1], secure.server_address[1]))
    os.replace(os.path.join(DIR, "ports.tmp"), os.path.join(DIR, "ports"))
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
