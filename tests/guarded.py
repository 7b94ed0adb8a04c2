"""What the fast-path tests share: the module's registry of fast paths, a
call's outcome with every object path forced or not, and a Ctrl-C arriving
during one."""

import contextlib
import signal
import traceback

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")


def fast_paths(module, names=None):
    """The module's fast paths in `names` (all when None), in the registry's
    order: {name: (callables, [(kind, name, attribute)])}."""
    return {
        name: (callables, reliances)
        for name, callables, reliances in guard_probe.fast_paths(module)
        if names is None or name in names
    }


def outcome(call, picture=lambda value: value):
    """What a call gives, comparable between its paths: ("value", the
    picture of its result), or ("error", its exception's type and message)."""
    try:
        return ("value", picture(call()))
    except Exception as error:  # noqa: BLE001 - the error is the outcome compared
        return ("error", type(error), str(error))


def on_object_paths(module, call, picture=lambda value: value):
    """The outcome of `call` with every fast path of `module` refused."""
    with object_paths_only(module):
        return outcome(call, picture)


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
