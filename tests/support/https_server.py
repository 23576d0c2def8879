#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the update tests.

It answers from a route table that the test rewrites at will (a JSON file read on every
request) and appends every request line it receives to a log file before answering, so a
test can tell exactly what reached the server. The chosen port is printed as "PORT <n>".

Route table: {"/path": {"status": 200, "reason": "OK", "headers": [["Name", "value"]],
                         "body_b64": "...", "delay_ms": 0}}; unknown paths get 404.
"""
import argparse
import base64
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # The handshake runs here, on the request's own thread, so a client that refuses
        # the certificate or never speaks TLS cannot hold up the others.
        try:
            self.request.do_handshake()
        except (ssl.SSLError, OSError):
            self.request.close()
            raise
        super().setup()

    def do_GET(self):
        with log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")
        try:
            with open(self.server.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 404, "body_b64": base64.b64encode(b"not found").decode()}
        delay = route.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000)
        body = base64.b64decode(route.get("body_b64", ""))
        self.send_response(route.get("status", 200), route.get("reason"))
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        print(f"https_server: request from {client_address[0]} failed: {sys.exc_info()[1]!r}",
              file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    server.routes_path = args.routes
    server.log_path = args.log
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
