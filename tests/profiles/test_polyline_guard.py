"""The polyline fast paths under the module's guard: what each declares, that
each runs and gives what the object path gives, that no walk reads what
code freed while it ran (colliding instance-dict keys, functions and
comparisons that empty every list holding their argument), that long calls
answer signals, and that a global rebound while a call runs is followed."""

import contextlib
import gc
import signal

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

import quarnel.geometry as geometry
from quarnel.geometry import Point, Polyline
from profiles.polyline_support import exact, random_walk, rng

POLYLINE_PATHS = {
    "polyline points",
    "polyline default isclose",
    "polyline pairs",
    "polyline crossings",
    "polyline x locations",
    "polyline point on segments",
    "polyline overlaps",
}


def registry():
    return guarded.fast_paths(geometry)


def object_paths_only():
    return guarded.object_paths_only(geometry)


def outcome(call):
    """What a call gives, comparable bit for bit: its points (or polylines,
    lists of either, plain values), or its exception's type and message."""
    return described(result_of(call))


def result_of(call):
    try:
        return call()
    except Exception as error:  # noqa: BLE001 - the exception is the outcome
        return error


def described(value):
    if isinstance(value, Exception):
        return type(value), str(value)
    if isinstance(value, Point):
        return exact([value])
    if isinstance(value, Polyline):
        return ("polyline", exact(value))
    if isinstance(value, (list, tuple)):
        return [described(item) for item in value]
    if isinstance(value, dict):
        return {key: (type(v).__name__, float(v).hex()) for key, v in value.items()}
    return value


# ------------------------------------------------------------ what the fast paths declare


def test_the_fast_paths_declare_their_callables_and_reliances():
    paths = registry()
    assert POLYLINE_PATHS <= set(paths)
    for name in POLYLINE_PATHS:
        callables, relies_on = paths[name]
        assert callables and relies_on
        for qualified in callables:
            owner, member = qualified.split(".")
            assert owner == "Polyline" and member in vars(Polyline), qualified
        for kind, global_name, attribute in relies_on:
            if kind == "module_function":
                assert getattr(getattr(geometry, global_name), attribute)
            elif kind == "builtin":
                assert global_name not in vars(geometry)
            else:
                assert global_name in vars(geometry), (name, global_name)
    # what the path algorithms stand on
    crossings = {entry[:2] for entry in paths["polyline crossings"][1]}
    assert {("class", "Polyline"), ("class", "Point"), ("class", "Line"), ("class", "Vector"),
            ("global", "calculate_intersection_bounded_lines"), ("global", "_current_next")} <= crossings
    assert ("module_function", "math", "isclose") in paths["polyline crossings"][1]
    assert ("global", "point_is_on_bounded_line") in {e[:2] for e in paths["polyline point on segments"][1]}
    assert ("global", "find_overlap") in {e[:2] for e in paths["polyline overlaps"][1]}
    assert ("global", "calculate_intersection_bounded_line_extended_line") in {
        e[:2] for e in paths["polyline x locations"][1]
    }


