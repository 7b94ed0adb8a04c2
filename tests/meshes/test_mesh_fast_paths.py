"""Triangle.area and the vertex merge ask the guard, and give what their object paths give.

Each case runs a call twice: as it runs (the fast path where the guard and
the inputs allow it) and with every fast path refused
(guard_probe.object_paths_only). Hostile inputs run code while the corners
are read: they must neither crash the fast path nor change its outcome,
exceptions included.
"""

import math

import pytest

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded
import plain_meshes
import quarnel.geometry as geometry
from quarnel.geometry import Point, Triangle, TriangleAssembly

AREA = "Triangle.area"
MERGE = "TriangleAssembly vertex merge"


def outcome(call):
    try:
        return ("ok", call())
    except Exception as error:  # the exact type and message are compared
        return (type(error), str(error))


def on_object_paths(call):
    with guarded.object_paths_only(geometry):
        return outcome(call)


def counts(name):
    return guard_probe.counts(geometry)[name]


@pytest.fixture
def fresh_counts():
    guard_probe.reset_counts(geometry)


def test_fast_paths_declare_what_their_object_paths_reach():
    paths = guarded.fast_paths(geometry)
    assert paths[AREA] == (("Triangle.area",), [("class", "Triangle", None), ("class", "Point", None),
                                                ("class", "Vector", None), ("module_function", "math", "sqrt")])
    callables, relies_on = paths[MERGE]
    assert set(callables) == {"TriangleAssembly._get_vertices_and_faces", "TriangleAssembly._to_trimesh",
                              "get_vertices_faces"}
    assert relies_on == [("class", "Triangle", None), ("class", "Point", None),
                         ("module_function", "math", "isclose")]


def test_plain_triangles_take_the_fast_paths(fresh_counts):
    t = Triangle(Point(0.1, 0.2, 0.0), Point(4.3, 0.5, 0.0), Point(0.7, 3.1, 0.0))
    assert t.area() == plain_meshes.Triangle(*t.profile).area()
    triangles = [t, Triangle(Point(4.3, 0.5), Point(5.0, 5.0), Point(0.7, 3.1))]
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == plain_meshes.scan_vertices_and_faces(triangles)
    assert counts(AREA) == (1, 0) and counts(MERGE) == (1, 0)


def wrapped(function):
    """The same behaviour under another function object."""
    return lambda *arguments: function(*arguments)


@pytest.mark.parametrize("cls, name, member", [
    (Point, "vector_to", wrapped(Point.vector_to)),
    (Point, "x", property(wrapped(Point.x.fget))),
    (geometry.Vector, "cross", wrapped(geometry.Vector.cross)),
    (Triangle, "profile", None),
])
def test_a_changed_class_refuses_the_fast_paths_until_it_is_undone(monkeypatch, fresh_counts, cls, name, member):
    t = Triangle(Point(0.0, 0.0), Point(3.0, 0.0), Point(0.0, 4.0))
    triangles = [t, Triangle(Point(3.0, 0.0), Point(3.0, 4.0), Point(0.0, 4.0))]
    expected = ([[0.0, 0.0, 0.0], [3.0, 0.0, 0.0], [0.0, 4.0, 0.0], [3.0, 4.0, 0.0]], [[0, 1, 2], [1, 3, 2]])
    monkeypatch.setattr(cls, name, member, raising=False)
    assert t.area() == 6.0
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == expected
    monkeypatch.undo()
    assert t.area() == 6.0
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == expected
    assert counts(AREA) == (1, 1)
    # Vector is no part of the merge
    assert counts(MERGE) == ((2, 0) if cls is geometry.Vector else (1, 1))


class Holder:
    """Reaches the triangle under test from code that runs while its corners are read."""

    triangle = None

    @classmethod
    def empty_profile(cls):
        if cls.triangle is not None:
            cls.triangle.profile.clear()


class EmptyingField:
    """A data descriptor for Point._x: each read empties the profile of the triangle under test."""

    def __get__(self, point, owner=None):
        if point is None:
            return self
        Holder.empty_profile()
        return point.__dict__["_x"]

    def __set__(self, point, value):
        point.__dict__["_x"] = value


