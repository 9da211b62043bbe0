#!/usr/bin/python3
# What Orca spoke, read from its debug record (orca --debug-file=LOG): each "SPEECH OUTPUT" line's
# words, one a line. With FROM, only those after the first FROM; with --count, only how many
# there are so far (a FROM for later). With --quiet, it only waits until the record has not grown
# for a second (30 at most): Orca has worked through what came before.
#     orca-said.py LOG --count
#     orca-said.py LOG --quiet
#     orca-said.py LOG [FROM]
import os
import re
import signal
import sys
import time

# A reader that stops early (grep -q) ends this quietly.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)

# The words, then the voice Orca chose for them: "SPEECH OUTPUT: 'Allow once push button.' {...}".
SAID = re.compile(r"SPEECH OUTPUT: '(.*)'\s*\{[^{}]*\}\s*$")


def spoken(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as record:
            return [m.group(1) for m in map(SAID.search, record) if m]
    except FileNotFoundError:
        return []


if sys.argv[2:3] == ['--quiet']:
    size, still, deadline = -1, 0, time.monotonic() + 30
    while still < 5 and time.monotonic() < deadline:
        now = os.path.getsize(sys.argv[1]) if os.path.exists(sys.argv[1]) else 0
        still = still + 1 if now == size else 0
        size = now
        time.sleep(0.2)
    sys.exit(0)
said = spoken(sys.argv[1])
if sys.argv[2:3] == ['--count']:
    print(len(said))
else:
    for words in said[int(sys.argv[2]) if len(sys.argv) > 2 else 0:]:
        print(words)
