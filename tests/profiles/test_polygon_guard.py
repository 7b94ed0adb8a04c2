"""The polygon's fast paths behind the module's guard.

Each fast path (the ring orientation, the validation, the ear clipping) runs
only while everything its object path reaches is the module's own, and gives
what the object path gives, bit for bit. Where Python code runs during a
call (a descriptor, a dict key's __eq__, a replaced module function, a
subclass's __eq__), nothing native reads an item that code may have freed.
"""

import builtins
import gc
import math
import random
import signal

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

import quarnel.geometry as geometry
from quarnel.geometry import Point, Polygon

ORIENTATION, VALIDATION, EAR_CLIPPING = "ring orientation", "polygon validation", "polygon ear clipping"
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


@pytest.fixture
def counts():
    """(taken, refused) of a fast path since the test began."""
    guard_probe.reset_counts(geometry)
    return lambda name: guard_probe.counts(geometry)[name]


outcome = guarded.outcome


def on_object_paths(action):
    return guarded.on_object_paths(geometry, action)


def star(rng, n, scale=1.0):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(scale * r * math.cos(a), scale * r * math.sin(a)) for a, r in zip(angles, (rng.uniform(0.2, 1) for _ in angles))]


def empty_every_list_holding(item):
    for holder in gc.get_referrers(item):
        if type(holder) is list:
            holder.clear()


# ---- the registry ----


def test_every_fast_path_names_callables_of_the_module():
    paths = {name: callables for name, (callables, _) in guarded.fast_paths(geometry).items()}
    assert {ORIENTATION, VALIDATION, EAR_CLIPPING} <= set(paths)
    for name in (ORIENTATION, VALIDATION, EAR_CLIPPING):
        for qualname in paths[name]:
            owner, _, member = qualname.rpartition(".")
            assert member in vars(getattr(geometry, owner) if owner else geometry), qualname


# ---- the fast paths against the object paths ----


