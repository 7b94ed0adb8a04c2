"""Every fast path of the guard's registry, driven from the registry itself.

The guard (runtime/guard.hpp) lets a fast path run only while everything it
relies on is as the module made it. These tests take the fast paths and
the callables that take them from the guard's own registry (through the
test-support module guard_probe), so a new fast path is covered as soon as
it registers: each callable needs an entry in CALLS, and then

- its plain call takes its fast path and gives what its object path gives;
- every hostile case of tests/hostile.py gives what the object path gives,
  without crashing (the sanitizer run of CI runs these);
- rebinding anything its fast path declares switches the fast path off,
  and undoing it switches the fast path on again;
- whatever its object path really reaches (found by spies on every module
  global, builtin, module attribute and class member) is declared, so that
  a name deleted from a fast path's declaration fails here.
"""

import builtins
import contextlib
import functools
import types

import pytest

import hostile
import quarnel.geometry as geometry

guard_probe = pytest.importorskip("guard_probe", reason="guard_probe is built with the C++ test programs")
import guarded

MODULE = geometry
ORIGINAL = dict(vars(geometry))
REGISTRY = guarded.fast_paths(MODULE)
# A callable can take several fast paths (a method whose object path calls
# another that has one of its own).
PATHS_OF = {}
for _path, (_callables, _) in REGISTRY.items():
    for _callable in _callables:
        PATHS_OF.setdefault(_callable, []).append(_path)

Line, Point, Polygon, Triangle = ORIGINAL["Line"], ORIGINAL["Point"], ORIGINAL["Polygon"], ORIGINAL["Triangle"]


def line(x0, y0, x1, y1):
    return Line(Point(float(x0), float(y0)), Point(float(x1), float(y1)))


# A concave, counter-clockwise ring: its ear clipping skips a corner.
RING = [(0, 0), (4, 0), (4, 3), (2, 1.5), (0, 3)]


def ring():
    return [Point(float(x), float(y)) for x, y in RING]


def closed_ring():
    points = ring()
    return points + [points[0]]


def polygon():
    return Polygon(ring())


def up():
    return Line(Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 5.0))


def clockwise_profile():
    return closed_ring()[::-1]


def extrusion():
    return ORIGINAL["Extrusion"](clockwise_profile(), up())


def triangles():
    a, b, c, d = Point(0.0, 0.0), Point(2.0, 0.0), Point(2.0, 1.0), Point(0.0, 1.0)
    return [Triangle(a, b, c), Triangle(a, c, d)]


def polyline(*corners):
    return ORIGINAL["Polyline"]([Point(float(x), float(y)) for x, y in corners])


# A polyline with a repeated corner, one that crosses it and one that rises.
ZIGZAG = [(0, 0), (1, 1), (2, 0), (3, 1), (3, 1), (4, 0)]


def zigzag():
    return polyline(*ZIGZAG)


def crossing():
    return polyline((0, 1), (2, 1), (3, 0.5), (4, 0.5))


def rising():
    return polyline((0, 0.25), (1.5, 0.2), (4, 2))


def vector(x, y, z):
    return ORIGINAL["Vector"](x, y, z)


def arc():
    # turned and moved, so that the discretisation applies a full placement
    return ORIGINAL["Arc"]((1, 2), (3.5, 2), (1, 4.5), False).rotate(0.3, (0, 0, 1)).translate((0.25, -1, 0))


def arc_revolve():
    return ORIGINAL["ArcRevolve"](ORIGINAL["Arc"]((3, 0), (4, 0), (3, 1)))


def geo_point(latitude, longitude):
    return ORIGINAL["GeoPoint"](latitude, longitude)


def function(name):
    return ORIGINAL[name]


def member(expression):
    """A callable that evaluates `expression` on its one argument `s`."""
    return eval(f"lambda s, *rest: {expression}")  # noqa: S307 - a fixed text of this file


