#!/usr/bin/python3
# Runs Orca (Debian's /usr/bin/orca) with its debug record written to RECORD line by line, so that
# what it has spoken can be read at once (scripts/orca-said.py): Orca's own --debug-file is
# buffered, and its last words would wait there until more came. Needs Debian's python3, whose
# modules Orca imports.
#     orca-recorded.py RECORD
import builtins
import runpy
import sys

record = sys.argv[1]
opened = builtins.open


def line_by_line(file, mode='r', *args, **options):
    if file == record and 'w' in mode:
        options['buffering'] = 1
    return opened(file, mode, *args, **options)


builtins.open = line_by_line
sys.argv = ['orca', '--debug-file=' + record]
runpy.run_path('/usr/bin/orca', run_name='__main__')
