"""Group transforms: native against plain Python calling numpy the same way.

The work is numpy's, so the goal is parity (ratio >= 1.0). The first block
gives the plain class plain-Python matrix functions; the second gives it the
module's own, so that only the method layer differs.
"""

import plain_group
import quarnel.geometry as geometry
from quarnel.geometry import Group

GOAL = 1.0

CASES = [
    ("translate((1, 2, 3))", lambda g: g.translate((1, 2, 3))),
    ("rotate(0.5, (0, 0, 1))", lambda g: g.rotate(0.5, (0, 0, 1))),
    ("rotate(0.5, (0, 0, 1), p)", lambda g: g.rotate(0.5, (0, 0, 1), (1, 0, 0))),
]


def compare_block(report, title, functions):
    report.section(f"{title} (plain / native; goal >= {GOAL}x)")
    native = Group([])
    plain = plain_group.Group([], functions=functions)
    for name, operation in CASES:
        report.compare(name, lambda: operation(native), lambda: operation(plain), GOAL)
    report.compare("Group([])", lambda: Group([]), lambda: plain_group.Group([], functions=functions), GOAL)


def run(report):
    compare_block(report, "Group, plain matrix functions", None)
    compare_block(report, "Group, both on the module's matrix functions", vars(geometry))
