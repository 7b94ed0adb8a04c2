import math
from fractions import Fraction
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import GeoPoint, RDWGSConverter
from introspection import check_class_shape, check_method, check_property

LAT_ERROR = "GeoPoint latitude should be between -90 and 90 degrees"
LON_ERROR = "GeoPoint longitude should be between -180 and 180 degrees"


class SubGeoPoint(GeoPoint):
    pass


# construction


@pytest.mark.parametrize(
    "lat, lon",
    [(90, -180), (-90, 180), (0, 0), (52.1, 4.5), (-90.0, 180.0), (True, -1), (np.float32(52.5), Fraction(9, 2))],
)
def test_limits_are_inclusive(lat, lon):
    point = GeoPoint(lat, lon)
    assert point.lat is lat and point.lon is lon


@pytest.mark.parametrize(
    "lat, lon, message",
    [
        (90.0000001, 0, LAT_ERROR),
        (-91, 0, LAT_ERROR),
        (100, 200, LAT_ERROR),  # the latitude is tested first
        (0, 180.0000001, LON_ERROR),
        (0, -181, LON_ERROR),
        (math.inf, 0, LAT_ERROR),
        (0, -math.inf, LON_ERROR),
        # abs(nan) > limit is false: NaN is refused explicitly
        (math.nan, 0, LAT_ERROR),
        (0, math.nan, LON_ERROR),
        (np.float64("nan"), 0, LAT_ERROR),
        (0, np.float32("nan"), LON_ERROR),
        (math.nan, math.nan, LAT_ERROR),
    ],
)
def test_out_of_range_values_are_refused(lat, lon, message):
    with pytest.raises(ValueError) as raised:
        GeoPoint(lat, lon)
    assert raised.value.args == (message,)


@pytest.mark.parametrize("lat, lon", [("52", 4), (None, 4), (52, "4"), (52, None)])
def test_values_without_an_absolute_value_are_refused(lat, lon):
    with pytest.raises(TypeError, match="bad operand type for abs"):
        GeoPoint(lat, lon)


def test_keyword_construction_and_missing_arguments():
    point = GeoPoint(lon=4.5, lat=52)
    assert (point.lat, point.lon) == (52, 4.5)
    with pytest.raises(TypeError):
        GeoPoint(52)
    with pytest.raises(TypeError):
        GeoPoint(52, 4, 3)


def test_values_are_kept_as_given_and_stay_writable():
    point = GeoPoint(52, 4.5)
    assert type(point.lat) is int
    assert point["latitude"] is point["lat"] is point.latitude is point.lat
    assert point["longitude"] is point["lon"] is point.longitude is point.lon
    point.lat = 1000  # later assignments are not validated
    assert point.latitude == 1000
    assert sorted(vars(point)) == ["lat", "lon"]


# equality


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (GeoPoint(52, 4.5), GeoPoint(52.0, 4.5), True),
        (GeoPoint(52, 4.5), GeoPoint(52 + 5e-8, 4.5), True),  # relative tolerance alone
        (GeoPoint(52, 4.5), GeoPoint(52 + 9e-5, 4.5 - 9e-5), True),  # within ISCLOSE_ATOL
        (GeoPoint(52, 4.5), GeoPoint(52 + 2e-4, 4.5), False),
        (GeoPoint(52, 4.5), GeoPoint(52, 4.5 + 2e-4), False),
        (GeoPoint(0, 0), GeoPoint(-5e-5, 5e-5), True),
        (GeoPoint(52, 4.5), SubGeoPoint(52, 4.5), True),
        (SubGeoPoint(52, 4.5), GeoPoint(52, 4.5), True),
    ],
)
def test_tolerant_equality(a, b, equal):
    assert (a == b) is equal
    assert (a != b) is not equal


@pytest.mark.parametrize("other", [(52, 4.5), [52, 4.5], 52, None, "GeoPoint(lat=5.200e+01, lon=4.500e+00)"])
def test_other_objects_are_never_equal(other):
    point = GeoPoint(52, 4.5)
    assert point.__eq__(other) is NotImplemented
    assert (point == other) is False and (point != other) is True


def test_latitudes_decide_before_longitudes_are_compared():
    a, b = GeoPoint(0, 0), GeoPoint(1, 0)
    a.lon = "not a number"
    assert (a == b) is False  # the longitudes are not compared
    b.lat = 0
    with pytest.raises(TypeError):
        a == b


