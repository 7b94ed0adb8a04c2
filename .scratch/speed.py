import math, random, time
from quarnel.geometry import Point, Polygon
class Slow(Polygon): pass
rng = random.Random(1)
for n in (100, 1000, 5000):
    angles = sorted(rng.uniform(0, 2*math.pi) for _ in range(n))
    pts = [Point(n*r*math.cos(a), n*r*math.sin(a)) for a, r in zip(angles, (rng.uniform(0.3, 1) for _ in angles))]
    t = time.perf_counter(); p = Polygon(pts); t1 = time.perf_counter() - t
    t = time.perf_counter(); tr = p._triangles(); t2 = time.perf_counter() - t
    t = time.perf_counter(); m = p.moment_of_inertia; t3 = time.perf_counter() - t
    print(n, 'construct %.4f tri %.4f moi %.4f' % (t1, t2, t3), len(tr))
    if n <= 100:
        t = time.perf_counter(); s = Slow(pts); print(' slow construct %.4f' % (time.perf_counter() - t))
        t = time.perf_counter(); s._triangles(); print(' slow tri %.4f' % (time.perf_counter() - t))
