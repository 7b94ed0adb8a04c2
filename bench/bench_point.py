"""Point operations: native against plain Python (goals: the arithmetic and comparisons at least 1.25x, the
others no slower)."""

import plain_point
from quarnel.geometry import Point

ARITHMETIC_GOAL = 1.25
GOAL = 1.0
ARITHMETIC = {"a == b", "a != b", "a.vector_to(b)", "a.vector_to(tuple)"}


def run(report):
    report.section("Point (plain / native; goal >= 1.25x for the arithmetic, else >= 1.0x)")
    a, b = Point(1.5, 2.5, 3.5), Point(1.5, 2.5, 3.50001)
    p, q = plain_point.Point(1.5, 2.5, 3.5), plain_point.Point(1.5, 2.5, 3.50001)
    target = (0.5, -1.5, 2.0)
    cases = [
        ("construction", lambda: Point(1.5, 2.5, 3.5), lambda: plain_point.Point(1.5, 2.5, 3.5)),
        ("construction (2 args)", lambda: Point(1, 2), lambda: plain_point.Point(1, 2)),
        ("a == b", lambda: a == b, lambda: p == q),
        ("a != b", lambda: a != b, lambda: p != q),
        ("a.vector_to(b)", lambda: a.vector_to(b), lambda: p.vector_to(q)),
        ("a.vector_to(tuple)", lambda: a.vector_to(target), lambda: p.vector_to(target)),
        ("a.x", lambda: a.x, lambda: p.x),
        ("tuple(a)", lambda: tuple(a), lambda: tuple(p)),
    ]
    for name, native, plain in cases:
        report.compare(name, native, plain, ARITHMETIC_GOAL if name in ARITHMETIC else GOAL)