# Each callable of the registry: a builder of a fresh call (the callable and
# its arguments) that takes the fast path with plain inputs.
CALLS = {
    "calculate_intersection_bounded_lines": lambda: (
        function("calculate_intersection_bounded_lines"),
        [line(0, 0, 2, 2), line(0, 2, 2, 0)],
    ),
    "calculate_intersection_bounded_line_extended_line": lambda: (
        function("calculate_intersection_bounded_line_extended_line"),
        [line(0, 0, 2, 2), line(0, 2, 0.5, 1.5)],
    ),
    "calculate_intersection_extended_lines": lambda: (
        function("calculate_intersection_extended_lines"),
        [line(0, 0, 1, 1), line(0, 2, 1, 1.5)],
    ),
    "calculate_intersection_extended_line_with_x": lambda: (
        function("calculate_intersection_extended_line_with_x"),
        [line(0, 0, 1, 2), 3.0],
    ),
    "calculate_intersection_extended_line_with_y": lambda: (
        function("calculate_intersection_extended_line_with_y"),
        [line(0, 0, 1, 2), 3.0],
    ),
    "calculate_intersection_bounded_line_with_y": lambda: (
        function("calculate_intersection_bounded_line_with_y"),
        [line(0, 0, 1, 2), 1.0],
    ),
    "point_is_on_bounded_line": lambda: (function("point_is_on_bounded_line"), [Point(1.0, 1.0), line(0, 0, 2, 2)]),
    "Line.horizontal": lambda: (member("s.horizontal"), [line(0, 1, 2, 1)]),
    "Line.vertical": lambda: (member("s.vertical"), [line(1, 0, 1, 2)]),
    "Line.get_line_function_parameters": lambda: (member("s.get_line_function_parameters()"), [line(0, 1, 2, 4)]),
    "Line.find_overlap": lambda: (member("s.find_overlap(rest[0])"), [line(0, 0, 2, 2), line(1, 1, 3, 3)]),
    "Line.start_point": lambda: (member("s.start_point"), [line(0, 1, 2, 4).translate((1.0, 2.0, 3.0))]),
    "Line.end_point": lambda: (member("s.end_point"), [line(0, 1, 2, 4).translate((1.0, 2.0, 3.0))]),
    "Triangle.area": lambda: (member("s.area()"), [Triangle(Point(0.0, 0.0), Point(2.0, 0.0), Point(0.0, 3.0))]),
    "TriangleAssembly._get_vertices_and_faces": lambda: (
        member("s._get_vertices_and_faces()"),
        [ORIGINAL["TriangleAssembly"](triangles())],
    ),
    "TriangleAssembly._to_trimesh": lambda: (member("s._to_trimesh()"), [ORIGINAL["TriangleAssembly"](triangles())]),
    "get_vertices_faces": lambda: (function("get_vertices_faces"), [triangles()]),
    "circumference_is_clockwise": lambda: (function("circumference_is_clockwise"), [closed_ring()]),
    "Polygon.has_clockwise_circumference": lambda: (member("s.has_clockwise_circumference()"), [polygon()]),
    "Polygon._get_ear": lambda: (member("s._get_ear(rest[0])"), [polygon(), ring()]),
    "Polygon.extrude": lambda: (member("s.extrude(rest[0])"), [polygon(), up()]),
    "Extrusion.__init__": lambda: (function("Extrusion"), [clockwise_profile(), up()]),
    "Extrusion._create_visualisation_elements": lambda: (
        member("s._create_visualisation_elements()"),
        [extrusion()],
    ),
    "Polygon.__init__": lambda: (function("Polygon"), [ring()]),
    "Polygon._verify": lambda: (member("s._verify()"), [polygon()]),
    "Polygon._triangulate_by_earclipping": lambda: (member("s._triangulate_by_earclipping()"), [polygon()]),
    "Polygon._triangles": lambda: (member("s._triangles()"), [polygon()]),
    "Polygon._triangle_vertices_and_faces": lambda: (member("s._triangle_vertices_and_faces()"), [polygon()]),
    "Polygon._to_trimesh": lambda: (member("s._to_trimesh()"), [polygon()]),
    "Polygon.cross_sectional_area": lambda: (member("s.cross_sectional_area"), [polygon()]),
    "Polygon.centroid": lambda: (member("s.centroid"), [polygon()]),
    "Polygon.moment_of_inertia": lambda: (member("s.moment_of_inertia"), [polygon()]),
    "Point.__eq__": lambda: (member("s == rest[0]"), [Point(1.5, 2.5, 3.5), Point(1.5, 2.5, 3.50001)]),
    "Vector.__eq__": lambda: (member("s == rest[0]"), [vector(1.5, 2.5, 3.5), vector(1.5, 2.5 + 1e-12, 3.5)]),
    "Vector.magnitude": lambda: (member("s.magnitude"), [vector(3.0, 4.0, 12.0)]),
    "Vector.normalize": lambda: (member("s.normalize()"), [vector(3.0, 4.0, 12.0)]),
    "Arc.radius": lambda: (member("s.radius"), [arc()]),
    "Arc.discretize": lambda: (member("s.discretize(9)"), [arc()]),
    "Arc._to_trimesh": lambda: (member("s._to_trimesh()"), [arc()]),
    "ArcRevolve.surface_area": lambda: (member("s.surface_area"), [arc_revolve()]),
    "ArcRevolve._trimesh_linestring": lambda: (member("s._trimesh_linestring"), [arc_revolve()]),
    "ArcRevolve._to_trimesh": lambda: (member("s._to_trimesh()"), [arc_revolve()]),
    "GeoPoint.__eq__": lambda: (member("s == rest[0]"), [geo_point(52.0, 5.0), geo_point(52.0 + 1e-9, 5.0)]),
    "GeoPoint.rd": lambda: (member("s.rd"), [geo_point(52.25, 5.5)]),
    "GeoPoint.from_rd": lambda: (function("GeoPoint").from_rd, [(150000.5, 450000)]),
    "RDWGSConverter.from_rd_to_wgs": lambda: (function("RDWGSConverter").from_rd_to_wgs, [(150000.5, 450000)]),
    "RDWGSConverter.from_wgs_to_rd": lambda: (function("RDWGSConverter").from_wgs_to_rd, [[52.25, 5.5]]),
    "Line.__init__": lambda: (function("Line"), [Point(0.5, 1.0, 2.0), (1, 2.5)]),
    "TransformableObject.__init__": lambda: (function("Line"), [Point(0.0, 0.0), Point(1.0, 2.0)]),
    "Polyline.points": lambda: (member("s.points"), [zigzag()]),
    "Polyline.start_point": lambda: (member("s.start_point"), [zigzag()]),
    "Polyline.end_point": lambda: (member("s.end_point"), [zigzag()]),
    "Polyline.lines": lambda: (member("s.lines"), [zigzag()]),
    "Polyline.x_min": lambda: (member("s.x_min"), [zigzag()]),
    "Polyline.x_max": lambda: (member("s.x_max"), [zigzag()]),
    "Polyline.y_min": lambda: (member("s.y_min"), [zigzag()]),
    "Polyline.y_max": lambda: (member("s.y_max"), [zigzag()]),
    "Polyline.z_min": lambda: (member("s.z_min"), [zigzag()]),
    "Polyline.z_max": lambda: (member("s.z_max"), [zigzag()]),
    "Polyline.is_equal_to": lambda: (member("s.is_equal_to(rest[0])"), [zigzag(), zigzag()]),
    "Polyline.get_reversed_polyline": lambda: (member("s.get_reversed_polyline()"), [zigzag()]),
    "Polyline.serialize": lambda: (member("s.serialize()"), [zigzag()]),
    "Polyline.filter_duplicate_points": lambda: (member("s.filter_duplicate_points()"), [zigzag()]),
    "Polyline.is_monotonic_ascending_x": lambda: (member("s.is_monotonic_ascending_x()"), [rising()]),
    "Polyline.is_monotonic_ascending_y": lambda: (member("s.is_monotonic_ascending_y()"), [rising()]),
    "Polyline.intersections_with_polyline": lambda: (
        member("s.intersections_with_polyline(rest[0])"),
        [zigzag(), crossing()],
    ),
    "Polyline.intersections_with_x_location": lambda: (member("s.intersections_with_x_location(3.0)"), [zigzag()]),
    "Polyline.point_is_on_polyline": lambda: (member("s.point_is_on_polyline(rest[0])"), [zigzag(), Point(1.5, 0.5)]),
    "Polyline.split": lambda: (member("s.split(rest[0])"), [zigzag(), Point(1.5, 0.5)]),
    "Polyline.get_polyline_between": lambda: (
        member("s.get_polyline_between(rest[0], rest[1], True)"),
        [zigzag(), Point(0.5, 0.5), Point(3.5, 0.5)],
    ),
    "Polyline.find_overlaps": lambda: (
        member("s.find_overlaps(rest[0])"),
        [zigzag(), polyline((-1, -1), (2, 2), (2.5, 0.5))],
    ),
    "Polyline.combine_with": lambda: (member("s.combine_with(rest[0])"), [zigzag(), polyline((3.5, 0.5), (4, 0), (5, -1))]),
    "Polyline._concatenate": lambda: (member("type(s)._concatenate(s, rest[0])"), [zigzag(), polyline((4, 0), (5, 5))]),
    "Polyline.get_lowest_or_highest_profile_x": lambda: (
        member("type(s).get_lowest_or_highest_profile_x(s, rest[0], True)"),
        [rising(), polyline((0, 1), (4, 0))],
    ),
    "Polyline._find_lowest_or_highest_profile": lambda: (
        member("type(s)._find_lowest_or_highest_profile(s, rest[0], False)"),
        [rising(), polyline((0, 1), (4, 0))],
    ),
}

