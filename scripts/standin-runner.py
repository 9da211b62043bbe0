#!/usr/bin/env python3
# A stand-in runner on 127.0.0.1:7777 for scripts/desktop-trial and bench/idle.sh: five jobs, an
# inbox item and the accounts of tests/data/records, two conversations that answer what is said
# in them, the sharing of this computer (which keeps its switch), each job and its session's
# first steps, an event stream that only keeps alive, 500 for every task's stop, 409 with a
# sentence for a failed task's retry, 404 for the rest. With a third argument, each request is
# written to that file as
# "<seconds since the epoch> <path> <method> token|no token", and the words of each plan asked for
# as "<seconds> said <the words as JSON>". STANDIN_AT_REST and STANDIN_BUSY
# (below) set what the jobs are doing. A POST to /standin/permission sends a fresh permission
# request on the event stream, one to /standin/job the working task's next step.
import json, os, sys, time, http.server, socketserver, copy, threading, urllib.parse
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
# STANDIN_AT_REST=1: nothing works, so Talvo's character has nothing to show but itself.
if os.environ.get('STANDIN_AT_REST') == '1':
    specs = [(jid, 'done' if st in ('running', 'queued') else st, title, step) for jid, st, title, step in specs]
# STANDIN_BUSY=1: agents at work, as a user mostly leaves Talvo: the first task working on its
# round, the queued one just started by a routine and preparing its checkout, and every reply
# to what is said held back for a minute while its step runs.
BUSY = os.environ.get('STANDIN_BUSY') == '1'
if BUSY:
    specs = [(jid, 'running', title, 'Preparing a checkout') if st == 'queued' else (jid, st, title, step)
             for jid, st, title, step in specs]
for i, (jid, st, title, step) in enumerate(specs):
    j = copy.deepcopy(base); j.update(id=jid, status=st, title=title, step=step, created="2026-12-15T0%d:00:00Z" % (8 + i % 2))
    if BUSY and (jid == 'j1' or step == 'Preparing a checkout'):
        for done in ('finished', 'published', 'pullRequest', 'publishStep', 'question', 'permission', 'waiting', 'stalled',
                     'dismissed', 'review', 'reviewing', 'outgoing', 'moves'):
            j.pop(done, None)
        j['phase'] = 'work'
        if step == 'Preparing a checkout':
            # A plain task, not an issue's, so that it shows on the Tasks page.
            j['phase'] = 'prepare'; j.pop('started', None); j.pop('issue', None)
            j['created'] = time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())
    jobs.append(j)
# STANDIN_DECIDING=1: three more plain tasks, each waiting for the user's decision on the Tasks
# page: a question, a permission, and one out of usage.
if os.environ.get('STANDIN_DECIDING') == '1':
    deciding = [("j6", "running", "Pick the branch for the retry fix", "Waiting for an answer",
                 {"question": {"text": "Which branch should the fix go to?", "options": ["main", "release/1.4"]}}),
                ("j7", "running", "Speed up the upload tests", "Waiting for permission",
                 {"permission": {"id": "perm-9", "tool": "Bash", "title": "Run a command",
                                 "detail": "swift test --filter UploadTests", "rule": "Bash(swift test:*)"}}),
                ("j8", "interrupted", "Translate the settings sheet", "Interrupted",
                 {"reason": "You've hit your usage limit.", "nextStep": "Try again"})]
    for jid, st, title, step, decision in deciding:
        j = copy.deepcopy(base); j.update(id=jid, status=st, title=title, step=step, phase='work')
        for gone in ('finished', 'published', 'pullRequest', 'publishStep', 'question', 'permission', 'waiting',
                     'stalled', 'dismissed', 'review', 'reviewing', 'outgoing', 'moves', 'issue', 'fromPR', 'pr',
                     'reason', 'nextStep', 'resumesAt'):
            j.pop(gone, None)
        j['created'] = time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(time.time() - 600))
        j.update(decision)
        jobs.append(j)
# The failed task is a plain one, as a runner leaves it: no question, no permission, not
# dismissed, so that its page shows the failed card and its "Give it another round".
failed = json.load(open(DATA + '/job-failed.json'))
for i, j in enumerate(jobs):
    if j['status'] == 'failed':
        hour = j['created'][:14]
        failed.update(id=j['id'], created=j['created'], started=hour + '00:12Z', finished=hour + '32:45Z'); jobs[i] = failed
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

