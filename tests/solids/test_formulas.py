"""The cone and dome formula functions and the lathe point conversion."""

import math

import pytest

from quarnel.geometry import Point, convert_points_for_lathe, surface_area_dome, surface_cone_without_base, volume_cone


class OnlyXY:
    def __init__(self, x, y):
        self.x, self.y = x, y


def test_lathe_points_are_float_mappings_without_z():
    result = convert_points_for_lathe(iter([Point(1, 2, 3), OnlyXY(4.5, -1)]))
    assert result == [{"x": 1.0, "y": 2.0}, {"x": 4.5, "y": -1.0}]
    assert [list(item) for item in result] == [["x", "y"], ["x", "y"]]
    assert all(type(value) is float for item in result for value in item.values())
    assert convert_points_for_lathe([]) == []


@pytest.mark.parametrize(("points", "error"), [([object()], AttributeError), ([OnlyXY("a", 1)], ValueError),
                                               ([OnlyXY(None, 1)], TypeError)])
def test_lathe_errors(points, error):
    with pytest.raises(error):
        convert_points_for_lathe(points)


@pytest.mark.parametrize(("r", "h", "expected"), [(1, 3, 3.141592653589793), (2, 3, 12.566370614359172),
                                                  (-2, 3, 12.566370614359172), (2, -3, -12.566370614359172),
                                                  (0.7, 1.3, 1 / 3 * math.pi * 0.7**2 * 1.3)])
def test_volume_cone(r, h, expected):
    assert volume_cone(r, h) == expected
    assert volume_cone(h=h, r=r) == expected


@pytest.mark.parametrize(("r", "h", "expected"), [(3, 4, 47.12388980384689), (-3, 4, -47.12388980384689),
                                                  (2, 0, math.pi * 2 * 2), (-2, 0, -math.pi * 4)])
def test_surface_cone_without_base(r, h, expected):
    assert surface_cone_without_base(r, h) == expected


def test_dome_area():
    # a quarter circle of radius 1 at distance 2, revolved a full turn
    assert surface_area_dome(0.0, math.pi / 2, 1, 2) == pytest.approx(2 * math.pi * (math.pi + 1))
    assert surface_area_dome(math.pi / 2, 0.0, 1, 2) == surface_area_dome(0.0, math.pi / 2, 1, 2)
    assert surface_area_dome(theta1=0.0, theta2=1e-300, r=1, R=2) == pytest.approx(0, abs=1e-290)
    with pytest.raises(ValueError, match=r"^Point revolve \(two equal points\) does not have a surface area$"):
        surface_area_dome(0.0, 0.0, 1, 2)


@pytest.mark.parametrize("function", [volume_cone, surface_cone_without_base])
def test_formulas_refuse_non_numbers(function):
    with pytest.raises(TypeError):
        function("1", 2)
    with pytest.raises(TypeError):
        function(1)