def rings():
    rng = random.Random(4711)
    cases = []
    for n in (3, 4, 9, 25):
        for scale in (1.0, 1000.0):
            coordinates = star(rng, n, scale)
            if rng.random() < 0.5:
                coordinates.reverse()
            cases.append(pytest.param(coordinates, id=f"star-{n}-{scale:g}-{len(cases)}"))
    cases.append(pytest.param([(round(x * 100), round(y * 100)) for x, y in star(rng, 12)], id="integers"))
    cases.append(pytest.param([(rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(8)], id="crossing"))
    cases.append(pytest.param([(0, 0), (1, 0), (1, 1), (1.00001, 0)], id="duplicate"))
    cases.append(pytest.param([(0, 0), (1, 0), (2, 0)], id="collinear"))
    return cases


@pytest.mark.parametrize("coordinates", rings())
def test_fast_paths_give_what_the_object_paths_give(coordinates, counts):
    given = [Point(*c) for c in coordinates]
    built = outcome(lambda: Polygon(given))
    expected = on_object_paths(lambda: Polygon(given))
    assert built[0] == expected[0]
    assert counts(VALIDATION)[0] == 1
    if built[0] == "error":
        assert built == expected
        return
    polygon = built[1]
    ids = {id(p): k for k, p in enumerate(polygon.points)}

    def measures():
        triangles = polygon._triangles()
        return (
            [[ids[id(p)] for p in t.profile] for t in triangles],
            repr(polygon._triangle_vertices_and_faces()),
            repr(polygon.cross_sectional_area),
            repr(polygon.centroid),
            repr(polygon.moment_of_inertia),
            repr(polygon.has_clockwise_circumference()),
            repr(geometry.circumference_is_clockwise(polygon.points + [polygon.points[0]])),
        )

    assert outcome(measures) == on_object_paths(measures)
    assert counts(EAR_CLIPPING)[0] > 0 and counts(ORIENTATION)[0] > 0


# ---- whatever the object paths reach refuses the fast paths ----


def counting(function, calls):
    def wrapper(*arguments, **keywords):
        calls.append(function.__name__)
        return function(*arguments, **keywords)

    return wrapper


def square_polygon():
    return Polygon([Point(*c) for c in SQUARE])


def corners(triangles):
    return [[tuple(p) for p in triangle.profile] for triangle in triangles]


# Each fast path's call on a square, with what it gives.
ACTIONS = {
    ORIENTATION: lambda polygon: repr(geometry.circumference_is_clockwise(polygon.points + polygon.points[:1])),
    VALIDATION: lambda polygon: Polygon(polygon.points)._verify(),
    EAR_CLIPPING: lambda polygon: corners(polygon._triangles()),
}


@pytest.mark.parametrize(
    "path, owner, name",
    [
        (ORIENTATION, geometry, "_current_next"),
        (ORIENTATION, geometry, "tee"),
        (ORIENTATION, geometry, "next"),
        (ORIENTATION, geometry, "zip"),
        (ORIENTATION, math, "isclose"),
        (VALIDATION, geometry, "_current_next"),
        (VALIDATION, geometry, "calculate_intersection_bounded_lines"),
        (VALIDATION, geometry, "calculate_intersection_bounded_line_extended_line"),
        (VALIDATION, geometry, "calculate_intersection_extended_lines"),
        (VALIDATION, geometry, "get_line_function_parameters"),
        (VALIDATION, geometry, "line_is_horizontal"),
        (VALIDATION, geometry, "_between_bounds"),
        (VALIDATION, geometry, "translation_matrix"),
        (VALIDATION, math, "sqrt"),
        (EAR_CLIPPING, geometry, "circumference_is_clockwise"),
        (EAR_CLIPPING, geometry, "point_is_on_bounded_line"),
        (EAR_CLIPPING, geometry, "Triangle"),
        (EAR_CLIPPING, geometry, "translation_matrix"),
        (EAR_CLIPPING, math, "sqrt"),
    ],
)
def test_a_replaced_function_refuses_the_fast_path(path, owner, name, monkeypatch, counts):
    # the object path calls the replacement, so the fast path must not run
    # while it is there, and runs again once the original is back
    polygon = square_polygon()
    act = ACTIONS[path]
    expected = act(polygon)
    calls = []
    original = getattr(owner, name) if hasattr(owner, name) else getattr(builtins, name)
    monkeypatch.setattr(owner, name, counting(original, calls), raising=False)
    guard_probe.reset_counts(geometry)
    assert act(polygon) == expected
    assert calls and counts(path)[0] == 0 and counts(path)[1] > 0
    monkeypatch.undo()
    guard_probe.reset_counts(geometry)
    assert act(polygon) == expected
    assert counts(path)[0] > 0 and counts(path)[1] == 0


def test_a_changed_class_refuses_the_fast_paths(monkeypatch, counts):
    polygon = square_polygon()
    expected = corners(polygon._triangles())
    calls = []
    monkeypatch.setattr(geometry.Vector, "normalize", counting(geometry.Vector.normalize, calls))
    guard_probe.reset_counts(geometry)
    assert corners(polygon._triangles()) == expected
    assert calls and counts(EAR_CLIPPING)[1] > 0
    square_polygon()
    assert counts(VALIDATION)[1] == 1


def test_an_instance_attribute_that_hides_a_method_takes_the_object_path(counts):
    polygon = square_polygon()
    calls = []
    polygon._get_ear = counting(polygon._get_ear, calls)
    polygon._triangles()
    assert calls and counts(EAR_CLIPPING)[0] > 0


# ---- code that runs during a call frees nothing that native code reads ----


class EmptyingDescriptor:
    """Point._x as a data descriptor: each read empties every list that holds
    the point read from (the caller's, the polygon's, any copy)."""

    def __init__(self, only=None):
        self.only = only  # when set, only this list is emptied

    def __get__(self, point, owner=None):
        if point is None:
            return self
        if self.only is not None:
            self.only.clear()
        else:
            empty_every_list_holding(point)
        return point.__dict__["_x"]

    def __set__(self, point, value):
        point.__dict__["_x"] = value


def test_orientation_under_a_descriptor_that_empties_the_ring(monkeypatch, counts):
    ring = [Point(*c) for c in SQUARE + SQUARE[:1]]
    monkeypatch.setattr(Point, "_x", EmptyingDescriptor(only=ring), raising=False)
    # the first coordinate read (in the closure test) empties the ring: the
    # sum then runs over no pair
    assert geometry.circumference_is_clockwise(ring) is True
    assert ring == [] and counts(ORIENTATION)[1] == 1


class Collider(str):
    """A dict key that compares with '_x' during a lookup of '_x' (the same
    hash), emptying a list when it does."""

    def __new__(cls):
        key = super().__new__(cls, "collider")
        key.victim = []
        key.compared = 0
        return key

    def __hash__(self):
        return hash("_x")

    def __eq__(self, other):
        self.compared += 1
        self.victim.clear()
        return False


def test_orientation_with_a_colliding_key_in_a_point_dict(counts):
    ring = [Point(*c) for c in SQUARE + SQUARE[:1]]
    fields = vars(ring[0])
    x = fields.pop("_x")
    key = Collider()
    fields[key] = None  # takes the slot of '_x', so a lookup of '_x' meets it first
    fields["_x"] = x
    key.victim, key.compared = ring, 0
    assert geometry.circumference_is_clockwise(ring) is True
    assert key.compared > 0 and ring == []
    assert counts(ORIENTATION) == (1, 0)  # allowed, then refused at the point's dict


def test_construction_under_a_descriptor_that_empties_every_list(monkeypatch, counts):
    monkeypatch.setattr(Point, "_x", EmptyingDescriptor(), raising=False)
    given = [Point(*c) for c in SQUARE]
    # the duplicate check empties polygon.points; the simplicity test then
    # reads points[0] of an empty list
    with pytest.raises(IndexError, match="list index out of range"):
        Polygon(given)
    assert given == [] and counts(VALIDATION)[1] == 1


def test_ear_clipping_under_a_descriptor_that_empties_every_list(monkeypatch, counts):
    polygon = square_polygon()
    monkeypatch.setattr(Point, "_x", EmptyingDescriptor(), raising=False)
    # the orientation test empties the ring before the first ear
    assert polygon._triangles() == []
    assert polygon.points == [] and counts(EAR_CLIPPING)[1] == 1


@pytest.mark.parametrize(
    "coordinates, simple", [(SQUARE, True), ([(0, 0), (1, 1), (1, 0), (0, 1)], False), ([(0, 0), (4, 0), (4, 2), (2, 0)], False)]
)
def test_simplicity_with_an_intersection_that_empties_every_list(coordinates, simple, monkeypatch):
    original = geometry.calculate_intersection_bounded_lines

    def emptying(line1, line2, inclusive=True):
        empty_every_list_holding(line1)
        empty_every_list_holding(line2)
        return original(line1, line2, inclusive)

    monkeypatch.setattr(geometry, "calculate_intersection_bounded_lines", emptying)
    assert Polygon._is_simple([Point(*c) for c in coordinates]) is simple


class EmptyingPoint(Point):
    def __eq__(self, other):
        empty_every_list_holding(other)
        return super().__eq__(other)


@pytest.mark.parametrize(
    "coordinates, message",
    [(SQUARE, None), ([(0, 0), (1, 0), (1, 1), (1, 0)], "Duplicate points are not supported (Point(1.000e+00, 0.000e+00, 0.000e+00))")],
)
def test_duplicate_check_with_an_equality_that_empties_every_list(coordinates, message):
    polygon = square_polygon()
    polygon.points = [EmptyingPoint(*c) for c in coordinates]
    if message is None:
        assert polygon._check_duplicate_points() is None
    else:
        with pytest.raises(ValueError) as raised:
            polygon._check_duplicate_points()
        assert str(raised.value) == message
    assert polygon.points == []


# ---- Ctrl-C ----


class Stop(Exception):
    pass


@pytest.fixture
def ticking():
    """Runs an action under SIGALRM every millisecond, whose handler raises
    Stop at its third run if the action is still running then."""
    runs, inside = [], []

    def handler(signum, frame):
        runs.append(signum)
        if inside and len(runs) == 3:
            raise Stop

    def run(action):
        signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
        inside.append(True)
        try:
            return action()
        finally:
            inside.clear()
            signal.setitimer(signal.ITIMER_REAL, 0)

    previous = signal.signal(signal.SIGALRM, handler)
    yield run
    signal.signal(signal.SIGALRM, previous)


def large_ring(n):
    # a regular star: corners far apart, every ear found at once
    return [Point(r * math.cos(2 * math.pi * k / n), r * math.sin(2 * math.pi * k / n)) for k, r in zip(range(n), [3 * n, n] * n)]


def test_the_ear_clipping_answers_signals(ticking, counts):
    polygon = square_polygon()
    ring = large_ring(3000)
    polygon.points = list(ring)
    # two handlers run (and return) while the ears are searched; the third
    # raises, and the call leaves with its exception
    with pytest.raises(Stop):
        ticking(polygon._triangles)
    assert counts(EAR_CLIPPING) == (1, 0)
    assert polygon.points == ring


def test_the_validation_answers_signals(ticking, counts):
    ring = large_ring(6000)
    with pytest.raises(Stop):
        ticking(lambda: Polygon(ring))
    assert counts(VALIDATION) == (1, 0)
