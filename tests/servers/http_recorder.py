#!/usr/bin/python3
"""An HTTP server for the tests, on 127.0.0.1, that keeps each request in FOLDER/NNN/,
written whole before it answers:
  method, path, content-type, body   as they came
  json/KEY    each member of a JSON object body, as Python's json module reads it (a text
              as its text, anything else as json.dumps writes it)
  json-error  why the body is no JSON object (only when the body is not empty)
It answers every request with STATUS (200 by default).
  http_recorder.py --port P --folder DIR [--status N]
"""
import argparse
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--status", type=int, default=200)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    lock = threading.Lock()
    count = [0]

    class Handler(BaseHTTPRequestHandler):
        def keep(self):
            with lock:
                count[0] += 1
                number = count[0]
            final = os.path.join(args.folder, "%03d" % number)
            temp = final + ".tmp"
            os.makedirs(os.path.join(temp, "json"))
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""

            def keep(name, data):
                with open(os.path.join(temp, name), "wb") as f:
                    f.write(data if isinstance(data, bytes) else data.encode())

            keep("method", self.command)
            keep("path", self.path)
            keep("content-type", self.headers.get("Content-Type", ""))
            keep("body", body)
            if body:
                try:
                    members = json.loads(body)
                    if not isinstance(members, dict):
                        raise ValueError("not an object")
                    for key, value in members.items():
                        keep(os.path.join("json", key),
                             value if isinstance(value, str) else json.dumps(value))
                except ValueError as e:
                    keep("json-error", str(e))
            os.rename(temp, final)
            self.send_response(args.status)
            self.send_header("Content-Length", "3")
            self.end_headers()
            self.wfile.write(b"ok\n")

        do_GET = do_POST = do_PUT = do_HEAD = keep

        def log_message(self, *_):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Stopped by the test (SIGTERM), or gone with it when it died.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(1)


if __name__ == "__main__":
    main()
