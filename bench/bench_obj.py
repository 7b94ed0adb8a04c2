"""OBJ reading: the native reader against trimesh's own OBJ loader and the plain-Python reader.

The text is a 200,000-face grid mesh with a group and a material name, read
from an in-memory text stream each time.
"""

import io

import plain_obj
import quarnel.geometry as geometry
from quarnel._vendor import trimesh

GOAL = 1.0


def grid_obj(cells):
    """A grid of cells x cells squares, two triangles each, as OBJ text."""
    side = cells + 1
    lines = ["# grid", "o grid", "g surface", "usemtl grey"]
    lines += [f"v {i * 0.5:.6f} {j * 0.25:.6f} {(i * j) % 7 * 0.125:.6f}" for i in range(side) for j in range(side)]
    for i in range(cells):
        for j in range(cells):
            a = i * side + j + 1
            lines.append(f"f {a} {a + side} {a + side + 1}")
            lines.append(f"f {a} {a + side + 1} {a + 1}")
    return "\n".join(lines) + "\n"


def run(report):
    text = grid_obj(317)  # 2 * 317 * 317 = 200,978 faces
    report.section(f"OBJ reading, {2 * 317 * 317} faces (other / native; goal >= {GOAL}x)")
    native = geometry._parse_vertices_and_faces_from_obj
    report.compare("vs trimesh load_obj", lambda: native(io.StringIO(text)),
                   lambda: trimesh.exchange.obj.load_obj(io.StringIO(text)), GOAL)
    report.compare("vs plain reader", lambda: native(io.StringIO(text)),
                   lambda: plain_obj._parse_vertices_and_faces_from_obj(io.StringIO(text)), GOAL)
    grouped = geometry._parse_vertices_and_grouped_faces_from_obj
    report.compare("grouped vs plain", lambda: grouped(io.StringIO(text)),
                   lambda: plain_obj._parse_vertices_and_grouped_faces_from_obj(io.StringIO(text)), GOAL)
