"""Plain-Python geographic values with the behaviour of quarnel.geometry's
RDWGSConverter, GeoPoint, GeoPolyline and GeoPolygon, for benchmarks and as
the reference of the tests."""

import math
import warnings
from typing import Any, Iterator, List, Tuple

ISCLOSE_ATOL = 1e-4


class RDWGSConverter:
    """Translates latitude and longitude between WGS84 and the Dutch RD grid
    (metres, x and y positive over the Netherlands, valid for
    x: [-7000, 300000] and y: [289000, 629000])."""

    X0 = 155000
    Y0 = 463000
    phi0 = 52.1551744
    lam0 = 5.38720621

    @staticmethod
    def from_rd_to_wgs(coords: Tuple[float, float]) -> List[float]:
        if coords[0] < -7000 or coords[0] > 300000:
            warnings.warn("The given x-coordinate lies outside of the RD coordinate system bounds.")
        if coords[1] < 289000 or coords[1] > 629000:
            warnings.warn("The given y-coordinate lies outside of the RD coordinate system bounds.")

        kp_vals = [0, 2, 0, 2, 0, 2, 1, 4, 2, 4, 1]
        kq_vals = [1, 0, 2, 1, 3, 2, 0, 0, 3, 1, 1]
        kpq_vals = [3235.65389, -32.58297, -0.2475, -0.84978, -0.0655, -0.01709, -0.00738, 0.0053, -0.00039,
                    0.00033, -0.00012]
        lp_vals = [1, 1, 1, 3, 1, 3, 0, 3, 1, 0, 2, 5]
        lq_vals = [0, 1, 2, 0, 3, 1, 1, 2, 4, 2, 0, 0]
        lpq_vals = [5260.52916, 105.94684, 2.45656, -0.81885, 0.05594, -0.05607, 0.01199, -0.00256, 0.00128,
                    0.00022, -0.00022, 0.00026]

        dX = 1e-5 * (coords[0] - RDWGSConverter.X0)
        dY = 1e-5 * (coords[1] - RDWGSConverter.Y0)

        phi = 0.0
        lam = 0.0
        for p, q, pq in zip(kp_vals, kq_vals, kpq_vals):
            phi = phi + (pq * dX**p) * dY**q
        phi = RDWGSConverter.phi0 + phi / 3600.0

        for p, q, pq in zip(lp_vals, lq_vals, lpq_vals):
            lam = lam + (pq * dX**p) * dY**q
        lam = RDWGSConverter.lam0 + lam / 3600.0

        return [phi, lam]

    @staticmethod
    def from_wgs_to_rd(coords: Tuple[float, float]) -> List[float]:
        if coords[0] < 50.56846369435836 or coords[0] > 53.627020058901856:
            warnings.warn("The given latitude lies outside of the RD coordinate system bounds.")
        if coords[1] < 3.100559333335453 or coords[1] > 7.578928993560541:
            warnings.warn("The given longitude lies outside of the RD coordinate system bounds.")

        rp_vals = [0, 1, 2, 0, 1, 3, 1, 0, 2]
        rq_vals = [1, 1, 1, 3, 0, 1, 3, 2, 3]
        rpq_vals = [190094.945, -11832.228, -114.221, -32.391, -0.705, -2.34, -0.608, -0.008, 0.148]
        sp_vals = [1, 0, 2, 1, 3, 0, 2, 1, 0, 1]
        sq_vals = [0, 2, 0, 2, 0, 1, 2, 1, 4, 4]
        spq_vals = [309056.544, 3638.893, 73.077, -157.984, 59.788, 0.433, -6.439, -0.032, 0.092, -0.054]

        dPhi = 0.36 * (coords[0] - RDWGSConverter.phi0)
        dLam = 0.36 * (coords[1] - RDWGSConverter.lam0)

        X = 0.0
        Y = 0.0
        for p, q, pq in zip(rp_vals, rq_vals, rpq_vals):
            X = X + (pq * dPhi**p) * dLam**q
        X = X + RDWGSConverter.X0

        for p, q, pq in zip(sp_vals, sq_vals, spq_vals):
            Y = Y + (pq * dPhi**p) * dLam**q
        Y = Y + RDWGSConverter.Y0

        return [X, Y]


