"""The ring functions: consecutive pairs and the orientation of a closed ring."""

import inspect

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import Point

_current_next = geometry._current_next
circumference_is_clockwise = geometry.circumference_is_clockwise


def ring(*coordinates):
    return [Point(*c) for c in coordinates]


@pytest.mark.parametrize(
    "items, pairs",
    [([1, 2, 3], [(1, 2), (2, 3)]), ([], []), ([1], []), ([1, 2], [(1, 2)]), ("abc", [("a", "b"), ("b", "c")])],
)
def test_current_next_pairs(items, pairs):
    assert list(_current_next(items)) == pairs


def test_current_next_is_lazy_and_single_use():
    read = []

    def generator():
        for item in (1, 2, 3, 4):
            read.append(item)
            yield item

    pairs = _current_next(generator())
    assert read == [1]  # the second iterator was advanced, nothing more
    assert next(pairs) == (1, 2)
    assert read == [1, 2]
    assert list(pairs) == [(2, 3), (3, 4)]
    assert list(pairs) == []


def test_current_next_uses_the_module_tee_at_call_time(monkeypatch):
    calls = []
    original = geometry.tee

    def tee(iterable):
        calls.append(iterable)
        return original(iterable)

    monkeypatch.setattr(geometry, "tee", tee)
    assert list(_current_next([5, 6])) == [(5, 6)]
    assert calls == [[5, 6]]


@pytest.mark.parametrize(
    "coordinates, clockwise",
    [
        ([(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)], True),  # sum 2
        ([(0, 0), (1, 0), (1, 1), (0, 1), (0, 0)], False),  # sum -2
        ([(0, 0)], True),  # a single point: sum 0
        ([(0, 0), (1, 0), (2, 0), (0, 0)], True),  # corners on one line: sum 0
        ([(0.5, 0.25), (2.5, 0.125), (1.0, 3.0), (0.5, 0.25)], False),
    ],
)
def test_orientation(coordinates, clockwise):
    assert circumference_is_clockwise(ring(*coordinates)) is clockwise


def test_closure_is_tolerant():
    assert circumference_is_clockwise(ring((0, 0), (0, 1), (1, 1), (1, 0), (0.00001, 0))) is True


@pytest.mark.parametrize(
    "coordinates, message",
    [
        ([(0, 0), (0, 1), (1, 1)], "Startpoint is not equal to endpoint"),
        # the closure test comes first, even with a corner off the plane
        ([(0, 0), (0, 1, 1), (1, 1)], "Startpoint is not equal to endpoint"),
        ([(0, 0), (0, 1, 1e-12), (1, 1), (0, 0)], "Points should line in x,y-plane"),
        ([(0, 0, 1), (0, 1, 1), (1, 1, 1), (0, 0, 1)], "Points should line in x,y-plane"),
    ],
)
def test_orientation_errors(coordinates, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        circumference_is_clockwise(ring(*coordinates))


def test_empty_ring_raises_index_error():
    with pytest.raises(IndexError):
        circumference_is_clockwise([])


def test_orientation_arithmetic_on_other_numbers():
    # numpy scalars and integers go through their own arithmetic
    points = [Point(np.float64(0), np.float64(0)), Point(0, 1), Point(1, 1), Point(1, 0), Point(0, 0)]
    result = circumference_is_clockwise(points)
    assert isinstance(result, np.bool_) and result
    assert circumference_is_clockwise(ring((0, 0), (10**30, 0), (10**30, 10**30), (0, 0))) is False


def test_orientation_reads_the_module_pairs_at_call_time(monkeypatch):
    monkeypatch.setattr(geometry, "_current_next", lambda lst: iter([]))
    assert circumference_is_clockwise(ring((0, 0), (1, 0), (1, 1), (0, 0))) is True


@pytest.mark.parametrize(
    "function, parameters, annotations",
    [
        (_current_next, ["lst"], {"lst": "List[T]", "return": "Iterator[Tuple[T, T]]"}),
        (circumference_is_clockwise, ["circumference"], {"circumference": "List[Point]", "return": "bool"}),
    ],
)
def test_definitions(function, parameters, annotations):
    assert list(inspect.signature(function).parameters) == parameters
    assert function.__annotations__ == annotations
    assert function.__module__ == "quarnel.geometry"
    assert function.__qualname__ == function.__name__
    assert function.__defaults__ is None and function.__kwdefaults__ is None
    assert function.__name__ not in geometry.__all__


def random_circumferences():
    import random

    rng = random.Random(77)
    cases = []
    for n in (1, 2, 3, 5, 12, 40):
        for kind in ("floats", "integers", "open", "lifted", "tiny", "huge"):
            coordinates = [(rng.uniform(-10, 10), rng.uniform(-10, 10)) for _ in range(n)]
            if kind == "integers":
                coordinates = [(round(x * 100), round(y * 100)) for x, y in coordinates]
            elif kind == "tiny":
                coordinates = [(x * 1e-45, y * 1e-45) for x, y in coordinates]
            elif kind == "huge":
                coordinates = [(x * 1e45, y) for x, y in coordinates]
            points = [Point(*c) for c in coordinates]
            if kind != "open":
                points.append(points[0])
            if kind == "lifted":
                points[len(points) // 2] = Point(1.0, 2.0, 1e-9)
            cases.append(pytest.param(points, id=f"{kind}-{n}"))
    return cases


@pytest.mark.parametrize("points", random_circumferences())
def test_orientation_on_doubles_agrees_with_the_object_path(points):
    # a tuple always takes the object path; an exact list of Points may not
    def outcome(argument):
        try:
            return circumference_is_clockwise(argument)
        except ValueError as error:
            return str(error)

    assert outcome(list(points)) == outcome(tuple(points))
