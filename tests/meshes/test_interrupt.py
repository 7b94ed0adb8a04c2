"""Ctrl-C reaches a long OBJ parse while it runs, not when it is over.

The parse runs in a child interpreter; the test, its parent, sends SIGINT
at a fifth of the parse time that the child measured just before. (A
thread of the parsing process could not send it in time: the native parse
holds the interpreter's lock.)
"""

import os
import signal
import subprocess
import sys
import threading

from bench_obj import grid_obj

CHILD = r"""
import signal
import sys
import time

import quarnel.geometry as geometry

signal.signal(signal.SIGINT, signal.default_int_handler)


def parse():
    with open(sys.argv[1]) as file:
        geometry._parse_vertices_and_grouped_faces_from_obj(file)


start = time.perf_counter()
parse()
print(time.perf_counter() - start, flush=True)
sys.stdin.readline()  # the parent's timer runs from here
start = time.perf_counter()
try:
    parse()
except KeyboardInterrupt:
    print("KeyboardInterrupt", time.perf_counter() - start, flush=True)
else:
    print("finished", time.perf_counter() - start, flush=True)
"""


def test_sigint_interrupts_the_grouped_obj_parse(tmp_path):
    path = tmp_path / "grid.obj"
    path.write_text(grid_obj(699))  # 700 x 700 vertices
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(path)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        full = float(child.stdout.readline())
        timer = threading.Timer(full / 5, child.send_signal, (signal.SIGINT,))
        child.stdin.write("go\n")
        child.stdin.flush()
        timer.start()
        report, _ = child.communicate(timeout=120)
        timer.join()
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0
    outcome, elapsed = report.split()
    assert outcome == "KeyboardInterrupt"
    assert float(elapsed) < 0.6 * full, (float(elapsed), full)
