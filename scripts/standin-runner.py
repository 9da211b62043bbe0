#!/usr/bin/env python3
# A stand-in runner on 127.0.0.1:7777 for scripts/desktop-trial: five jobs, an inbox item and
# the accounts of tests/data/records, two conversations that answer what is said in them, the
# sharing of this computer (which keeps its switch), an event stream that only keeps alive, 409
# with a sentence for a failed task's retry, 404 for the rest. With a third argument, each request is written to that file as
# "<seconds since the epoch> <path> <method> token|no token".
import json, sys, time, http.server, socketserver, copy, threading, urllib.parse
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
# The failed task still waits for an answer: not dismissed.
for j in jobs:
    if j['status'] == 'failed': j.pop('dismissed', None)
inbox = [json.load(open(DATA + '/inbox-items.json'))['full']]
inbox[0]['job'] = 'j2'; inbox[0].pop('done', None); inbox[0].pop('answer', None); inbox[0].pop('later', None)
REFUSED_RETRY = "This task can't take another round: its worktree was cleaned up. Start it again from Home."
lock = threading.Condition()
told = []  # the event stream's events, in order
conversations = [
    {"id": "c1", "title": "Fix the upload test", "pinned": True, "created": "2026-12-15T08:00:00Z",
     "lastActivity": "2026-12-15T09:10:00Z"},
    {"id": "c2", "title": "Plan the 1.4 release", "pinned": False, "created": "2026-12-14T08:00:00Z",
     "lastActivity": "2026-12-14T10:00:00Z"}]
turns = {"c1": [{"id": "t1", "who": "user", "text": "Fix the upload test", "at": "2026-12-15T09:00:00Z", "conversation": "c1"},
                {"id": "t2", "who": "talvo", "text": "On it: the retry gives up too early. A task is fixing it.",
                 "at": "2026-12-15T09:00:05Z", "jobs": ["j1"], "conversation": "c1"}],
         "c2": [{"id": "t3", "who": "user", "text": "What goes into 1.4?", "at": "2026-12-14T10:00:00Z", "conversation": "c2"},
                {"id": "t4", "who": "talvo", "text": "Dark mode, the upload fix and the new settings sheet.",
                 "at": "2026-12-14T10:00:04Z", "conversation": "c2"}]}
sharing = json.load(open(DATA + '/api-memory-sharing.json'))
mac = sharing['sharingMac']; mac['ready'] = True; mac.pop('image', None)
grants = sharing['grants']; grants['grants'][0]['share'] = 25

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def send_json(self, code, obj):
        b = json.dumps(obj).encode()
        self.send_response(code); self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def body(self):
        n = int(self.headers.get('Content-Length') or 0)
        return json.loads(self.rfile.read(n) or b'null') if n else None
    def do_GET(self):
        if LOG: LOG.write('%.3f %s %s %s\n' % (time.time(), self.path, self.command, 'token' if self.headers.get('Authorization') else 'no token'))
        if self.headers.get('Authorization') != 'Bearer ' + TOKEN:
            return self.send_json(401, {"error": "unauthorized"})
        p = self.path
        url = urllib.parse.urlparse(p); q = urllib.parse.parse_qs(url.query)
        with lock:
            if url.path == '/v1/conversations' and self.command == 'GET': return self.send_json(200, conversations)
            if url.path == '/v1/conversation' and self.command == 'GET':
                return self.send_json(200, list(reversed(turns.get(q.get('id', ['c1'])[0], []))))
            if url.path == '/v1/plans' and self.command == 'POST':
                said = self.body() or {}; n = sum(len(t) for t in turns.values())
                now = time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())
                later = time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(time.time() + 1))
                cid = said.get('conversation') or 'c1'
                if said.get('new'):
                    cid = 'c%d' % (len(conversations) + 1)
                    made = {"id": cid, "title": said.get('said', ''), "pinned": False, "created": now, "lastActivity": later}
                    conversations.insert(0, made)
                    told.append(b'event: conversation\ndata: ' + json.dumps(made).encode() + b'\n\n')
                reply = "Noted: %s. I'll keep it in mind for this conversation." % said.get('said', '')
                said_turns = [
                    {"id": "t%d" % (n + 1), "who": "user", "text": said.get('said', ''), "at": now, "conversation": cid},
                    {"id": "t%d" % (n + 2), "who": "talvo", "text": reply, "at": later, "conversation": cid}]
                turns.setdefault(cid, []).extend(said_turns)
                # As a runner does, the turns also go out on the event stream.
                told.extend(b'event: turn\ndata: ' + json.dumps(t).encode() + b'\n\n' for t in said_turns)
                lock.notify_all()
                return self.send_json(200, {"kind": "reply", "text": reply, "jobs": [], "conversation": cid})
            if url.path == '/v1/talvid/sharing/mac':
                if self.command == 'PUT': mac['settings'].update(self.body() or {})
                return self.send_json(200, mac)
            if url.path == '/v1/talvid/sharing/grants' and self.command == 'GET': return self.send_json(200, grants)
            if url.path == '/v1/talvid/sharing/shared': return self.send_json(200, sharing['shares'])
        # A failed task's retry is refused with the runner's sentence, as a runner that has
        # cleaned up the task's worktree does.
        if self.command == 'POST' and p.startswith('/v1/jobs/') and p.endswith('/messages'):
            job = next((j for j in jobs if j['id'] == p.split('/')[3]), None)
            if job and job['status'] == 'failed':
                return self.send_json(409, {"error": REFUSED_RETRY})
        if p == '/v1/status': return self.send_json(200, status)
        if p.startswith('/v1/jobs?'): return self.send_json(200, jobs)
        if p == '/v1/inbox': return self.send_json(200, inbox)
        if p.startswith('/v1/inbox?'): return self.send_json(200, [])
        if p == '/v1/events':
            self.send_response(200); self.send_header('Content-Type', 'text/event-stream')
            self.send_header('Transfer-Encoding', 'chunked'); self.end_headers()
            sent = len(told)
            try:
                while True:
                    with lock:
                        lock.wait_for(lambda: len(told) > sent, timeout=10)
                        msg = b''.join(told[sent:]) or b': keep-alive\n\n'; sent = len(told)
                    self.wfile.write(b'%x\r\n' % len(msg) + msg + b'\r\n'); self.wfile.flush()
            except Exception:
                return
        self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers()
    do_POST = do_PUT = do_PATCH = do_DELETE = do_GET

class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True; allow_reuse_address = True
S(('127.0.0.1', 7777), H).serve_forever()
