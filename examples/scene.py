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
"""

import io
import json
import struct
import sys

from quarnel._vendor import trimesh
from quarnel.geometry import Group, LinearPattern, Material, TransformableObject, _GLTF, _MeshAssembly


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


# A pyramid on a square plinth, as Wavefront OBJ text and its material library.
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
f -1 -5 -4
f -1 -4 -3
f -1 -3 -2
f -1 -2 -5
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


def count_nodes(glb):
    """The number of nodes, and of named nodes, in a GLB file's JSON chunk."""
    (json_length,) = struct.unpack_from("<I", glb, 12)
    nodes = json.loads(glb[20 : 20 + json_length]).get("nodes", [])
    return len(nodes), sum("name" in node for node in nodes)


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} OUT.glb", file=sys.stderr)
        return 2
    objects = build_pavilion()
    glb = _GLTF.to_gltf(*objects).getvalue()
    with open(argv[1], "wb") as out:
        out.write(glb)
    nodes, named = count_nodes(glb)
    print(f"wrote {argv[1]}: {len(glb)} bytes, {nodes} nodes ({named} named)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