class CollidingKey(str):
    """An instance dict key that collides with "_x": a lookup of "_x" runs its __eq__."""

    def __hash__(self):
        return hash("_x")

    def __eq__(self, other):
        Holder.empty_profile()
        return False


def hostile_getattribute(point, name):
    Holder.empty_profile()
    return object.__getattribute__(point, name)


def hostile_triangle(kind):
    # Only the profile holds the corners, so emptying it frees them.
    t = Triangle(Point(0.0, 0.0, 0.0), Point(4.0, 0.0, 0.0), Point(0.0, 3.0, 0.0))
    if kind == "colliding key":
        fields = t.profile[1].__dict__
        x = fields.pop("_x")
        fields[CollidingKey("k")] = None  # ahead of "_x" in its probe sequence
        fields["_x"] = x
        del fields
    Holder.triangle = t
    return t


@pytest.mark.parametrize("kind", ["field descriptor", "colliding key", "__getattribute__"])
def test_area_survives_corner_reads_that_empty_the_profile(monkeypatch, kind):
    if kind == "field descriptor":
        monkeypatch.setattr(Point, "_x", EmptyingField(), raising=False)
    elif kind == "__getattribute__":
        monkeypatch.setattr(Point, "__getattribute__", hostile_getattribute, raising=False)
    try:
        got = outcome(hostile_triangle(kind).area)
        expected = on_object_paths(hostile_triangle(kind).area)
    finally:
        Holder.triangle = None
    assert expected == (IndexError, "list index out of range")
    assert got == expected


class MovingField:
    """A data descriptor for Point._x: one chosen point reads 10 further right after its first read."""

    def __init__(self):
        self.point, self.reads = None, 0

    def __get__(self, point, owner=None):
        if point is None:
            return self
        value = point.__dict__["_x"]
        if point is self.point:
            self.reads += 1
            if self.reads > 1:
                value += 10.0
        return value

    def __set__(self, point, value):
        point.__dict__["_x"] = value


def test_the_merge_reads_the_coordinates_at_each_comparison(monkeypatch):
    moving = MovingField()
    monkeypatch.setattr(Point, "_x", moving, raising=False)
    m, b, c = Point(0.0, 0.0), Point(1.0, 0.0), Point(0.0, 1.0)
    # m is read (and moves) comparing it with (5, 5), before it meets its twin
    triangles = [Triangle(m, b, c), Triangle(Point(5.0, 5.0), Point(0.0, 0.0), c)]
    moving.point = m

    def build():
        moving.reads = 0
        return TriangleAssembly(triangles)._get_vertices_and_faces()

    expected = on_object_paths(build)
    assert len(expected[1][0]) == 5
    assert outcome(build) == expected
    moving.reads = 0
    assert expected == ("ok", plain_meshes.scan_vertices_and_faces(triangles))


class Rebinding:
    """A triangle sequence whose iteration sets ISCLOSE_ATOL to 0.5 after its first triangle."""

    def __init__(self, triangles):
        self.triangles = triangles

    def __len__(self):
        return len(self.triangles)

    def __iter__(self):
        for index, t in enumerate(self.triangles):
            if index == 1:
                geometry.ISCLOSE_ATOL = 0.5
            yield t


@pytest.mark.parametrize("build", [lambda ts: TriangleAssembly(ts)._get_vertices_and_faces(),
                                   geometry.get_vertices_faces], ids=["_get_vertices_and_faces",
                                                                      "get_vertices_faces"])
def test_a_tolerance_rebound_between_triangles_counts_from_then_on(monkeypatch, build):
    atol = geometry.ISCLOSE_ATOL
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", atol)
    triangles = [Triangle(Point(0.0, 0.0), Point(1.0, 0.0), Point(0.0, 1.0)),
                 Triangle(Point(0.1, 0.0), Point(1.1, 0.0), Point(0.1, 1.0))]

    def run():
        geometry.ISCLOSE_ATOL = atol
        return build(Rebinding(triangles))

    expected = on_object_paths(run)
    assert expected == ("ok", ([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], [[0, 1, 2], [0, 1, 2]]))
    assert outcome(run) == expected