CALLABLES = sorted(PATHS_OF)


def counts(name):
    return guard_probe.counts(MODULE)[name]


def run(name, object_paths_only=False):
    build = CALLS[name]
    return hostile.run_hostile(build, lambda inputs: contextlib.nullcontext(), object_paths_only, set_object_paths_only)


def set_object_paths_only(only):
    guard_probe.object_paths_only(MODULE, only)


def taken_paths(name):
    """The fast paths of `name` that a fresh call of it takes now."""
    guard_probe.reset_counts(MODULE)
    function_, inputs = CALLS[name]()
    hostile.outcome(lambda: function_(*inputs))
    return [path for path in PATHS_OF[name] if counts(path)[0] > 0]


def taken_by(name, path=None):
    """Whether a fresh call of `name` takes `path` (or any of its fast paths) now."""
    taken = taken_paths(name)
    return path in taken if path is not None else bool(taken)


def test_every_callable_in_the_registry_has_a_call():
    assert set(PATHS_OF) <= set(CALLS), sorted(set(PATHS_OF) - set(CALLS))
    assert set(CALLS) <= set(PATHS_OF), sorted(set(CALLS) - set(PATHS_OF))


@pytest.mark.parametrize("name", CALLABLES)
def test_a_plain_call_takes_its_fast_path_and_gives_the_object_paths_outcome(name):
    assert taken_by(name), f"{name} took none of {PATHS_OF[name]}"
    assert run(name) == run(name, object_paths_only=True)


