"""Reference-leak hunt: a pytest plugin that runs every test several times in
one debug interpreter and fails a test whose runs keep growing the heap.

    ./dev test --leaks [pytest args]      (loads it with -p refleaks)

Like CPython's ``regrtest -R 3:3``: each test runs once as usual, WARMUPS
more times to fill the caches, then RUNS more times, measured; it leaks when every
measured run grew the count, reported as an error of the test's teardown.
Each run sets up and tears down as the logged run does (towards the next
test), so fixtures are made afresh where pytest would make them. A test that passes once but fails when run again
in the same process fails too: the suite must be repeatable in one process.

Two counts are compared: the interpreter's total reference count and its
number of allocated memory blocks. Debian's numpy is a release-ABI module
whose reference operations do not update the debug interpreter's total, so
that total drifts whenever numpy runs; for a test during which numpy objects
were created (counted by the refcount_probe test-support module) only the
memory blocks are compared, and so for every test of a module that imports
numpy (numpy also runs on objects made before the test, without making new
ones). The glTF validator is replaced by a stand-in that accepts every file.
"""

import gc
import re
from array import array
import sys
import warnings

import pytest
from _pytest.reports import TestReport
from _pytest.runner import runtestprotocol

# After the logged run, more runs to fill the caches, then the measured runs.
WARMUPS = 2
RUNS = 3

def pytest_configure(config):
    if not hasattr(sys, "gettotalrefcount"):
        raise pytest.UsageError("the leak hunt needs a debug interpreter (python3.14d)")
    import refcount_probe

    refcount_probe.start()
    # The glTF validator runs node in a subprocess for each file, and the
    # pipes of every subprocess call leave a few blocks behind in the
    # interpreter; the plain run judges the files, the hunt only the heap.
    import gltf_validation

    gltf_validation.make_validator = lambda workdir: _accept_every_file


def _accept_every_file(glb):
    return {"issues": {"numErrors": 0, "messages": []}}


def pytest_collection_finish(session):
    # What exists before the first test (modules, collected items) is left
    # out of every later collection, which then only walks the tests' objects.
    gc.collect()
    gc.freeze()


def _settle():
    # What regrtest clears between runs: caches that fill once, then stay.
    re.purge()
    sys._clear_internal_caches()
    gc.collect()


def _counts():
    import refcount_probe

    return sys.gettotalrefcount(), sys.getallocatedblocks(), refcount_probe.numpy_objects_created()


def _grows(deltas):
    return all(delta >= 1 for delta in deltas)


def _is_property_test(function):
    if getattr(function, "is_hypothesis_test", False):
        return True
    # One that runs hypothesis inside (importing it there).
    code = getattr(function, "__code__", None)
    return code is not None and ("hypothesis" in code.co_names or "hypothesis" in code.co_consts)


def _hunt(item, nextitem):
    """Runs `item` repeatedly; returns what is wrong, or None."""
    if _is_property_test(getattr(item, "obj", None)):
        # A property test draws other examples on each run (and hypothesis
        # keeps what it learnt): its runs are not repetitions. It runs once.
        return None
    wider = [
        fixture
        for fixtures in item._fixtureinfo.name2fixturedefs.values()
        for fixture in fixtures
        if fixture.scope != "function"
    ]
    # The counts after each run go into arrays made before the first: the
    # hunt's own bookkeeping must not allocate between two counts (a new int
    # kept in a list of deltas would be counted as the test's block).
    runs = WARMUPS + RUNS
    refs, blocks, numpy_objects = (array("q", [0]) * (runs + 1) for _ in range(3))
    _settle()
    refs[0], blocks[0], numpy_objects[0] = _counts()
    for run in range(runs):
        # A run's warnings go to a list of its own (pytest's recorder keeps
        # every warning until the test ends), its captured output nowhere.
        kept = [(fixture, len(fixture._finalizers)) for fixture in wider]
        with warnings.catch_warnings(record=True):
            reports = runtestprotocol(item, log=False, nextitem=nextitem)
        item._report_sections.clear()
        # A wider-scoped fixture keeps the finalizer of each function-scoped
        # fixture made on it until it ends itself; those of the runs are spent.
        for fixture, count in kept:
            del fixture._finalizers[count:]
        failures = [report.longreprtext for report in reports if report.failed]
        skipped = any(report.skipped for report in reports)
        del reports, kept
        _settle()
        refs[run + 1], blocks[run + 1], numpy_objects[run + 1] = _counts()
        if failures:
            return f"passes once but fails when run again in the same process (run {run + 2}):\n" + "\n".join(
                failures
            )
        if skipped:
            return None
    measured = range(WARMUPS, runs)
    ref_deltas = [refs[run + 1] - refs[run] for run in measured]
    block_deltas = [blocks[run + 1] - blocks[run] for run in measured]
    numpy_used = any(numpy_objects[run + 1] != numpy_objects[run] for run in measured)
    # Numpy also runs on objects made before the test (its module's constants
    # and parameters) without making new ones.
    numpy = sys.modules.get("numpy")
    module_globals = vars(item.module).values() if getattr(item, "module", None) else ()
    numpy_used = numpy_used or any(value is numpy for value in module_globals)
    if not numpy_used and _grows(ref_deltas):
        return f"leaked references: {ref_deltas} over {RUNS} runs"
    if _grows(block_deltas):
        return f"leaked memory blocks: {block_deltas} over {RUNS} runs"
    return None


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_protocol(item, nextitem):
    # The logged run is the first run (it fills the caches); the hunt's runs
    # follow, and what they find is reported as an error of the test's
    # teardown.
    item.ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
    reports = runtestprotocol(item, log=True, nextitem=nextitem)
    if all(report.passed for report in reports):
        problem = _hunt(item, nextitem)
        if problem:
            report = TestReport(item.nodeid, item.location, {}, "failed", problem, "teardown")
            item.ihook.pytest_runtest_logreport(report=report)
    item.ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
    return True
