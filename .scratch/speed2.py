import math, random, time
from quarnel.geometry import Point, Polygon, circumference_is_clockwise
rng = random.Random(1)
for n in (100, 1000):
    angles = sorted(rng.uniform(0, 2*math.pi) for _ in range(n))
    pts = [Point(n*r*math.cos(a), n*r*math.sin(a)) for a, r in zip(angles, (rng.uniform(0.3, 1) for _ in angles))]
    p = Polygon(pts, surface_orientation=True)
    for name in ('_triangles', '_triangle_vertices_and_faces', '_to_trimesh', 'has_clockwise_circumference'):
        f = getattr(p, name)
        t = time.perf_counter(); f(); print(n, name, '%.4f' % (time.perf_counter() - t))
    t = time.perf_counter(); p.cross_sectional_area; print(n, 'area %.4f' % (time.perf_counter() - t))
    t = time.perf_counter(); p.centroid; print(n, 'centroid %.4f' % (time.perf_counter() - t))