def _refuse_nan(value, message):
    # abs(nan) > limit is false, so the range test alone lets NaN through.
    if isinstance(value, float):
        if math.isnan(value):
            raise ValueError(message)
    elif not isinstance(value, int) and hasattr(type(value), "__float__") and value != value:
        raise ValueError(message)


class GeoPoint:
    """A geographical point on the Earth's surface: latitude and longitude in degrees."""

    def __init__(self, lat: float, lon: float):
        if abs(lat) > 90:
            raise ValueError("GeoPoint latitude should be between -90 and 90 degrees")
        _refuse_nan(abs(lat), "GeoPoint latitude should be between -90 and 90 degrees")
        if abs(lon) > 180:
            raise ValueError("GeoPoint longitude should be between -180 and 180 degrees")
        _refuse_nan(abs(lon), "GeoPoint longitude should be between -180 and 180 degrees")
        self.lat = lat
        self.lon = lon

    def __eq__(self, other: Any) -> bool:
        if not isinstance(other, GeoPoint):
            return NotImplemented
        return math.isclose(self.lat, other.lat, abs_tol=ISCLOSE_ATOL) and math.isclose(
            self.lon, other.lon, abs_tol=ISCLOSE_ATOL
        )

    def __repr__(self) -> str:
        return f"GeoPoint(lat={self.lat:.3e}, lon={self.lon:.3e})"

    def __getitem__(self, key: str) -> float:
        if not isinstance(key, str):
            raise TypeError(f"GeoPoint keys must be strings, not {type(key).__name__}")
        if key in ("lat", "latitude"):
            return self.lat
        if key in ("lon", "longitude"):
            return self.lon
        raise KeyError(f"GeoPoint has no key '{key}' (valid: 'lat', 'latitude', 'lon', 'longitude')")

    @classmethod
    def from_rd(cls, coords: Tuple[float, float]) -> "GeoPoint":
        lat, lon = RDWGSConverter.from_rd_to_wgs(coords)
        return cls(lat, lon)

    @property
    def rd(self) -> Tuple[float, float]:
        x, y = RDWGSConverter.from_wgs_to_rd((self.lat, self.lon))
        return x, y

    @property
    def latitude(self) -> float:
        return self.lat

    @property
    def longitude(self) -> float:
        return self.lon


class _GeoChain:
    """GeoPoints in order; the subclasses name the least number of points and what is too few."""

    _least = 0
    _too_few = ""

    def __init__(self, *points: GeoPoint):
        if len(points) < self._least:
            raise ValueError(self._too_few)
        self._points = points

    def __eq__(self, other: Any) -> bool:
        # a polyline and a polygon through the same points are not equal
        if not isinstance(other, self._kind):
            return NotImplemented
        if len(self._points) != len(other.points):
            return False
        for mine, theirs in zip(self._points, other.points):
            if not mine == theirs:
                return False
        return True

    def __repr__(self) -> str:
        return self._kind.__name__ + "(" + ", ".join(repr(point) for point in self._points) + ")"

    def __iter__(self) -> Iterator["GeoPoint"]:
        return iter(self._points)

    @property
    def points(self) -> List["GeoPoint"]:
        return list(self._points)


class GeoPolyline(_GeoChain):
    """A geographical polyline on the Earth's surface: an open chain of GeoPoints."""

    _least = 2
    _too_few = "GeoPolyline should have at least two points."


class GeoPolygon(_GeoChain):
    """A geographical polygon on the Earth's surface: a ring of GeoPoints, closed implicitly."""

    _least = 3
    _too_few = "GeoPolygon should have at least three points."


GeoPolyline._kind = GeoPolyline
GeoPolygon._kind = GeoPolygon