def sample(cls=Polyline):
    a = cls([Point(0, 0), Point(1, 1), Point(2, 0), Point(3, 1), Point(3, 1), Point(4, 0)])
    b = Polyline([Point(0, 1), Point(2, 1), Point(3, 0.5), Point(4, 0.5)])
    ascending = Polyline([Point(0, 0.25), Point(1.5, 0.2), Point(4, 2)])
    on = Point(1.5, 0.5)
    return {
        "Polyline.points": lambda: a.points,
        "Polyline.start_point": lambda: a.start_point,
        "Polyline.end_point": lambda: a.end_point,
        "Polyline.lines": lambda: [exact([line.start_point, line.end_point]) for line in a.lines],
        "Polyline.x_min": lambda: a.x_min,
        "Polyline.x_max": lambda: a.x_max,
        "Polyline.y_min": lambda: a.y_min,
        "Polyline.y_max": lambda: a.y_max,
        "Polyline.z_min": lambda: a.z_min,
        "Polyline.z_max": lambda: a.z_max,
        "Polyline.is_equal_to": lambda: a.is_equal_to(a.get_reversed_polyline().get_reversed_polyline()),
        "Polyline.get_reversed_polyline": lambda: a.get_reversed_polyline(),
        "Polyline.serialize": lambda: a.serialize(),
        "Polyline.filter_duplicate_points": lambda: a.filter_duplicate_points(),
        "Polyline.is_monotonic_ascending_x": lambda: (a.is_monotonic_ascending_x(), ascending.is_monotonic_ascending_x()),
        "Polyline.is_monotonic_ascending_y": lambda: (a.is_monotonic_ascending_y(False), ascending.is_monotonic_ascending_y()),
        "Polyline.intersections_with_polyline": lambda: a.intersections_with_polyline(b),
        "Polyline.intersections_with_x_location": lambda: [a.intersections_with_x_location(x) for x in (0.5, 3, 5)],
        "Polyline.point_is_on_polyline": lambda: [a.point_is_on_polyline(p) for p in (on, Point(1, 0.5), (2, 0))],
        "Polyline.get_polyline_between": lambda: [
            a.get_polyline_between(Point(0.5, 0.5), Point(3.5, 0.5), inclusive) for inclusive in (False, True)
        ],
        "Polyline.find_overlaps": lambda: a.find_overlaps(Polyline([Point(-1, -1), Point(2, 2), Point(2.5, 0.5)])),
        "Polyline.combine_with": lambda: a.combine_with(Polyline([Point(3.5, 0.5), Point(4, 0), Point(5, -1)])),
        "Polyline._concatenate": lambda: Polyline._concatenate(a, Polyline([Point(4, 0), Point(5, 5)])),
        "Polyline.split": lambda: a.split(on),
        "Polyline.get_lowest_or_highest_profile_x": lambda: [
            Polyline.get_lowest_or_highest_profile_x(ascending, Polyline([Point(0, 1), Point(4, 0)]), lowest)
            for lowest in (True, False)
        ],
        "Polyline._find_lowest_or_highest_profile": lambda: [
            Polyline._find_lowest_or_highest_profile(ascending, Polyline([Point(0, 1), Point(4, 0)]), lowest)
            is ascending
            for lowest in (True, False)
        ],
    }


def driven():
    paths = registry()
    return [(name, callable_) for name in sorted(POLYLINE_PATHS) for callable_ in paths[name][0]]


class Sub(Polyline):
    """Its instances take the members' object paths, which walk the pairs."""


@pytest.mark.parametrize(("path", "callable_"), driven())
def test_every_fast_path_runs_and_gives_what_the_object_path_gives(path, callable_):
    call = sample(Sub if path == "polyline pairs" else Polyline)[callable_]
    guard_probe.reset_counts(geometry)
    result = result_of(call)
    taken, _ = guard_probe.counts(geometry)[path]  # before the result's points are read
    fast = described(result)
    with object_paths_only():
        slow = outcome(call)
    assert fast == slow
    if path != "polyline default isclose" or "monotonic" in callable_:
        assert taken > 0, f"{callable_} did not take {path}"


@pytest.mark.parametrize(
    "change",
    [
        lambda patch: patch.setattr(geometry, "_current_next", lambda points: iter([])),
        lambda patch: patch.setattr(geometry.Point, "__eq__", lambda self, other: True),
    ],
    ids=["pairing function", "point equality"],
)
def test_a_change_refuses_the_fast_path_and_its_undoing_restores_it(change, monkeypatch):
    crossings = sample()["Polyline.intersections_with_polyline"]
    expected = outcome(crossings)
    change(monkeypatch)
    guard_probe.reset_counts(geometry)
    changed = outcome(crossings)
    assert guard_probe.counts(geometry)["polyline crossings"][0] == 0 and changed != expected
    monkeypatch.undo()
    guard_probe.reset_counts(geometry)
    assert outcome(crossings) == expected
    assert guard_probe.counts(geometry)["polyline crossings"] == (1, 0)


@pytest.mark.parametrize("tolerance", [-1.0, 2.0, 1e-3, 0])
def test_tolerances_as_the_object_paths_take_them(tolerance, monkeypatch):
    # negative: math.isclose raises; 1 and more: beyond what the pruning is for
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", tolerance)
    for call in sample().values():
        fast = outcome(call)
        with object_paths_only():
            assert outcome(call) == fast


