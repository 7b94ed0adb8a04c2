"""What the fast-path tests share: every object path forced for a call, and
a Ctrl-C arriving during one."""

import contextlib
import signal
import traceback

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")


@contextlib.contextmanager
def object_paths_only(module):
    """Every fast path of `module` refused while the block runs."""
    guard_probe.object_paths_only(module, True)
    try:
        yield
    finally:
        guard_probe.object_paths_only(module, False)


def interrupted_traceback(call):
    """Runs `call` with a Ctrl-C arriving soon after it starts: the names of the frames it left through."""

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.02)
    try:
        call()
    except KeyboardInterrupt as error:
        return [entry.name for entry in traceback.extract_tb(error.__traceback__)]
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    pytest.fail("the call ran to its end")
