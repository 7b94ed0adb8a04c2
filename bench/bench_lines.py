"""Bounded intersections and the point-on-segment test over 100,000 random segment pairs: native against plain
Python (goals: bounded intersections 100x, the point-on-segment test 60x, the others 10x); and building a Line
from two points or two tuples against the same build in plain Python throughout (goal: 3x).

Each timed call handles the next 1,000 pairs, cycling through all 100,000, so the time shown is per 1,000 pairs.
The segments lie in a 100 x 100 square with lengths up to about 15, so that many bounding boxes overlap; a tenth
are translated lines, and a tenth of the points lie on their segment.
"""

import itertools

import numpy as np
import plain_lines
import plain_point
import plain_scene
import quarnel.geometry as geometry

GOAL = 10.0
GOALS = {"bounded_lines": 100.0, "point_is_on_bounded_line": 60.0}
BUILD_GOAL = 3.0
PAIRS = 100_000
CHUNK = 1_000


def segments(rng, count):
    starts = rng.uniform(0, 100, size=(count, 2))
    ends = starts + rng.uniform(-10, 10, size=(count, 2))
    return [(tuple(s), tuple(e)) for s, e in zip(starts.tolist(), ends.tolist())]


def build(module, rng):
    """Line pairs and (point, line) cases, made from the same random numbers for both modules."""
    first, second = segments(rng, PAIRS), segments(rng, PAIRS)
    moved = rng.uniform(size=PAIRS) < 0.1
    on_segment = rng.uniform(size=PAIRS) < 0.1
    t = rng.uniform(size=PAIRS).tolist()
    pairs, cases = [], []
    for i in range(PAIRS):
        a = module.Line(*first[i])
        if moved[i]:
            a.translate((1.5, -2.5, 0))
        b = module.Line(*second[i])
        pairs.append((a, b))
        (sx, sy), (ex, ey) = first[i]
        point = (sx + t[i] * (ex - sx), sy + t[i] * (ey - sy)) if on_segment[i] else second[i][0]
        cases.append((point, b if moved[i] else a))
    return pairs, cases


def cycling(function, items):
    chunks = itertools.cycle([items[i : i + CHUNK] for i in range(0, len(items), CHUNK)])

    def run():
        for arguments in next(chunks):
            function(*arguments)

    return run


def run(report):
    report.section(f"Line functions per {CHUNK} of {PAIRS} random pairs (plain / native; goal >= {GOAL}x unless named)")
    native_pairs, native_cases = build(geometry, np.random.default_rng(8))
    plain_pairs, plain_cases = build(plain_lines, np.random.default_rng(8))
    for label, name, native, plain in (
        ("bounded_lines", "calculate_intersection_bounded_lines", native_pairs, plain_pairs),
        ("point_is_on_bounded_line", "point_is_on_bounded_line", native_cases, plain_cases),
        ("bounded_line_extended_line", "calculate_intersection_bounded_line_extended_line", native_pairs, plain_pairs),
    ):
        goal = GOALS.get(label, GOAL)
        report.compare(
            label,
            cycling(getattr(geometry, name), native),
            cycling(getattr(plain_lines, name), plain),
            goal,
        )
    report.compare(
        "Line.find_overlap",
        cycling(lambda a, b: a.find_overlap(b), native_pairs),
        cycling(lambda a, b: a.find_overlap(b), plain_pairs),
        GOAL,
    )
    report.section(f"Building a Line (plain Python throughout / native; goal >= {BUILD_GOAL}x)")
    p, q = geometry.Point(0.5, 1.5), geometry.Point(2.5, 3.5)
    plain_p, plain_q = plain_point.Point(0.5, 1.5), plain_point.Point(2.5, 3.5)
    report.compare(
        "Line(p, q)", lambda: geometry.Line(p, q), lambda: plain_scene.Line(plain_p, plain_q), BUILD_GOAL
    )
    report.compare(
        "Line(tuple, tuple)",
        lambda: geometry.Line((0.5, 1.5), (2.5, 3.5)),
        lambda: plain_scene.Line((0.5, 1.5), (2.5, 3.5)),
        BUILD_GOAL,
    )
