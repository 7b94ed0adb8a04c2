import sys, random, math
sys.path.insert(0, 'bench')
import quarnel.geometry as g
import plain_polygon as pp
# stand-ins until the line functions exist: plain versions reading the module's Point
class Line(pp.Line):
    def __init__(self, a, b):
        self._transformation = g.np.identity(4)
        a = g.Point(*a); b = g.Point(*b)
        if a == b: raise ValueError("Start and end point may not coincide")
        self._orig_start_point = a; self._orig_end_point = b
    def _transformed(self, p):
        x, y, z, _ = self._transformation.dot(g.np.array([p.x, p.y, p.z, 1]))
        return g.Point(x, y, z)
pp.Point = g.Point
pp.Line = Line
g.Line = Line
g.point_is_on_bounded_line = pp.point_is_on_bounded_line
g.calculate_intersection_bounded_lines = pp.calculate_intersection_bounded_lines
P = g.Point
sq = g.Polygon([P(0,0),P(1,0),P(1,1),P(0,1)])
print([[tuple(q) for q in t.profile] for t in sq._triangles()])
print(sq._triangle_vertices_and_faces())
print(sq.cross_sectional_area, sq.centroid, sq.moment_of_inertia)
L = g.Polygon([P(*c) for c in [(0, 0), (2, 0), (2, 1), (1, 1), (1, 2), (0, 2)]])
print(L.cross_sectional_area, L.centroid, L.moment_of_inertia)
for bad in [[(0, 0), (1, 1), (1, 0), (0, 1)], [(0, 0), (4, 0), (4, 2), (2, 0)], [(0,0),(1,0),(2,0)], [(0,0),(1,0),(2,0),(1,0.00001)], [(0,0)], []]:
    try: g.Polygon([P(*c) for c in bad]); print('ok?')
    except Exception as e: print(type(e).__name__, e)
print(g.Triangle(P(0,0),P(4,0),P(0,3)).moment_of_inertia)
I = g.Polygon([P(*c) for c in [(0,0),(10,0),(10,1),(6,1),(6,9),(10,9),(10,10),(0,10),(0,9),(4,9),(4,1),(0,1)]])
print(I.cross_sectional_area, I.centroid, I.moment_of_inertia)
r = g.Polygon([P(0,0),P(4,0),P(4,2),P(0,2)])
print(r.moment_of_inertia, 4*8/12, 2*64/12)
import time
n=60
pts=[P(math.cos(2*math.pi*k/n)*(1+0.5*(k%2)), math.sin(2*math.pi*k/n)*(1+0.5*(k%2))) for k in range(n)]
t=time.time(); poly=g.Polygon(pts); print('construct', time.time()-t)
t=time.time(); tr=poly._triangles(); print('tri', time.time()-t, len(tr))
