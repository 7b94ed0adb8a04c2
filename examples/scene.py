"""Build a small scene of grouped, coloured boxes and export it as a GLB file.

    python examples/scene.py OUT.glb

The scene is a pavilion: a floor slab, a row of columns, a roof and a glass
wall, with a row of bollards in front of it. The floor, the roof and the glass
carry identifiers, so the file names those nodes by them; the columns and the
column group have none and stay unnamed. The bollards are a LinearPattern of
one block: the file holds the block's mesh once and one node per bollard,
named bollard-1 to bollard-5. A sculpture beside the pavilion is read from
OBJ text with an MTL material library (written out below), one mesh per
group of faces, each coloured from the library.

Behind the pavilion stands a gazebo built from the module's own solids: a
square beam as its plinth, a ring of six circular columns,
a torus as ring beam, a revolved arc as dome, a cone as spire with a sphere
on top, an arch extruded along an arc, and a bench extruded from a polygon.
Coordinate axes mark the scene's origin.

At x = 7 stands the cross-section of an I-shaped steel profile, a Polygon:
the script prints its area, centroid and second moments of area, and the
file holds its triangulated face as a node named I-profile.
"""

import io
import json
import struct
import sys

from quarnel._vendor import trimesh
import math

from quarnel.geometry import (Arc, ArcExtrusion, CartesianAxes, CircularExtrusion, Cone, Group, Line, LinearPattern,
                              Material, Point, Polygon, Sphere, SquareBeam, Torus, TransformableObject, Vector, _GLTF,
                              _MeshAssembly)


class Block(TransformableObject):
    """An axis-aligned box of the given extents, centred on the origin."""

    def __init__(self, extents, material, *, identifier=None):
        super().__init__(identifier=identifier)
        self.extents = extents
        self.material = material

    def _to_trimesh(self):
        mesh = trimesh.creation.box(extents=self.extents)
        mesh.visual = self.material._to_trimesh(len(mesh.vertices))
        return mesh


# A pyramid on a square plinth, as Wavefront OBJ text and its material library;
# every face is wound counter-clockwise seen from outside, the front face of glTF.
SCULPTURE_OBJ = """\
# sculpture: a plinth and a pyramid
v -0.4 0.0 -0.4
v 0.4 0.0 -0.4
v 0.4 0.0 0.4
v -0.4 0.0 0.4
v -0.4 0.3 -0.4
v 0.4 0.3 -0.4
v 0.4 0.3 0.4
v -0.4 0.3 0.4
g plinth
usemtl stone
f 1 2 3 4
f 5 8 7 6
f 1 5 6 2
f 2 6 7 3
f 3 7 8 4
f 4 8 5 1
g pyramid
usemtl bronze
v 0.0 1.5 0.0
f -1 -4 -5
f -1 -3 -4
f -1 -2 -3
f -1 -5 -2
"""
SCULPTURE_MTL = """\
newmtl stone
Kd 0.62 0.6 0.55
newmtl bronze
Kd 0.55 0.35 0.2
Ns 40
"""


def build_pavilion():
    concrete = Material("concrete", density=2400, color=(180, 180, 175), roughness=0.9, metalness=0.0)
    steel = Material("steel", density=7850, color="#44546a", roughness=0.3, metalness=0.9)
    glass = Material("glass", color=(170, 210, 230), roughness=0.05, metalness=0.1, opacity=0.35)

    floor = Block((12.0, 0.3, 6.0), concrete, identifier="floor slab")

    columns = []
    for i in range(4):
        column = Block((0.3, 3.0, 0.3), steel)
        column.translate((-4.5 + 3.0 * i, 1.65, -2.5))
        columns.append(column)
    colonnade = Group(columns)

    roof = Block((12.0, 0.25, 6.0), concrete, identifier="roof")
    roof.translate((0.0, 3.275, 0.0))

    pane = Block((9.0, 3.0, 0.02), glass, identifier="glass wall")
    pane.translate((0.0, 1.65, 2.5))

    structure = Group([floor, colonnade, roof], identifier="structure")

    bollard = Block((0.2, 0.8, 0.2), steel, identifier="bollard")
    bollard.translate((-4.0, 0.4, 4.5))
    bollards = LinearPattern(bollard, (1, 0, 0), 5, 2.0)

    sculpture = _MeshAssembly.from_obj(io.StringIO(SCULPTURE_OBJ), io.StringIO(SCULPTURE_MTL), identifier="sculpture")
    sculpture.translate((5.0, 0.15, 1.0))
    return structure, Group([pane]), bollards, sculpture