def test_a_tolerance_rebound_by_a_later_triangle_leaves_the_earlier_comparisons(monkeypatch):
    atol = geometry.ISCLOSE_ATOL
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", atol)

    class Rebinding(Triangle):
        @property
        def profile(self):
            geometry.ISCLOSE_ATOL = 0.5
            return self.__dict__["profile"]

        @profile.setter
        def profile(self, corners):
            self.__dict__["profile"] = corners

    # the second triangle is 0.1 off the first; the third, read last, rebinds
    triangles = [Triangle(Point(0.0, 0.0), Point(1.0, 0.0), Point(0.0, 1.0)),
                 Triangle(Point(0.1, 0.0), Point(1.1, 0.0), Point(0.1, 1.0)),
                 Rebinding(Point(0.2, 0.0), Point(5.0, 0.0), Point(0.0, 5.0))]

    def build():
        geometry.ISCLOSE_ATOL = atol
        return TriangleAssembly(triangles)._get_vertices_and_faces()

    expected = on_object_paths(build)
    assert expected[1][1] == [[0, 1, 2], [3, 4, 5], [3, 6, 7]]
    assert outcome(build) == expected


class Shifted(Point):
    """A point subclass: the merge takes its own equality on the objects."""

    def __eq__(self, other):
        return isinstance(other, Point) and math.isclose(self.x + 1, other.x) and self.y == other.y


def grid(n, point=Point):
    triangles = []
    for i in range(n):
        for j in range(n):
            a, b, c, d = point(float(i), float(j)), point(i + 1.0, float(j)), point(i + 1.0, j + 1.0), point(i, j + 1)
            triangles += [Triangle(a, b, c), Triangle(a, c, d)]
    return triangles


@pytest.mark.parametrize("container", [list, tuple])
@pytest.mark.parametrize("skip", [False, True])
@pytest.mark.parametrize("odd", ["subclass corner", "foreign triangle", "profile of four", "float subclass"])
def test_the_object_merge_takes_over_from_the_first_odd_triangle(container, skip, odd):
    triangles = grid(6)
    if odd == "subclass corner":
        triangles[40] = Triangle(Shifted(2.0, 2.0), Point(7.0, 7.0), Point(0.0, 0.0))
    elif odd == "foreign triangle":
        triangles[40] = plain_meshes.Triangle(Point(2.0, 2.0), Point(7.0, 7.0), Point(0.0, 0.0))
    elif odd == "profile of four":
        triangles[40] = Triangle(Point(2.0, 2.0), Point(7.0, 7.0), Point(0.0, 0.0))
        triangles[40].profile.append(Point(0.0, 0.0))
    else:
        triangles[40] = Triangle(Point(type("F", (float,), {})(2.0), 2.0), Point(7.0, 7.0), Point(0.0, 0.0))
    triangles = container(triangles)

    def build():
        return TriangleAssembly(triangles, skip_duplicate_vertices_check=skip)._get_vertices_and_faces()

    expected = on_object_paths(build)
    assert outcome(build) == expected
    if odd != "profile of four":
        assert expected == ("ok", plain_meshes.scan_vertices_and_faces(triangles, skip))


def test_a_triangle_appended_to_the_list_by_its_own_reads_is_merged():
    # The object merge reads each triangle's profile at its turn, and walks
    # the list as its iterator does: a profile property that grows the list
    # shows in the result.
    triangles = grid(2)
    late = Triangle(Point(9.0, 9.0), Point(0.0, 0.0), Point(1.0, 0.0))

    class Growing(Triangle):
        @property
        def profile(self):
            if late not in triangles:
                triangles.append(late)
            return self.__dict__["profile"]

        @profile.setter
        def profile(self, corners):
            self.__dict__["profile"] = corners

    odd = Growing(Point(2.0, 0.0), Point(2.0, 2.0), Point(0.0, 2.0))

    def build():
        del triangles[8:]
        triangles.append(odd)
        return TriangleAssembly(triangles)._get_vertices_and_faces()

    expected = on_object_paths(build)
    assert expected[0] == "ok" and expected[1][1][-1] == [9, 0, 1]
    assert outcome(build) == expected