@pytest.mark.parametrize(
    ("target", "path"),
    [
        ("calculate_intersection_bounded_lines", "polyline crossings"),
        ("_current_next", "polyline crossings"),
        ("point_is_on_bounded_line", "polyline point on segments"),
        ("calculate_intersection_extended_lines", "polyline x locations"),
        ("find_overlap", "polyline overlaps"),
        ("tee", "polyline pairs"),
    ],
)
def test_a_rebound_function_refuses_the_fast_paths_that_reach_it(target, path, monkeypatch):
    original = getattr(geometry, target)
    monkeypatch.setattr(geometry, target, lambda *args, **keywords: original(*args, **keywords))
    calls = sample()
    guard_probe.reset_counts(geometry)
    for callable_ in registry()[path][0]:
        calls[callable_]()
    taken, refused = guard_probe.counts(geometry)[path]
    assert taken == 0 and refused > 0


def test_a_shadowed_builtin_refuses_the_pairs(monkeypatch):
    monkeypatch.setattr(geometry, "zip", zip, raising=False)
    guard_probe.reset_counts(geometry)
    assert len(sample()["Polyline.lines"]()) == 4
    assert guard_probe.counts(geometry)["polyline pairs"] == (0, 1)


# ------------------------------------------------------------ colliding instance-dict keys


class Colliding(str):
    """A key that shares the hash of "_x", so that looking "_x" up in a dict
    holding it compares the two; once armed, that comparison empties the
    list given."""

    target = None

    def __hash__(self):
        return hash("_x")

    def __eq__(self, other):
        if Colliding.target is not None:
            Colliding.target.clear()
            Colliding.target = None
        return str.__eq__(self, other)


def colliding_polyline(n=100, at=49):
    """A polyline over n Points on a zigzag, point `at` holding a colliding
    key before its "_x" in its instance dict."""
    stored = [Point(float(i), float(i % 2)) for i in range(n)]
    hostile = Point.__new__(Point)
    hostile.__dict__.update({Colliding("hostile"): 0, "_x": float(at), "_y": float(at % 2), "_z": 0})
    stored[at] = hostile
    return Polyline(stored), stored


COLLIDING_CALLS = {
    "points": lambda line: line.points,
    "lines": lambda line: [(l_.start_point, l_.end_point) for l_ in line.lines],
    "intersections_with_polyline": lambda line: line.intersections_with_polyline(
        Polyline([Point(0, 0.5), Point(200, 0.5)])
    ),
    "point_is_on_polyline": lambda line: line.point_is_on_polyline(Point(60.5, 0.5)),
    "split": lambda line: line.split(Point(10.5, 0.5)),
    "find_overlaps": lambda line: line.find_overlaps(Polyline([Point(0, 0), Point(1, 1), Point(2, 0)])),
    "intersections_with_x_location": lambda line: line.intersections_with_x_location(30.25),
    "serialize": lambda line: line.serialize(),
    "get_polyline_between": lambda line: line.get_polyline_between(Point(0.5, 0.5), Point(20.5, 0.5)),
    "filter_duplicate_points": lambda line: line.filter_duplicate_points(),
}


@pytest.mark.parametrize("member", list(COLLIDING_CALLS))
def test_a_colliding_key_that_empties_the_stored_list(member):
    results = []
    for forced in (False, True):
        line, stored = colliding_polyline()
        Colliding.target = stored
        with object_paths_only() if forced else contextlib.nullcontext():
            results.append(outcome(lambda: COLLIDING_CALLS[member](line)))
        Colliding.target = None
    assert results[0] == results[1]


def test_the_points_stop_where_the_list_was_emptied():
    line, stored = colliding_polyline()
    Colliding.target = stored
    points = line.points
    # the read that met the colliding key finishes its point; the emptied list ends the loop
    assert len(points) == 50 and stored == []
    assert [float(p.x) for p in points] == [float(i) for i in range(50)]


# ------------------------------------------------------------ code that empties every list holding its argument


def empty_lists_holding(*objects):
    for item in objects:
        for referrer in gc.get_referrers(item):
            if type(referrer) is list:
                referrer.clear()


