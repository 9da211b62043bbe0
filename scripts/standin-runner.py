#!/usr/bin/env python3
# A stand-in runner on 127.0.0.1:7777 for scripts/desktop-trial: five jobs, an inbox item and
# the accounts of tests/data/records, an event stream that only keeps alive, 404 for the rest.
# With a third argument, each request is written to that file as "<seconds since the epoch> <path>".
import json, sys, time, http.server, socketserver, copy
TOKEN = sys.argv[1]
DATA = sys.argv[2]
LOG = open(sys.argv[3], 'a', buffering=1) if len(sys.argv) > 3 else None
status = json.load(open(DATA + '/api-status.json'))['status']
base = json.load(open(DATA + '/job-full.json'))
jobs = []
specs = [("j1", "running", "Fix the flaky upload retry", "Running tests"),
         ("j2", "running", "Add dark mode to settings", "Waiting for an answer"),
         ("j3", "done", "Settings sheet double close", "Publishing"),
         ("j4", "failed", "Bump the CI image", "Checks failed"),
         ("j5", "queued", "Write release notes for 1.4", "Queued")]
for i, (jid, st, title, step) in enumerate(specs):
    j = copy.deepcopy(base); j.update(id=jid, status=st, title=title, step=step, created="2026-12-15T0%d:00:00Z" % (8 + i % 2))
    jobs.append(j)
inbox = [json.load(open(DATA + '/inbox-items.json'))['full']]
inbox[0]['job'] = 'j2'; inbox[0].pop('done', None); inbox[0].pop('answer', None); inbox[0].pop('later', None)

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def send_json(self, code, obj):
        b = json.dumps(obj).encode()
        self.send_response(code); self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def do_GET(self):
        if LOG: LOG.write('%.3f %s\n' % (time.time(), self.path))
        if self.headers.get('Authorization') != 'Bearer ' + TOKEN:
            return self.send_json(401, {"error": "unauthorized"})
        p = self.path
        if p == '/v1/status': return self.send_json(200, status)
        if p.startswith('/v1/jobs?'): return self.send_json(200, jobs)
        if p == '/v1/inbox': return self.send_json(200, inbox)
        if p.startswith('/v1/inbox?'): return self.send_json(200, [])
        if p == '/v1/events':
            self.send_response(200); self.send_header('Content-Type', 'text/event-stream')
            self.send_header('Transfer-Encoding', 'chunked'); self.end_headers()
            try:
                while True:
                    msg = b': keep-alive\n\n'; self.wfile.write(b'%x\r\n' % len(msg) + msg + b'\r\n'); self.wfile.flush(); time.sleep(10)
            except Exception:
                return
        self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers()
    do_POST = do_GET

class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True; allow_reuse_address = True
S(('127.0.0.1', 7777), H).serve_forever()