# --- Page previews: a conversation whose turns refer to two web-page artifacts (each one page,
# index.html), the oldest of the list so that the others keep their places.
conversations.append({"id": "c3", "title": "Landing page draft", "pinned": False, "created": "2026-12-10T08:00:00Z",
                      "lastActivity": "2026-12-10T10:00:00Z"})
turns["c3"] = [
    {"id": "t5", "who": "user", "text": "Draft a landing page, two ways", "at": "2026-12-10T09:00:00Z", "conversation": "c3"},
    {"id": "t6", "who": "talvo", "text": "Here is the first draft.", "at": "2026-12-10T09:00:05Z", "conversation": "c3",
     "artifacts": [{"id": "a1", "version": 1}]},
    {"id": "t7", "who": "talvo", "text": "And a darker one.", "at": "2026-12-10T09:00:09Z", "conversation": "c3",
     "artifacts": [{"id": "a2", "version": 1}]}]
artifacts = {a: {"id": a, "title": t, "kind": "html", "conversation": "c3", "versions": [{"version": 1, "files": ["index.html"]}]}
             for a, t in (("a1", "Landing page"), ("a2", "Landing page, dark"))}
def artifact_answer(path):
    # /v1/artifacts/<id> is the record, /v1/artifacts/<id>/1/index.html its one file.
    parts = path.split('/')[3:]
    if len(parts) == 1 and parts[0] in artifacts: return 'application/json', json.dumps(artifacts[parts[0]]).encode()
    if len(parts) == 3 and parts[0] in artifacts and parts[1:] == ['1', 'index.html']:
        colour = '#2d6cdf' if parts[0] == 'a1' else '#202024'
        return 'text/html', ('<!doctype html><html><body style="margin:0;background:%s;color:white;font:24px sans-serif">'
                             '<h1 style="padding:24px">Talvo landing page</h1></body></html>' % colour).encode()
    return None
# --- end of page previews
# STANDIN_DECIDING=1: a conversation that started the task asking which branch, its question in
# the inbox too, so that the thread shows the task's card and the question's card.
if os.environ.get('STANDIN_DECIDING') == '1':
    conversations.insert(0, {"id": "c-sweep", "title": "Weekday PR sweep", "pinned": True,
                             "created": "2026-12-16T08:00:00Z", "lastActivity": "2026-12-16T09:10:00Z"})
    turns["c-sweep"] = [
        {"id": "t-sweep-1", "who": "user", "text": "Sweep this week's pull requests", "at": "2026-12-16T09:00:00Z",
         "conversation": "c-sweep"},
        {"id": "t-sweep-2", "who": "talvo", "text": "One needs a fix first: a task is on it.",
         "at": "2026-12-16T09:00:05Z", "jobs": ["j6"], "conversation": "c-sweep"}]
    inbox.append({"id": "q-sweep", "kind": "question", "job": "j6", "title": "Which branch should the fix go to?",
                  "text": "The fix for the retry is ready.", "options": ["dev", "release/2.4"],
                  "created": "2026-12-16T09:00:10Z"})