@pytest.mark.parametrize("emptied", ["own", "both"])
def test_a_crossing_function_that_empties_the_lists_of_its_segments(emptied, monkeypatch):
    original = geometry.calculate_intersection_bounded_lines

    def hostile(s, t, inclusive=True):
        empty_lists_holding(*((s,) if emptied == "own" else (s, t)))
        return original(s, t, inclusive=inclusive)

    monkeypatch.setattr(geometry, "calculate_intersection_bounded_lines", hostile)
    own = Polyline([Point(0, 0), Point(2, 2), Point(4, 0)])
    other = Polyline([Point(0, 1), Point(1, 0), Point(1.5, 2), Point(2, 1.5)])
    found = [(round(float(p.x), 9), round(float(p.y), 9)) for p in own.intersections_with_polyline(other)]
    # an emptied list of lines ends the loop over it after the step that emptied it,
    # as a for loop over the list ends: the first segment of this polyline alone is
    # tested, against every segment of the other or the first one alone
    third = round(4 / 3, 9)
    assert found == ([(0.5, 0.5), (third, third), (1.75, 1.75)] if emptied == "own" else [(0.5, 0.5)])


def test_a_point_test_that_empties_the_lists_of_its_segment(monkeypatch):
    original = geometry.point_is_on_bounded_line

    def hostile(point, line, inclusive=True):
        empty_lists_holding(line, point)
        return original(point, line, inclusive)

    monkeypatch.setattr(geometry, "point_is_on_bounded_line", hostile)
    line = Polyline([Point(0, 0), Point(2, 2), Point(4, 0), Point(6, 2)])
    assert line.point_is_on_polyline(Point(5, 1)) is False  # only the first segment was tested
    before, after = line.split(Point(1, 1))
    assert [exact(before), exact(after)] == [exact(part) for part in line.split(Point(1, 1))]


class Emptying(Point):
    """A Point whose equality empties every list holding the point it is compared with."""

    def __eq__(self, other):
        empty_lists_holding(other)
        return Point.__eq__(self, other)


HOSTILE_POINT_CALLS = {
    "filter_duplicate_points": lambda line: line.filter_duplicate_points(),
    "split": lambda line: line.split(Point(1, 1)),
    "intersections_with_polyline": lambda line: line.intersections_with_polyline(
        Polyline([Point(0, 1), Point(1, 0), Point(1.5, 2), Point(4, 0), Point(5, 2)])
    ),
    "intersections_with_x_location": lambda line: line.intersections_with_x_location(2),
    "find_overlaps": lambda line: line.find_overlaps(Polyline([Point(-1, -1), Point(2, 2), Point(2, 0)])),
    "from_lines": lambda line: Polyline.from_lines(line.lines),
    "is_equal_to": lambda line: line.is_equal_to(line),
    "get_lowest_or_highest_profile_x": lambda line: Polyline.get_lowest_or_highest_profile_x(
        Polyline([Point(0, 0), Point(2, 0.5), Point(4, 0)]), Polyline([Point(0, 1), Point(4, -1)]), True
    ),
}


@pytest.mark.parametrize("member", list(HOSTILE_POINT_CALLS))
def test_a_point_equality_that_empties_the_lists_of_the_other_point(member, monkeypatch):
    monkeypatch.setattr(geometry, "Point", Emptying)
    results = []
    for forced in (False, True):
        line = Polyline([Emptying(0, 0), Emptying(2, 2), Emptying(2, 0), Emptying(2, 0), Emptying(4, 2), (4, 2, 0)])
        with object_paths_only() if forced else contextlib.nullcontext():
            results.append(outcome(lambda: HOSTILE_POINT_CALLS[member](line)))
    assert results[0] == results[1]


# ------------------------------------------------------------ Ctrl-C


class Interrupted(Exception):
    """What the handler raises in place of KeyboardInterrupt, which would end
    the test session where it escapes."""


def answered_inside(call, seconds=0.05):
    """Runs `call` with a timer whose handler raises Interrupted; for
    each time the handler ran, whether `call` was still running (its frame
    on the stack: the native call it makes had not returned)."""
    answers = []

    def handler(signum, frame):
        stack = []
        while frame is not None:
            stack.append(frame.f_code)
            frame = frame.f_back
        answers.append(call.__code__ in stack)
        raise Interrupted

    # A handler that runs inside a gc callback (other test modules install
    # some) raises where the interpreter ignores it: none run meanwhile.
    callbacks = gc.callbacks[:]
    gc.callbacks.clear()
    previous = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        with pytest.raises(Interrupted):
            call()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        gc.callbacks[:] = callbacks
    return answers


