"""GLB export of a group of N boxes: _GLTF.to_gltf against the same scene built
with trimesh directly (goal: at most 20% slower, linear growth in N)."""

import plain_gltf
from quarnel._vendor import trimesh
from quarnel.geometry import Group, Material, TransformableObject, _GLTF

SIZES = (100, 1000, 10000)
MAX_OVERHEAD = 0.20


class Leaf(TransformableObject):
    def __init__(self, material):
        super().__init__()
        self.material = material

    def _to_trimesh(self):
        mesh = trimesh.creation.box()
        mesh.visual = self.material._to_trimesh(len(mesh.vertices))
        return mesh


def make_group(n):
    material = Material("box")
    leaves = []
    for i in range(n):
        leaf = Leaf(material)
        leaf.translate((2.0 * (i % 100), 2.0 * (i // 100), 0.0))
        leaves.append(leaf)
    return Group(leaves)


def run(report):
    print(f"\nGLB export of a group of N boxes (native / plain; goal <= {1 + MAX_OVERHEAD:.2f}x, linear)")
    print(f"  {'N':>6} {'native':>12} {'plain':>12} {'native/plain':>13} {'growth native':>14} {'growth plain':>13}")
    previous = None
    for n in SIZES:
        group = make_group(n)
        matrices = [leaf._transformation for leaf in group.children]
        number = 1 if n >= 1000 else None
        t_native = report.best(lambda: _GLTF.to_gltf(group), number=number)
        t_plain = report.best(lambda: plain_gltf.export_group(matrices), number=number)
        ratio = t_native / t_plain
        mark = "  ok" if ratio <= 1 + MAX_OVERHEAD else "  over goal"
        growth = ""
        if previous is not None:
            growth = f"{t_native / previous[0]:>13.1f}x {t_plain / previous[1]:>12.1f}x"
        else:
            growth = f"{'':>14} {'':>13}"
        print(f"  {n:>6} {t_native * 1e3:>9.1f} ms {t_plain * 1e3:>9.1f} ms {ratio:>12.3f}x {growth}{mark}")
        previous = (t_native, t_plain)
