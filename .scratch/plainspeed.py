import math, random, time, sys
sys.path.insert(0, 'bench')
import plain_polygon as pp
rng = random.Random(1)
for n in (100, 200):
    angles = sorted(rng.uniform(0, 2*math.pi) for _ in range(n))
    pts = [pp.Point(n*r*math.cos(a), n*r*math.sin(a)) for a, r in zip(angles, (rng.uniform(0.3, 1) for _ in angles))]
    p = pp.Polygon(pts, verify=False)
    t = time.perf_counter(); tr = p._triangles(); print(n, 'plain tri %.3f' % (time.perf_counter() - t))