def test_equality_reads_the_tolerance_at_each_comparison(monkeypatch):
    a, b = GeoPoint(10, 10), GeoPoint(10.5, 10)
    assert a != b
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 1.0)
    assert a == b
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", -1.0)
    with pytest.raises(ValueError):
        a == b


def test_equality_looks_math_and_the_class_up_at_call_time(monkeypatch):
    calls = []

    class Recorder:
        @staticmethod
        def isclose(a, b, **keywords):
            calls.append((a, b, keywords))
            return True

    monkeypatch.setattr(geometry, "math", Recorder)
    assert GeoPoint(1, 2) == GeoPoint(3, 4)
    assert calls == [(1, 3, {"abs_tol": geometry.ISCLOSE_ATOL}), (2, 4, {"abs_tol": geometry.ISCLOSE_ATOL})]
    monkeypatch.undo()

    point = GeoPoint(1, 2)
    monkeypatch.setattr(geometry, "GeoPoint", SubGeoPoint)
    assert point.__eq__(GeoPoint(1, 2)) is NotImplemented


def test_a_nan_assigned_later_never_equals():
    point = GeoPoint(0, 0)
    point.lat = math.nan
    assert point != point


def test_unhashable():
    with pytest.raises(TypeError):
        hash(GeoPoint(0, 0))
    with pytest.raises(TypeError):
        {GeoPoint(0, 0)}
    assert GeoPoint.__hash__ is None


# text form and key access


@pytest.mark.parametrize(
    "point, text",
    [
        (GeoPoint(52, 4.5), "GeoPoint(lat=5.200e+01, lon=4.500e+00)"),
        (GeoPoint(-0.00012345, 179.99999), "GeoPoint(lat=-1.234e-04, lon=1.800e+02)"),
        (GeoPoint(np.float32(1.5), True), "GeoPoint(lat=1.500e+00, lon=1.000e+00)"),
    ],
)
def test_text_form(point, text):
    assert repr(point) == text and str(point) == text


@pytest.mark.parametrize("key, attribute", [("lat", "lat"), ("latitude", "lat"), ("lon", "lon"), ("longitude", "lon")])
def test_key_access(key, attribute):
    class Key(str):
        pass

    point = GeoPoint(52, 4.5)
    assert point[key] is getattr(point, attribute)
    assert point[Key(key)] is getattr(point, attribute)


@pytest.mark.parametrize("key", ["Lat", "", "latitude ", "x"])
def test_unknown_keys(key):
    with pytest.raises(KeyError) as raised:
        GeoPoint(52, 4.5)[key]
    assert raised.value.args == (f"GeoPoint has no key '{key}' (valid: 'lat', 'latitude', 'lon', 'longitude')",)


@pytest.mark.parametrize("key, type_name", [(0, "int"), (1.0, "float"), (None, "NoneType"), (b"lat", "bytes")])
def test_keys_must_be_strings(key, type_name):
    with pytest.raises(TypeError) as raised:
        GeoPoint(52, 4.5)[key]
    assert str(raised.value) == f"GeoPoint keys must be strings, not {type_name}"


@pytest.mark.parametrize(
    "use", [lambda p: tuple(p), lambda p: list(iter(p)), lambda p: "lat" in p, lambda p: [*p]], ids=["tuple", "iter", "in", "unpack"]
)
def test_no_iteration_of_its_own(use):
    with pytest.raises(TypeError) as raised:
        use(GeoPoint(52, 4.5))
    assert str(raised.value) == "GeoPoint keys must be strings, not int"


@pytest.mark.parametrize("name", ["latitude", "longitude", "rd"])
def test_properties_are_read_only(name):
    with pytest.raises(AttributeError):
        setattr(GeoPoint(52, 4.5), name, 1.0)


# conversion from and to RD


def test_from_rd_at_the_reference_point():
    point = GeoPoint.from_rd((155000, 463000))
    assert type(point) is GeoPoint
    assert (point.lat, point.lon) == (52.1551744, 5.38720621)
    assert point.rd == (155000.0, 463000.0) and type(point.rd) is tuple


def test_from_rd_builds_the_class_it_is_called_on():
    point = SubGeoPoint.from_rd([100000, 400000])
    assert type(point) is SubGeoPoint
    assert [point.lat, point.lon] == RDWGSConverter.from_rd_to_wgs((100000, 400000))