CASES = hostile.CASES + [hostile.colliding_keys_rebinding(geometry, "Point")]


@pytest.mark.parametrize("case", CASES, ids=[case.__name__ for case in CASES])
@pytest.mark.parametrize("name", CALLABLES)
def test_hostile_inputs_give_the_object_paths_outcome(name, case):
    fast = hostile.run_hostile(CALLS[name], case, False, set_object_paths_only)
    slow = hostile.run_hostile(CALLS[name], case, True, set_object_paths_only)
    assert fast == slow


def reliance_change(kind, name, attribute):
    """Something that rebinds one reliance to an equivalent stand-in."""
    if kind == "global":
        return hostile.attribute(MODULE, name, hostile.stand_in_for(ORIGINAL[name]))
    if kind == "class":
        return hostile.class_attribute(ORIGINAL[name], "_changed_by_a_test", 1)
    if kind == "module_function":
        module = ORIGINAL[name]
        return hostile.attribute(module, attribute, hostile.stand_in_for(getattr(module, attribute)))
    if kind == "builtin":
        return hostile.attribute(builtins, name, hostile.stand_in_for(getattr(builtins, name)))
    raise AssertionError(kind)


RELIANCES = [
    (path, kind, name, attribute)
    for path, (_, reliances) in sorted(REGISTRY.items())
    for kind, name, attribute in reliances
]


