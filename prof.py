import sys
import quarnel.geometry as g
a = g.Line((0.5, 1.5), (7.25, 3.0)); b = g.Line((1.0, 4.0), (6.0, -2.0))
f = g.calculate_intersection_bounded_lines
n = int(sys.argv[1])
for _ in range(n): f(a, b)
