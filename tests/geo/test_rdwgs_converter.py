import inspect
import math
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel.geometry import RDWGSConverter

X_WARNING = "The given x-coordinate lies outside of the RD coordinate system bounds."
Y_WARNING = "The given y-coordinate lies outside of the RD coordinate system bounds."
LAT_WARNING = "The given latitude lies outside of the RD coordinate system bounds."
LON_WARNING = "The given longitude lies outside of the RD coordinate system bounds."


def converted(function, coords):
    """function(coords) and the texts of the warnings it issued, in order."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = function(coords)
    assert all(w.category is UserWarning for w in caught)
    return result, [str(w.message) for w in caught]


@pytest.mark.parametrize(
    "function, coords, expected",
    [
        # at the reference point every term is zero
        (RDWGSConverter.from_rd_to_wgs, (155000, 463000), [52.1551744, 5.38720621]),
        (RDWGSConverter.from_wgs_to_rd, (52.1551744, 5.38720621), [155000.0, 463000.0]),
        # the corners of the RD domain give the WGS84 bounds; summing the terms
        # in another order changes the longitudes in the last digit
        (RDWGSConverter.from_rd_to_wgs, (-7000, 289000), [50.56846369435836, 3.100559333335453]),
        (RDWGSConverter.from_rd_to_wgs, (300000, 629000), [53.627020058901856, 7.578928993560541]),
        (RDWGSConverter.from_rd_to_wgs, (100000, 400000), [51.58622002612262, 4.593598946594964]),
        (RDWGSConverter.from_wgs_to_rd, (51.58622, 4.59360), [100000.07374955968, 399999.9964403844]),
        (RDWGSConverter.from_rd_to_wgs, [123456.789, 456789.123, 7.0], [52.098452810831624, 4.926861110409609]),
    ],
)
def test_reference_values_are_exact(function, coords, expected):
    result, caught = converted(function, coords)
    assert type(result) is list and caught == []
    assert [type(value) for value in result] == [float, float]
    assert result == expected


def test_there_and_back_is_an_approximation():
    lat, lon = RDWGSConverter.from_rd_to_wgs((100000, 400000))
    assert (round(lat, 5), round(lon, 5)) == (51.58622, 4.5936)
    x, y = RDWGSConverter.from_wgs_to_rd((51.58622, 4.59360))
    assert (x, y) != (100000, 400000)
    assert math.hypot(x - 100000, y - 400000) < 0.1


@pytest.mark.parametrize(
    "function, coords, expected",
    [
        (RDWGSConverter.from_rd_to_wgs, (math.nextafter(-7000, -math.inf), 400000), [X_WARNING]),
        (RDWGSConverter.from_rd_to_wgs, (-7000, 400000), []),
        (RDWGSConverter.from_rd_to_wgs, (300000, 629000), []),
        (RDWGSConverter.from_rd_to_wgs, (300000.5, 463000), [X_WARNING]),
        (RDWGSConverter.from_rd_to_wgs, (155000, 288999), [Y_WARNING]),
        (RDWGSConverter.from_rd_to_wgs, (400000, 700000), [X_WARNING, Y_WARNING]),
        (RDWGSConverter.from_rd_to_wgs, (-math.inf, math.inf), [X_WARNING, Y_WARNING]),
        (RDWGSConverter.from_wgs_to_rd, (50.5, 5.0), [LAT_WARNING]),
        (RDWGSConverter.from_wgs_to_rd, (52.0, 7.6), [LON_WARNING]),
        (RDWGSConverter.from_wgs_to_rd, (0, 0), [LAT_WARNING, LON_WARNING]),
        (RDWGSConverter.from_wgs_to_rd, (53.627020058901856, 3.100559333335453), []),
    ],
)
def test_domain_warnings_and_the_result_all_the_same(function, coords, expected):
    result, caught = converted(function, coords)
    assert caught == expected
    assert len(result) == 2


@pytest.mark.parametrize(
    "function, coords, message",
    [
        (RDWGSConverter.from_rd_to_wgs, (1e6, 463000), X_WARNING),
        (RDWGSConverter.from_wgs_to_rd, (52, 99), LON_WARNING),
    ],
)
def test_warnings_turned_into_errors_stop_the_conversion(function, coords, message):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning) as raised:
            function(coords)
    assert str(raised.value) == message


def test_nan_passes_the_domain_check_and_gives_nan():
    result, caught = converted(RDWGSConverter.from_rd_to_wgs, (math.nan, 463000))
    assert caught == [] and all(math.isnan(value) for value in result)
    result, caught = converted(RDWGSConverter.from_wgs_to_rd, (52, math.nan))
    assert caught == [] and all(math.isnan(value) for value in result)


def test_a_power_that_overflows_raises_after_the_warning():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(OverflowError):
            RDWGSConverter.from_rd_to_wgs((1e300, 463000))
    assert [str(w.message) for w in caught] == [X_WARNING]


class Indexed:
    """Answers item access with 0 and 1 only, counting the reads."""

    def __init__(self, first, second):
        self.items = [first, second]
        self.reads = []

    def __getitem__(self, index):
        self.reads.append(index)
        return self.items[index]


def test_any_object_with_item_access_is_read_by_index():
    coords = Indexed(100000, 400000)
    assert RDWGSConverter.from_rd_to_wgs(coords) == RDWGSConverter.from_rd_to_wgs((100000, 400000))
    # both bounds are compared (inside the domain), then the differences are taken
    assert coords.reads == [0, 0, 1, 1, 0, 1]


@pytest.mark.filterwarnings("ignore:The given")
@pytest.mark.parametrize(
    "coords, error",
    [
        ((155000,), IndexError),
        ([], IndexError),
        (155000, TypeError),
        (None, TypeError),
        (("155000", 463000), TypeError),
        ((155000, None), TypeError),
    ],
)
def test_bad_input(coords, error):
    for function in (RDWGSConverter.from_rd_to_wgs, RDWGSConverter.from_wgs_to_rd):
        with pytest.raises(error):
            function(coords)


def test_static_methods_on_the_class_and_on_an_instance():
    converter = RDWGSConverter()
    assert converter.from_rd_to_wgs(coords=(100000, 400000)) == RDWGSConverter.from_rd_to_wgs((100000, 400000))
    assert converter.from_wgs_to_rd((52, 5)) == RDWGSConverter.from_wgs_to_rd(coords=[52, 5])
    with pytest.raises(TypeError):
        RDWGSConverter.from_rd_to_wgs()
    with pytest.raises(TypeError):
        RDWGSConverter.from_rd_to_wgs((1, 2), (3, 4))


@pytest.mark.filterwarnings("ignore:The given")
def test_the_reference_point_is_read_from_the_module_class_at_each_call(monkeypatch):
    class Redefined(RDWGSConverter):
        X0 = 0
        phi0 = 0.0

    # a subclass does not change the results: the module's class is read
    assert Redefined.from_rd_to_wgs((155000, 463000)) == [52.1551744, 5.38720621]

    monkeypatch.setattr(RDWGSConverter, "Y0", 0)
    assert RDWGSConverter.from_rd_to_wgs((155000, 0)) == [52.1551744, 5.38720621]
    monkeypatch.setattr(RDWGSConverter, "lam0", 1)
    assert RDWGSConverter.from_wgs_to_rd((52.1551744, 1)) == [155000.0, 0.0]
    monkeypatch.undo()

    class Stand_in:
        X0, Y0, phi0, lam0 = 0, 0, 0.5, 0.25

    monkeypatch.setattr(geometry, "RDWGSConverter", Stand_in)
    assert RDWGSConverter.from_rd_to_wgs((0, 0)) == [0.5, 0.25]
    assert RDWGSConverter.from_wgs_to_rd((0.5, 0.25)) == [0.0, 0.0]


def test_numbers_of_other_types_go_through_their_own_arithmetic():
    result = RDWGSConverter.from_rd_to_wgs((np.float64(100000), np.float64(400000)))
    assert [type(value) for value in result] == [np.float64, np.float64]
    assert result == pytest.approx([51.58622002612262, 4.593598946594964], rel=1e-15)


def test_agrees_with_pyproj_over_the_rd_domain():
    pyproj = pytest.importorskip("pyproj", reason="pyproj judges the series")
    try:
        transformer = pyproj.Transformer.from_crs("EPSG:28992", "EPSG:4326")
    except pyproj.exceptions.DataDirError as error:  # an environment without PROJ's data
        pytest.skip(f"pyproj has no PROJ data here: {error}")
    geod = pyproj.Geod(ellps="WGS84")
    worst = 0.0
    for x in np.linspace(-7000, 300000, 21):
        for y in np.linspace(289000, 629000, 21):
            lat, lon = RDWGSConverter.from_rd_to_wgs((float(x), float(y)))
            judge_lat, judge_lon = transformer.transform(x, y)
            worst = max(worst, geod.inv(lon, lat, judge_lon, judge_lat)[2])
    # measured: 0.31 m at worst over the whole domain (a 41 x 41 grid)
    assert worst < 0.35


def test_round_trip_over_the_rd_domain():
    worst = 0.0
    with warnings.catch_warnings():
        # the WGS84 bounds are the images of two corners only
        warnings.simplefilter("ignore")
        for x in np.linspace(-7000, 300000, 41):
            for y in np.linspace(289000, 629000, 41):
                there = RDWGSConverter.from_rd_to_wgs((float(x), float(y)))
                back = RDWGSConverter.from_wgs_to_rd(there)
                worst = max(worst, math.hypot(back[0] - x, back[1] - y))
    # measured: 6.7 mm at worst
    assert worst < 0.01


def test_class_shape():
    assert RDWGSConverter.__bases__ == (object,) and type(RDWGSConverter) is type
    assert RDWGSConverter.__module__ == "quarnel.geometry" and RDWGSConverter.__qualname__ == "RDWGSConverter"
    assert "RDWGSConverter" in geometry.__all__
    own = [name for name in vars(RDWGSConverter) if not name.startswith("__")]
    assert own == ["X0", "Y0", "phi0", "lam0", "from_rd_to_wgs", "from_wgs_to_rd"]
    values = [vars(RDWGSConverter)[name] for name in own[:4]]
    assert values == [155000, 463000, 52.1551744, 5.38720621]
    assert [type(value) for value in values] == [int, int, float, float]
    for phrase in ("-7000, 300000", "289000, 629000"):
        assert phrase in RDWGSConverter.__doc__


@pytest.mark.parametrize("member", ["from_rd_to_wgs", "from_wgs_to_rd"])
def test_method_introspection(member):
    assert isinstance(vars(RDWGSConverter)[member], staticmethod)
    function = getattr(RDWGSConverter, member)
    assert str(inspect.signature(function)) == "(coords: 'Tuple[float, float]') -> 'List[float]'"
    assert function.__annotations__ == {"coords": "Tuple[float, float]", "return": "List[float]"}
    assert function.__qualname__ == f"RDWGSConverter.{member}"
    assert function.__module__ == "quarnel.geometry"
    assert function.__defaults__ is None and function.__kwdefaults__ is None