@pytest.mark.parametrize(
    "path, kind, name, attribute", RELIANCES, ids=[f"{p}-{k}-{n}-{a}" for p, k, n, a in RELIANCES]
)
def test_rebinding_a_reliance_switches_its_fast_path_off_and_undoing_it_on(path, kind, name, attribute):
    callable_name = next(c for c in REGISTRY[path][0] if taken_by(c, path))
    with reliance_change(kind, name, attribute):
        assert not taken_by(callable_name, path)
        assert counts(path)[1] > 0
    assert taken_by(callable_name, path)


# ---- spies: what an object path really reaches


class Spies:
    """Stand-ins that record their use, for every module global, builtin,
    module attribute and class member, installed all at once."""

    def __init__(self):
        self.used = set()
        self.stack = contextlib.ExitStack()

    def record(self, *entry):
        self.used.add(entry)

    def spy_function(self, entry, original):
        @functools.wraps(original)
        def spy(*args, **kwargs):
            self.record(*entry)
            return original(*args, **kwargs)

        return spy

    def spy_class(self, entry, cls):
        """A class object standing for `cls` (not a subclass of it: an
        abstract base's subclass check would walk into the spy)."""
        record = self.record

        class SpyMeta(type):
            def __instancecheck__(spy, instance):
                record(*entry)
                return isinstance(instance, cls)

            def __subclasscheck__(spy, subclass):
                record(*entry)
                return issubclass(subclass, cls)

            def __call__(spy, *args, **kwargs):
                record(*entry)
                return cls(*args, **kwargs)

            def __getattr__(spy, attribute):
                record(*entry)
                return getattr(cls, attribute)

        return SpyMeta(cls.__name__, (), {"__module__": cls.__module__})

    def spy_value(self, entry, value):
        """A stand-in for any value that records `entry` when used."""
        if isinstance(value, type):
            return self.spy_class(entry, value)
        if isinstance(value, types.ModuleType):
            record = self.record

            class Proxy:
                def __getattr__(spy, attribute):
                    record(*entry)
                    return getattr(value, attribute)

            return Proxy()
        if callable(value):
            return self.spy_function(entry, value)
        return None

    def spy_module(self, name, module):
        record = self.record

        class SpyModule:
            def __getattr__(spy, attribute):
                record("module_function", name, attribute)
                return getattr(module, attribute)

        return SpyModule()

    def install(self, only=None):
        """Spies on everything, or on the entries `only` alone (a module
        attribute then on the module itself)."""

        def wanted(*entry):
            return only is None or entry in only

        for name, value in ORIGINAL.items():
            if name.startswith("__") or value is None:
                continue
            if isinstance(value, types.ModuleType):
                if only is None:
                    self.stack.enter_context(hostile.attribute(MODULE, name, self.spy_module(name, value)))
                for entry in only or ():
                    if entry[:2] == ("module_function", name):
                        spy = self.spy_value(entry, getattr(value, entry[2]))
                        if spy is None:  # a value that cannot be watched counts as used
                            self.record(*entry)
                        else:
                            self.stack.enter_context(hostile.attribute(value, entry[2], spy))
                continue
            if not wanted("global", name):
                continue
            spy = self.spy_value(("global", name), value)
            if spy is not None:
                self.stack.enter_context(hostile.attribute(MODULE, name, spy))
        # A module global of a builtin's name is what the module's own
        # lookups find first; other code keeps the builtin.
        for name in dir(builtins):
            value = getattr(builtins, name)
            if name.startswith("_") or name in ORIGINAL or not isinstance(value, types.BuiltinFunctionType):
                continue
            if wanted("builtin", name):
                self.stack.enter_context(global_binding(name, self.spy_function(("builtin", name), value)))
        for cls in {value for value in ORIGINAL.values() if isinstance(value, type)}:
            if cls.__module__ != MODULE.__name__:
                continue
            for key, value in list(vars(cls).items()):
                if not wanted("class", cls.__name__, key):
                    continue
                wrapped = self.spy_member(cls, key, value)
                if wrapped is not None:
                    self.stack.enter_context(hostile.class_attribute(cls, key, wrapped))

    def spy_member(self, cls, key, value):
        entry = ("class", cls.__name__, key)
        if key in ("__new__", "__init_subclass__", "__subclasshook__", "__class_getitem__"):
            return None
        if isinstance(value, property):
            wrap = lambda f: None if f is None else self.spy_function(entry, f)  # noqa: E731
            return property(wrap(value.fget), wrap(value.fset), wrap(value.fdel), value.__doc__)
        if isinstance(value, staticmethod):
            return staticmethod(self.spy_function(entry, value.__func__))
        if isinstance(value, classmethod):
            return classmethod(self.spy_function(entry, value.__func__))
        if callable(value) and not isinstance(value, type):
            return self.spy_function(entry, value)
        return None