def build_gazebo():
    """A gazebo of the module's solids, centred at (0, 0, -8), its axis along +y."""
    stone = Material("stone", density=2600, color=(200, 190, 170), roughness=0.8, metalness=0.0)
    copper = Material("copper", density=8960, color=(72, 160, 130), roughness=0.4, metalness=0.8)
    wood = Material("wood", density=600, color=(150, 100, 60), roughness=0.9, metalness=0.0)

    plinth = SquareBeam(5.0, 0.4, 5.0, material=stone, identifier="plinth")
    plinth.translate((0.0, 0.2, 0.0))

    # six columns on a circle of radius 2
    columns = []
    for i in range(6):
        angle = i * math.pi / 3
        x, z = 2.0 * math.cos(angle), 2.0 * math.sin(angle)
        columns.append(CircularExtrusion(0.25, Line(Point(x, 0.4, z), Point(x, 3.0, z)), material=stone))
    colonnade = Group(columns, identifier="colonnade")

    ring_beam = Torus(0.15, 2.0, material=copper, identifier="ring beam")
    ring_beam.translate((0.0, 3.0, 0.0))

    dome = Arc((0, 0), (2.2, 0), (0, 2.2), n_segments=40).revolve(material=copper, identifier="dome")
    dome.translate((0.0, 3.0, 0.0))

    spire = Cone(0.3, 1.2, origin=Point(0.0, 5.2, 0.0), orientation=Vector(0, 1, 0), material=copper,
                 identifier="spire")
    finial = Sphere(Point(0.0, 6.5, 0.0), 0.12, 16, 12, copper, identifier="finial")

    # an arch over the entrance: a 0.3 x 0.3 section swept along a half circle
    section = [Point(-0.15, -0.15), Point(-0.15, 0.15), Point(0.15, 0.15), Point(0.15, -0.15), Point(-0.15, -0.15)]
    arch = ArcExtrusion(section, Arc((0, 0), (1.2, 0), (-1.2, 0), False), n_segments=16, material=stone,
                        identifier="arch")
    arch.rotate(math.pi, Vector(1, 0, 0)).translate((0.0, 0.4, 3.0))

    bench = Polygon([Point(0, 0), Point(1.6, 0), Point(1.6, 0.4), Point(0, 0.4)]).extrude(
        Line(Point(0, 0, 0), Point(0, 0, 0.45)), material=wood, identifier="bench")
    bench.rotate(-math.pi / 2, Vector(1, 0, 0)).translate((-0.8, 0.4, -1.0))

    gazebo = Group([plinth, colonnade, ring_beam, dome, spire, finial, arch, bench], identifier="gazebo")
    gazebo.translate((0.0, 0.0, -8.0))
    return gazebo, CartesianAxes(axis_length=1.5)


def build_profile():
    """An I-profile 0.3 high: flanges 0.2 x 0.02, web 0.01 thick, standing in the x-y plane."""
    steel = Material("profile steel", density=7850, color=(150, 60, 40), roughness=0.4, metalness=0.8)
    b, h, tf, tw = 0.2, 0.3, 0.02, 0.01
    outline = [
        (0, 0), (b, 0), (b, tf), ((b + tw) / 2, tf), ((b + tw) / 2, h - tf), (b, h - tf), (b, h), (0, h),
        (0, h - tf), ((b - tw) / 2, h - tf), ((b - tw) / 2, tf), (0, tf),
    ]
    profile = Polygon([Point(x, y) for x, y in outline], material=steel, identifier="I-profile")
    profile.translate((7.0, 0.0, 0.0))
    return profile


def describe_profile(profile):
    """Area, centroid and second moments of area, as one line of text."""
    cx, cy = profile.centroid
    ix, iy = profile.moment_of_inertia
    return (
        f"I-profile: area {profile.cross_sectional_area:.6g}, centroid ({cx:.6g}, {cy:.6g}), "
        f"Ix {ix:.6g}, Iy {iy:.6g}"
    )


def count_nodes(glb):
    """The number of nodes, and of named nodes, in a GLB file's JSON chunk."""
    (json_length,) = struct.unpack_from("<I", glb, 12)
    nodes = json.loads(glb[20 : 20 + json_length]).get("nodes", [])
    return len(nodes), sum("name" in node for node in nodes)


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} OUT.glb", file=sys.stderr)
        return 2
    profile = build_profile()
    print(describe_profile(profile))
    objects = [*build_pavilion(), *build_gazebo(), profile]
    glb = _GLTF.to_gltf(*objects).getvalue()
    with open(argv[1], "wb") as out:
        out.write(glb)
    nodes, named = count_nodes(glb)
    print(f"wrote {argv[1]}: {len(glb)} bytes, {nodes} nodes ({named} named)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