def test_from_rd_far_outside_warns_and_refuses_the_point():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError, match=LAT_ERROR):
            GeoPoint.from_rd((1e9, 1e9))
    assert [str(w.message) for w in caught] == [
        "The given x-coordinate lies outside of the RD coordinate system bounds.",
        "The given y-coordinate lies outside of the RD coordinate system bounds.",
    ]


def test_from_rd_with_nan_gives_no_point():
    with pytest.raises(ValueError, match=LAT_ERROR):
        GeoPoint.from_rd((math.nan, 463000))


def test_rd_warns_on_every_read():
    point = GeoPoint(0, 0)
    for _ in range(2):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            x, y = point.rd
        assert [str(w.message) for w in caught] == [
            "The given latitude lies outside of the RD coordinate system bounds.",
            "The given longitude lies outside of the RD coordinate system bounds.",
        ]
        assert (type(x), type(y)) == (float, float)


def test_rd_is_read_from_the_stored_values_each_time():
    point = GeoPoint(52.1551744, 5.38720621)
    assert point.rd == (155000.0, 463000.0)
    point.lat = 51.58622
    point.lon = 4.59360
    assert list(point.rd) == RDWGSConverter.from_wgs_to_rd((51.58622, 4.59360))


def test_conversions_go_through_the_module_converter_at_call_time(monkeypatch):
    calls = []

    class Converter:
        @staticmethod
        def from_rd_to_wgs(coords):
            calls.append(("to wgs", coords))
            return (10, 20)

        @staticmethod
        def from_wgs_to_rd(coords):
            calls.append(("to rd", coords))
            return iter([1, 2])

    monkeypatch.setattr(geometry, "RDWGSConverter", Converter)
    point = GeoPoint.from_rd("coords")
    assert (point.lat, point.lon) == (10, 20)
    assert point.rd == (1, 2)
    assert calls == [("to wgs", "coords"), ("to rd", (10, 20))]


@pytest.mark.parametrize("result, error", [([1.0], ValueError), ([1.0, 2.0, 3.0], ValueError), (None, TypeError)])
def test_a_converter_result_that_does_not_unpack(monkeypatch, result, error):
    monkeypatch.setattr(RDWGSConverter, "from_wgs_to_rd", staticmethod(lambda coords: result))
    monkeypatch.setattr(RDWGSConverter, "from_rd_to_wgs", staticmethod(lambda coords: result))
    with pytest.raises(error):
        GeoPoint(52, 5).rd
    with pytest.raises(error):
        GeoPoint.from_rd((155000, 463000))


def test_from_rd_calls_the_class_positionally():
    seen = []

    class Recording(GeoPoint):
        def __init__(self, *args, **kwargs):
            seen.append((args, kwargs))
            super().__init__(*args, **kwargs)

    Recording.from_rd((155000, 463000))
    assert seen == [((52.1551744, 5.38720621), {})]


# definitions

MEMBER_ORDER = ["__init__", "__eq__", "__repr__", "__getitem__", "from_rd", "rd", "latitude", "longitude"]


def test_class_shape():
    check_class_shape(GeoPoint, "GeoPoint", MEMBER_ORDER)
    assert "latitude" in GeoPoint.__doc__ and "longitude" in GeoPoint.__doc__
    assert isinstance(vars(GeoPoint)["from_rd"], classmethod)


@pytest.mark.parametrize(
    "member, signature, annotations",
    [
        ("__init__", "(self, lat: 'float', lon: 'float')", {"lat": "float", "lon": "float"}),
        ("__eq__", "(self, other: 'Any') -> 'bool'", {"other": "Any", "return": "bool"}),
        ("__repr__", "(self) -> 'str'", {"return": "str"}),
        ("__getitem__", "(self, key: 'str') -> 'float'", {"key": "str", "return": "float"}),
        ("from_rd", "(cls, coords: 'Tuple[float, float]') -> \"'GeoPoint'\"",
         {"coords": "Tuple[float, float]", "return": "'GeoPoint'"}),
    ],
)
def test_method_introspection(member, signature, annotations):
    check_method(GeoPoint, member, signature, annotations)


@pytest.mark.parametrize("name, result", [("rd", "Tuple[float, float]"), ("latitude", "float"), ("longitude", "float")])
def test_property_introspection(name, result):
    check_property(GeoPoint, name, result)
