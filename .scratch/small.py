import timeit
from quarnel.geometry import Point, Polygon
class Slow(Polygon): pass
pts = [Point(0,0),Point(1,0),Point(1,1),Point(0,1)]
for cls in (Polygon, Slow):
    n, t = timeit.Timer(lambda: cls(pts)).autorange(); print(cls.__name__, 'construct %.1f us' % (t/n*1e6))
    p = cls(pts)
    n, t = timeit.Timer(lambda: p._triangles()).autorange(); print(cls.__name__, 'triangles %.1f us' % (t/n*1e6))
    n, t = timeit.Timer(lambda: p.moment_of_inertia).autorange(); print(cls.__name__, 'moi %.1f us' % (t/n*1e6))
