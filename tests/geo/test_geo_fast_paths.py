"""The conversions and comparisons run on doubles for exact tuples and lists of
ints and floats, with the module's own classes in place. These tests pin that
fast_path to the object path (the same operations on the objects, taken by
anything else) and to the series written in Python, bit for bit."""

import math
import pathlib
import random
import struct
import sys
import warnings

import pytest

import quarnel.geometry as geometry
from quarnel.geometry import GeoPoint, RDWGSConverter

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
import plain_geo  # noqa: E402


class Float(float):
    """Takes the object path; its arithmetic is float's."""


class Indexed:
    """Item access without being a tuple or a list: the object path."""

    def __init__(self, *items):
        self.items = items

    def __getitem__(self, index):
        return self.items[index]


def bits(values):
    return [(type(value), struct.pack("<d", value)) for value in values]


def random_coordinates(seed, centre, spread, count=300):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.6:
            out.append(centre + rng.uniform(-spread, spread))
        elif kind < 0.8:
            out.append(int(centre + rng.uniform(-spread, spread)))
        elif kind < 0.9:
            out.append(rng.uniform(-1e7, 1e7) * 10.0 ** rng.randint(-3, 70))
        else:
            out.append(rng.choice([0, -0.0, math.nan, math.inf, -math.inf, 2**53 + 1, -(2**60) - 3, 10**20]))
    return out


def run(function, coords):
    """The result, or the type and text of the error."""
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = function(coords)
    except (OverflowError, ValueError) as error:
        return (type(error), str(error))
    return bits(result), [str(w.message) for w in caught]


CONVERSIONS = [
    ("from_rd_to_wgs", (155000, 463000), (160000, 175000)),
    ("from_wgs_to_rd", (52.1551744, 5.38720621), (2.5, 3.0)),
]


@pytest.mark.parametrize("name, centre, spread", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
def test_conversions_match_the_object_path_and_python(name, centre, spread):
    native = getattr(RDWGSConverter, name)
    plain = getattr(plain_geo.RDWGSConverter, name)
    firsts = random_coordinates(1, centre[0], spread[0])
    seconds = random_coordinates(2, centre[1], spread[1])
    for first, second in zip(firsts, seconds):
        expected = run(plain, (first, second))
        assert run(native, (first, second)) == expected, (first, second)
        assert run(native, [first, second, "ignored"]) == expected, (first, second)
        assert run(native, Indexed(first, second)) == expected, (first, second)
        if isinstance(first, float) and isinstance(second, float):
            assert run(native, (Float(first), Float(second))) == expected, (first, second)


@pytest.mark.parametrize("name", ["from_rd_to_wgs", "from_wgs_to_rd"])
def test_changed_reference_points_are_used_on_both_paths(monkeypatch, name):
    for attribute, value in [("X0", 150000.5), ("Y0", 2**40), ("phi0", 52), ("lam0", Float(5.5))]:
        monkeypatch.setattr(RDWGSConverter, attribute, value)
        monkeypatch.setattr(plain_geo.RDWGSConverter, attribute, value)
    native = getattr(RDWGSConverter, name)
    plain = getattr(plain_geo.RDWGSConverter, name)
    for coords in [(100000.25, 400000), (52.3, 4.75), (-3, 7)]:
        assert run(native, coords) == run(plain, coords)
        assert run(native, Indexed(*coords)) == run(plain, coords)


@pytest.mark.filterwarnings("ignore:The given")
def test_geo_point_conversions_match_the_general_path(monkeypatch):
    rng = random.Random(3)
    samples = [(rng.uniform(-7000, 300000), rng.uniform(289000, 629000)) for _ in range(200)]
    fast = [GeoPoint.from_rd(coords) for coords in samples]
    fast_rd = [point.rd for point in fast]

    # conversions that are not the module's own functions are called and unpacked
    class Converter(RDWGSConverter):
        from_rd_to_wgs = staticmethod(lambda coords: RDWGSConverter.from_rd_to_wgs(Indexed(*coords)))
        from_wgs_to_rd = staticmethod(lambda coords: RDWGSConverter.from_wgs_to_rd(Indexed(*coords)))

    monkeypatch.setattr(geometry, "RDWGSConverter", Converter)
    for coords, point, rd in zip(samples, fast, fast_rd):
        general = GeoPoint.from_rd(coords)
        assert bits([general.lat, general.lon]) == bits([point.lat, point.lon])
        assert type(rd) is tuple and bits(rd) == bits(point.rd)
        reference = plain_geo.GeoPoint.from_rd(coords)
        assert bits([reference.lat, reference.lon]) == bits([point.lat, point.lon])
        assert bits(reference.rd) == bits(rd)


def test_equality_matches_python():
    rng = random.Random(4)
    for _ in range(500):
        lat, lon = rng.uniform(-90, 90), rng.uniform(-180, 180)
        scale = 10.0 ** rng.randint(-10, -2)
        other = (lat + rng.uniform(-scale, scale), lon + rng.uniform(-scale, scale))
        if abs(other[0]) > 90 or abs(other[1]) > 180:
            continue
        expected = plain_geo.GeoPoint(lat, lon) == plain_geo.GeoPoint(*other)
        assert (GeoPoint(lat, lon) == GeoPoint(*other)) is expected
        assert (GeoPoint(Float(lat), lon) == GeoPoint(other[0], Float(other[1]))) is expected
        assert (GeoPoint(int(lat), lon) == GeoPoint(int(other[0]), other[1])) is (
            plain_geo.GeoPoint(int(lat), lon) == plain_geo.GeoPoint(int(other[0]), other[1])
        )
