
import pytest

from quarnel.geometry import GeoPoint, GeoPolygon, GeoPolyline
from introspection import check_class_shape, check_method, check_property

P, Q, R, S = GeoPoint(52, 4.5), GeoPoint(52.1, 4.6), GeoPoint(52.2, 4.4), GeoPoint(51.9, 4.3)

# (class, minimum number of points, the error when fewer are given)
CHAINS = [
    (GeoPolyline, 2, "GeoPolyline should have at least two points."),
    (GeoPolygon, 3, "GeoPolygon should have at least three points."),
]
chains = pytest.mark.parametrize("cls, minimum, message", CHAINS, ids=["polyline", "polygon"])


class Raises:
    """Fails any equality with it on the left."""

    def __eq__(self, other):
        raise RuntimeError("compared")


@chains
def test_minimum_number_of_points(cls, minimum, message):
    for count in range(minimum):
        with pytest.raises(ValueError) as raised:
            cls(*[P, Q, R][:count])
        assert raised.value.args == (message,)
    # a list as the only argument is one point
    with pytest.raises(ValueError, match=message):
        cls([P, Q, R, S])
    chain = cls(*[P, Q, R, S][:minimum])
    assert len(chain.points) == minimum


@chains
def test_points_are_stored_as_given(cls, minimum, message):
    others = ("not a point", 3, None)
    chain = cls(P, Q, *others)
    assert type(chain._points) is tuple
    assert all(a is b for a, b in zip(chain._points, (P, Q, *others)))
    assert sorted(vars(chain)) == ["_points"]


@chains
def test_keywords_are_refused(cls, minimum, message):
    with pytest.raises(TypeError):
        cls(points=[P, Q, R])
    with pytest.raises(TypeError):
        cls(P, Q, R, closed=True)


@chains
def test_points_is_a_new_list_on_every_read(cls, minimum, message):
    chain = cls(P, Q, R)
    points = chain.points
    assert type(points) is list and points == [P, Q, R] and points is not chain.points
    points.append(S)
    assert chain.points == [P, Q, R]
    with pytest.raises(AttributeError):
        chain.points = []


@chains
def test_iteration(cls, minimum, message):
    chain = cls(P, Q, R)
    iterator = iter(chain)
    assert iter(iterator) is iterator
    assert [point for point in chain] == [P, Q, R]
    assert all(a is b for a, b in zip(chain, (P, Q, R)))
    assert GeoPoint(52.2 + 1e-6, 4.4) in chain and S not in chain


@chains
def test_no_length_no_indexing_no_hash(cls, minimum, message):
    chain = cls(P, Q, R)
    for use in (len, lambda c: c[0], hash, lambda c: {c}):
        with pytest.raises(TypeError):
            use(chain)
    assert cls.__hash__ is None


@chains
def test_text_form(cls, minimum, message):
    chain = cls(P, Q, R)
    text = (f"{cls.__name__}(GeoPoint(lat=5.200e+01, lon=4.500e+00), GeoPoint(lat=5.210e+01, lon=4.600e+00), "
            "GeoPoint(lat=5.220e+01, lon=4.400e+00))")
    assert repr(chain) == text and str(chain) == text
    assert repr(cls(P, "x", 3)) == f"{cls.__name__}(GeoPoint(lat=5.200e+01, lon=4.500e+00), 'x', 3)"


@chains
def test_positional_tolerant_equality(cls, minimum, message):
    close = [GeoPoint(p.lat + 5e-5, p.lon - 5e-5) for p in (P, Q, R)]
    assert cls(P, Q, R) == cls(*close)
    assert not cls(P, Q, R) != cls(*close)
    assert cls(P, Q, R) != cls(R, Q, P)
    assert cls(P, Q, R) != cls(Q, R, P)
    assert cls(P, Q, R) != cls(P, Q, R, P)  # a repeated start point is one more point
    assert cls(P, Q, R) != cls(P, Q, S)


def test_the_two_classes_are_never_equal():
    assert GeoPolyline(P, Q, R) != GeoPolygon(P, Q, R)
    assert not GeoPolygon(P, Q, R) == GeoPolyline(P, Q, R)
    assert GeoPolyline(P, Q, R).__eq__(GeoPolygon(P, Q, R)) is NotImplemented


@chains
def test_other_objects_are_not_equal(cls, minimum, message):
    chain = cls(P, Q, R)
    for other in ([P, Q, R], (P, Q, R), P, None):
        assert chain.__eq__(other) is NotImplemented
        assert chain != other


@chains
def test_subclasses_and_their_points(cls, minimum, message):
    class Reversed(cls):
        @property
        def points(self):
            return list(reversed(self._points))

    # the other operand is read through its points property (called directly:
    # the subclass's reflected equality would run first)
    assert cls(P, Q, R).__eq__(Reversed(R, Q, P)) is True
    assert cls(P, Q, R).__eq__(Reversed(P, Q, R)) is False


@chains
def test_comparison_stops_at_the_first_unequal_pair(cls, minimum, message):
    assert cls(P, S, Raises()) != cls(P, Q, R)
    with pytest.raises(RuntimeError):
        cls(P, Q, Raises()) == cls(P, Q, R)
    # lengths first: no pair is compared
    assert cls(Raises(), Q, R) != cls(P, Q, R, S)


@chains
def test_the_point_of_self_is_on_the_left(cls, minimum, message):
    seen = []

    class Recorder:
        def __init__(self, name):
            self.name = name

        def __eq__(self, other):
            seen.append((self.name, other))
            return True

    assert cls(Recorder("a"), Recorder("b"), Recorder("c")) == cls(P, Q, R)
    assert seen == [("a", P), ("b", Q), ("c", R)]


@chains
def test_class_shape(cls, minimum, message):
    check_class_shape(cls, cls.__name__, ["__init__", "__eq__", "__repr__", "__iter__", "points"])
    assert "GeoPoint" in cls.__doc__


@chains
@pytest.mark.parametrize(
    "member, signature, annotations",
    [
        ("__init__", "(self, *points: 'GeoPoint')", {"points": "GeoPoint"}),
        ("__eq__", "(self, other: 'Any') -> 'bool'", {"other": "Any", "return": "bool"}),
        ("__repr__", "(self) -> 'str'", {"return": "str"}),
        ("__iter__", "(self) -> \"Iterator['GeoPoint']\"", {"return": "Iterator['GeoPoint']"}),
    ],
)
def test_method_introspection(cls, minimum, message, member, signature, annotations):
    function = check_method(cls, member, signature, annotations)
    assert function.__defaults__ is None and function.__kwdefaults__ is None


@chains
def test_points_property_introspection(cls, minimum, message):
    check_property(cls, "points", "List['GeoPoint']")
