"""Vector operations: native against plain Python (goals: the arithmetic and comparisons at least 1.25x, the
others no slower)."""

import plain_vector
from quarnel.geometry import Vector

ARITHMETIC_GOAL = 1.25
GOAL = 1.0
ARITHMETIC = {"a + b", "a * 3", "3 * a", "a.dot(b)", "a.cross(b)", "a == b"}


def run(report):
    report.section("Vector (plain / native; goal >= 1.25x for the arithmetic, else >= 1.0x)")
    for name, make in (("native", Vector), ("plain", plain_vector.Vector)):
        globals()[name] = (make(1.5, 2.5, 3.5), make(0.5, -1.5, 2.0))
    a, b = globals()["native"]
    p, q = globals()["plain"]
    cases = [
        ("construction", lambda: Vector(1.5, 2.5, 3.5), lambda: plain_vector.Vector(1.5, 2.5, 3.5)),
        ("a + b", lambda: a + b, lambda: p + q),
        ("a * 3", lambda: a * 3, lambda: p * 3),
        ("3 * a", lambda: 3 * a, lambda: 3 * p),
        ("a.dot(b)", lambda: a.dot(b), lambda: p.dot(q)),
        ("a.cross(b)", lambda: a.cross(b), lambda: p.cross(q)),
        ("a == b", lambda: a == b, lambda: p == q),
        ("a.magnitude", lambda: a.magnitude, lambda: p.magnitude),
        ("a[1]", lambda: a[1], lambda: p[1]),
        ("tuple(a)", lambda: tuple(a), lambda: tuple(p)),
    ]
    for name, native, plain in cases:
        report.compare(name, native, plain, ARITHMETIC_GOAL if name in ARITHMETIC else GOAL)