def stream_reply(cid, turn):
    """A step of work (a file read), the reply in four pieces a moment apart, then its turn, ended."""
    for state in ('running', 'done'):
        step = {"conversation": cid, "turn": turn['id'], "index": 1, "action": "tool", "tool": "read",
                "detail": "notes.md", "text": "Reading notes.md", "state": state}
        with lock:
            told.append(b'event: step\ndata: ' + json.dumps(step).encode() + b'\n\n')
            lock.notify_all()
        time.sleep(60 if BUSY and state == 'running' else 0.3)
    words = turn['text'].split(' '); size = (len(words) + 3) // 4
    for i in range(0, len(words), size):
        piece = ' '.join(words[i:i + size]) + (' ' if i + size < len(words) else '')
        with lock:
            told.append(b'event: delta\ndata: ' + json.dumps({"conversation": cid, "turn": turn['id'], "text": piece}).encode() + b'\n\n')
            lock.notify_all()
        time.sleep(0.3)
    with lock:
        turns[cid].append(turn)
        told.append(b'event: turn\ndata: ' + json.dumps(turn).encode() + b'\n\n')
        lock.notify_all()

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
                if LOG: LOG.write('%.3f said %s\n' % (time.time(), json.dumps(said.get('said', ''))))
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
                    {"id": said.get('id') or "t%d" % (n + 1), "who": "user", "text": said.get('said', ''), "at": now, "conversation": cid},
                    {"id": "t%d" % (n + 2), "who": "talvo", "text": reply, "at": later, "conversation": cid,
                     "ended": True}]
                turns.setdefault(cid, []).append(said_turns[0])
                # As a runner does, the turns also go out on the event stream: the user's at once,
                # the reply in pieces ("delta", naming its turn) and then the reply's turn itself.
                told.append(b'event: turn\ndata: ' + json.dumps(said_turns[0]).encode() + b'\n\n')
                lock.notify_all()
                lock.release()
                try:
                    stream_reply(cid, said_turns[1])
                finally:
                    lock.acquire()
                return self.send_json(200, {"kind": "reply", "text": reply, "jobs": [], "conversation": cid})
            # --- Alerts: each POST to /standin/permission puts a fresh permission request that
            # no task asks on the event stream; Talvo alerts it with Allow, Deny and Open.
            if url.path == '/standin/permission' and self.command == 'POST':
                n = sum(1 for event in told if event.startswith(b'event: inbox')) + 1
                item = {"id": "p%d" % n, "kind": "permission", "job": "", "title": "Permission",
                        "text": "Push release %d to main" % n, "options": ["Allow", "Deny"],
                        "created": time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())}
                told.append(b'event: inbox\ndata: ' + json.dumps(item).encode() + b'\n\n')
                lock.notify_all()
                return self.send_json(200, item)
            # --- end of alerts
            # Each POST to /standin/job moves the working task on a step, sent on the event
            # stream as a changed job, as a runner does while an agent works.
            if url.path == '/standin/job' and self.command == 'POST':
                n = sum(1 for event in told if event.startswith(b'event: job')) + 1
                job = next(j for j in jobs if j['id'] == 'j1')
                job['step'] = 'Running tests, round %d' % n
                told.append(b'event: job\ndata: ' + json.dumps(job).encode() + b'\n\n')
                lock.notify_all()
                return self.send_json(200, job)
            if url.path == '/v1/talvid/sharing/mac':
                if self.command == 'PUT': mac['settings'].update(self.body() or {})
                return self.send_json(200, mac)
            if url.path == '/v1/talvid/sharing/grants' and self.command == 'GET': return self.send_json(200, grants)
            if url.path == '/v1/talvid/sharing/shared': return self.send_json(200, sharing['shares'])
        if url.path.startswith('/v1/artifacts/') and artifact_answer(url.path):  # page previews
            kind, b = artifact_answer(url.path); self.send_response(200); self.send_header('Content-Type', kind)
            self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b); return
        # A stop the runner refuses: Stop task on any task answers 500 with the runner's sentence.
        if url.path.startswith('/v1/jobs/') and url.path.endswith('/stop') and self.command == 'POST':
            return self.send_json(500, {"error": "The runner couldn't stop this task: its agent isn't answering."})
        # A failed task's retry is refused with the runner's sentence, as a runner that has
        # cleaned up the task's worktree does.
        if self.command == 'POST' and p.startswith('/v1/jobs/') and p.endswith('/messages'):
            job = next((j for j in jobs if j['id'] == p.split('/')[3]), None)
            if job and job['status'] == 'failed':
                return self.send_json(409, {"error": REFUSED_RETRY})
        if self.command == 'GET' and url.path.startswith('/v1/jobs/'):
            parts = url.path.split('/')[3:]
            job = next((j for j in jobs if parts and j['id'] == parts[0]), None)
            if job and len(parts) == 1: return self.send_json(200, job)
            # A session just begun: the agent's first step still runs.
            if job and parts[1:] == ['transcript']:
                started = job.get('started') or job['created']
                # STANDIN_BUSY: the working task is further on, its to-do list under way.
                if BUSY and job['id'] == 'j1':
                    return self.send_json(200, [
                        {"n": 1, "at": started, "kind": "start", "summary": "Started"},
                        {"n": 2, "at": started, "kind": "said", "text": "The retry gives up after the first timeout. I'll fix the counter and test it."},
                        {"n": 3, "at": started, "kind": "plan", "summary": "To do", "todos": [
                            {"text": "Find where the retry counter is kept", "state": "done"},
                            {"text": "Reset the counter for each upload", "state": "running"},
                            {"text": "Add a test for two timeouts in a row", "state": "pending"}]},
                        {"n": 4, "at": started, "kind": "tool", "tool": "bash", "summary": "swift test --filter UploadTests", "state": "running"}])
                return self.send_json(200, [
                    {"n": 1, "at": started, "kind": "start", "summary": "Started"},
                    {"n": 2, "at": started, "kind": "tool", "tool": "bash", "summary": "git worktree add", "state": "running"}])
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