def grid(n):
    """Two zigzags of n - 1 steep and n - 1 flat segments, every steep one
    crossing every flat one."""
    up = Polyline([Point(i + 0.5, (i % 2) * (n + 1.0)) for i in range(n)])
    across = Polyline([Point((i % 2) * (n + 1.0), i + 0.5) for i in range(n)])
    return up, across


def profile_search(n):
    """Two equal profiles, whose heights agree at every vertex: the search
    walks every vertex of both."""
    p, q = (Polyline([Point(float(i), float(i % 3)) for i in range(n)]) for _ in range(2))
    return lambda: Polyline._find_lowest_or_highest_profile(p, q, True)


# Calls of about a second that end by themselves within seconds when nothing
# interrupts them; the object paths on smaller inputs.
LONG_CALLS = {
    "crossings of a grid": lambda forced: (lambda up, across: lambda: up.intersections_with_polyline(across))(
        *grid(150 if forced else 400)
    ),
    "overlaps on one line": lambda forced: (lambda line: lambda: line.find_overlaps(line))(
        Polyline([Point(float(i % 2) * 1000, 0) for i in range(150 if forced else 250)])
    ),
    "profile search": lambda forced: profile_search(100 if forced else 20000),
    "points": lambda forced: (lambda line: lambda: line.points)(Polyline([(1.0, 0.0, 0.0)] * 400_000)),
}


@pytest.mark.parametrize("case", list(LONG_CALLS))
@pytest.mark.parametrize("forced", [False, True], ids=["fast paths", "object paths"])
def test_long_calls_answer_signals(case, forced):
    call = LONG_CALLS[case](forced)
    with object_paths_only() if forced else contextlib.nullcontext():
        answers = answered_inside(call)
    # answered while the native call ran, which left with the handler's exception
    assert answers == [True]


def test_a_global_rebound_while_a_call_runs_is_followed():
    n = 400
    up, across = grid(n)
    calls = []
    original = geometry.calculate_intersection_bounded_lines

    def counting(s, t, inclusive=True):
        calls.append(1)
        return original(s, t, inclusive=inclusive)

    def rebind(signum, frame):
        geometry.calculate_intersection_bounded_lines = counting
        signal.setitimer(signal.ITIMER_REAL, 0)

    callbacks = gc.callbacks[:]
    gc.callbacks.clear()
    previous = signal.signal(signal.SIGALRM, rebind)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    guard_probe.reset_counts(geometry)
    try:
        found = up.intersections_with_polyline(across)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        gc.callbacks[:] = callbacks
        geometry.calculate_intersection_bounded_lines = original
    # the call started again on the object path, which calls the global as it is now
    assert guard_probe.counts(geometry)["polyline crossings"][0] == 1
    assert len(calls) == (n - 1) ** 2
    assert len(found) == len(up.intersections_with_polyline(across))


# ------------------------------------------------------------ random shapes, both paths


@pytest.mark.parametrize("seed", range(12))
def test_random_shapes_agree_with_the_object_paths(seed):
    r = rng(500 + seed)
    a = random_walk(r, r.randint(2, 40), snap=[None, 0.5, 1.0][seed % 3])
    b = random_walk(r, r.randint(2, 40), snap=[None, 0.5, 1.0][seed % 3])
    if seed % 4 == 3:
        a.translate((0.5, -0.25, 0))
    probes = a.points[:: max(1, len(a.points) // 5)]
    calls = [
        lambda: a.intersections_with_polyline(b),
        lambda: a.find_overlaps(b),
        lambda: [a.point_is_on_polyline(p) for p in probes],
        lambda: [a.split(p) for p in probes],
        lambda: [a.intersections_with_x_location(p.x) for p in probes],
        lambda: a.lines and [exact([line.start_point, line.end_point]) for line in a.lines],
    ]
    for call in calls:
        fast = outcome(call)
        with object_paths_only():
            assert outcome(call) == fast