@contextlib.contextmanager
def global_binding(name, value):
    """A module global that the module did not bind, for the time being."""
    setattr(MODULE, name, value)
    try:
        yield
    finally:
        delattr(MODULE, name)


def declared(path):
    """What a fast path declares, as the entries that Spies records."""
    _, reliances = REGISTRY[path]
    entries = set()
    for kind, name, attribute in reliances:
        if kind in ("global", "class", "module_function"):
            entries.add(("global", name))
        if kind == "builtin":
            entries.add(("builtin", name))
        if kind == "module_function":
            entries.add(("module_function", name, attribute))
        if kind == "class":
            for base in ORIGINAL[name].__mro__:
                entries.add(("class", base.__name__))
    return entries


def undeclared(name, used):
    """What a call of `name` used that its fast path does not declare (the
    member that `name` itself is does not count: replacing it replaces the
    fast path with it)."""
    own = tuple(name.split(".")) if "." in name else None
    allowed = set().union(*(declared(path) for path in taken_paths(name)))
    return {
        entry
        for entry in used
        if not (entry[0] == "class" and (entry[1:] == own or ("class", entry[1]) in allowed)) and entry not in allowed
    }


def used_by(name, object_paths_only, only=None):
    """What a fresh call of `name` uses among the spied entries."""
    function_, inputs = CALLS[name]()
    spies = Spies()
    set_object_paths_only(object_paths_only)
    try:
        with spies.stack:
            spies.install(only)
            hostile.outcome(lambda: function_(*inputs))
    finally:
        set_object_paths_only(False)
    return spies.used


@pytest.mark.parametrize("name", CALLABLES)
def test_what_the_object_path_reaches_is_declared(name):
    # What the object path uses and the fast path does not declare must be
    # something the fast path uses too: with a spy on it alone (which the
    # guard does not see, since the path does not rely on it) the fast path
    # runs and must reach it. A skipped entry is an undeclared reliance.
    candidates = undeclared(name, used_by(name, object_paths_only=True))
    skipped = {entry for entry in candidates if entry not in used_by(name, False, only={entry})}
    assert not skipped, f"{name} skips {sorted(skipped)} without {taken_paths(name)} relying on them"
