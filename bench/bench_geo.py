"""RD <-> WGS84 conversions: native against the series in plain Python
(goal: at least 10x), with pyproj's vectorised transform shown beside them."""

import random
import time
import warnings

import plain_geo
from quarnel.geometry import GeoPoint, RDWGSConverter

GOAL = 10.0
COUNT = 1_000_000


def per_million(function, inputs):
    start = time.perf_counter()
    for coords in inputs:
        function(coords)
    return time.perf_counter() - start


def run(report):
    rng = random.Random(0)
    rd = [(rng.uniform(-7000, 300000), rng.uniform(289000, 629000)) for _ in range(COUNT)]
    wgs = [(rng.uniform(50.6, 53.6), rng.uniform(3.2, 7.5)) for _ in range(COUNT)]

    report.section(f"RD <-> WGS84 (plain / native; goal >= {GOAL:g}x)")
    native, plain = RDWGSConverter, plain_geo.RDWGSConverter
    a, b = rd[0], wgs[0]
    report.compare("from_rd_to_wgs", lambda: native.from_rd_to_wgs(a), lambda: plain.from_rd_to_wgs(a), GOAL)
    report.compare("from_wgs_to_rd", lambda: native.from_wgs_to_rd(b), lambda: plain.from_wgs_to_rd(b), GOAL)
    point, plain_point = GeoPoint(*b), plain_geo.GeoPoint(*b)
    # the conversions of points add making a GeoPoint or a tuple (shown, no goal)
    report.compare("GeoPoint.from_rd", lambda: GeoPoint.from_rd(a), lambda: plain_geo.GeoPoint.from_rd(a))
    report.compare("GeoPoint.rd", lambda: point.rd, lambda: plain_point.rd)
    other, plain_other = GeoPoint(b[0] + 1e-6, b[1]), plain_geo.GeoPoint(b[0] + 1e-6, b[1])
    report.compare("GeoPoint ==", lambda: point == other, lambda: plain_point == plain_other)

    print(f"\n  {COUNT:,} conversions, one call each (seconds)")
    report.row("", "native", "plain", "ratio")
    for name, inputs in (("from_rd_to_wgs", rd), ("from_wgs_to_rd", wgs)):
        t_native = per_million(getattr(native, name), inputs)
        t_plain = per_million(getattr(plain, name), inputs)
        report.row(name, f"{t_native:.3f}", f"{t_plain:.3f}", f"{t_plain / t_native:.1f}x")

    try:
        import numpy as np
        import pyproj
    except ImportError:
        print("  pyproj not installed: no vectorised comparison")
        return
    xs, ys = np.array([c[0] for c in rd]), np.array([c[1] for c in rd])
    lats, lons = np.array([c[0] for c in wgs]), np.array([c[1] for c in wgs])
    forward = pyproj.Transformer.from_crs("EPSG:28992", "EPSG:4326")
    backward = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:28992")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        start = time.perf_counter()
        forward.transform(xs, ys)
        t_forward = time.perf_counter() - start
        start = time.perf_counter()
        backward.transform(lats, lons)
        t_backward = time.perf_counter() - start
    report.row("pyproj vectorised (shown)", f"{t_forward:.3f}", f"{t_backward:.3f}", "rd->wgs, wgs->rd")
