import timeit
from quarnel.geometry import Point, Polygon, Material, translation_matrix
pts = [Point(0,0),Point(1,0),Point(1,1),Point(0,1)]
m = Material("m")
p = Polygon(pts)
for name, f in [('material', lambda: Material("default-material")), ('matrix', lambda: translation_matrix((0,0,0))),
                ('construct with material', lambda: Polygon(pts, material=m)), ('verify', p._verify)]:
    n, t = timeit.Timer(f).autorange(); print(name, '%.1f us' % (t/n*1e6))
