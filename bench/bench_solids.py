"""A scene of 1,000 mixed solids, built and exported as GLB, against bare trimesh.

The native side builds the solids with the module (arcs, revolved arcs,
cones, spheres, tori, circular extrusions and square beams) and exports them
with _GLTF.to_gltf; the reference makes the same meshes with trimesh's own
creation functions, places them in the same scene graph and exports it with
the same post-processor. The goal: the module within 1.3x of bare trimesh.
"""

import math

import numpy as np

import plain_gltf
import quarnel.geometry as geometry
from quarnel._vendor import trimesh

GOAL = round(1 / 1.3, 2)  # native within 1.3x of bare trimesh
COUNT = 1000
Z_TO_Y = trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0))


def positions():
    rng = np.random.default_rng(7)
    return [tuple(float(v) for v in rng.uniform(-50, 50, 3)) for _ in range(COUNT)]


def native_scene(places):
    g = geometry
    solids = []
    for i, (x, y, z) in enumerate(places):
        kind = i % 7
        if kind == 6:
            solids.append(g.SquareBeam(1, 0.5, 2).translate((x, y, z)))
        elif kind == 0:
            solids.append(g.Sphere(g.Point(x, y, z), 0.5, 12, 8))
        elif kind == 1:
            solids.append(g.CircularExtrusion(0.4, g.Line(g.Point(x, y, z), g.Point(x, y, z + 2))))
        elif kind == 2:
            solids.append(g.Cone(1, 2, origin=g.Point(x, y, z)))
        elif kind == 3:
            solids.append(g.Torus(0.2, 1).translate((x, y, z)))
        elif kind == 4:
            solids.append(g.Arc((0, 0), (1, 0), (0, 1)).revolve().translate((x, y, z)))
        else:
            solids.append(g.Line(g.Point(1, 0), g.Point(0, 1)).revolve().translate((x, y, z)))
    return g._GLTF.to_gltf(*solids).getvalue()


def visual(n_vertices):
    return plain_gltf.box_visual(n_vertices)


def revolved(profile, angle=2 * math.pi):
    mesh = trimesh.creation.revolve(profile, angle=angle, sections=60, transform=Z_TO_Y, process=False)
    mesh.visual = visual(len(mesh.vertices))
    return mesh


def arc_profile(centre, start_angle, sweep, n=20):
    cx, cy = centre
    return [(cx + math.cos(start_angle + sweep * i / (n - 1)), cy + math.sin(start_angle + sweep * i / (n - 1)))
            for i in range(n)]


def sub_scene(parts):
    scene = trimesh.Scene(base_frame=plain_gltf.uuid.uuid4().hex)
    for mesh, matrix in parts:
        name = plain_gltf.uuid.uuid4().hex
        scene.add_geometry(mesh, node_name=name, geom_name=name, transform=matrix)
    return scene


def mesh(vertices, faces):
    result = trimesh.Trimesh(vertices=vertices, faces=faces, process=False)
    result.visual = visual(len(result.vertices))
    return result


def beam_parts():
    """The caps and sides of a 1 x 0.5 x 2 box standing on z = -1, as a beam's three meshes."""
    w, h, length = 0.5, 0.25, 2.0
    ring = [(-w, h), (w, h), (w, -h), (-w, -h)]
    bottom = mesh([(x, y, 0.0) for x, y in ring[::-1]], [[0, 2, 1], [0, 3, 2]])
    top = mesh([(x, y, 0.0) for x, y in ring], [[0, 2, 1], [0, 3, 2]])
    corners = [(x, y, 0.0) for x, y in ring] + [(x, y, length) for x, y in ring]
    faces = []
    for a in range(4):
        b = (a + 1) % 4
        faces += [[b, a, b + 4], [b + 4, a, a + 4]]
    lifted = translation(0, 0, length)
    return [(bottom, np.identity(4)), (mesh(corners, faces), np.identity(4)), (top, lifted)]


def translation(x, y, z):
    matrix = np.identity(4)
    matrix[:3, 3] = (x, y, z)
    return matrix


def bare_scene(places):
    trimesh_logger = plain_gltf.trimesh_logger
    trimesh_logger.disabled = True
    scene = trimesh.Scene(base_frame=plain_gltf.uuid.uuid4().hex)
    cone_turn = trimesh.transformations.rotation_matrix(math.pi / 2, (1, 0, 0))
    for i, (x, y, z) in enumerate(places):
        kind = i % 7
        labels = {"default-identifier": "Solid"}
        name = plain_gltf.uuid.uuid4().hex
        if kind == 0:
            mesh = trimesh.creation.uv_sphere(0.5, (12, 8))
            mesh.visual = visual(len(mesh.vertices))
            scene.add_geometry(mesh, node_name=name, geom_name=name, transform=translation(x, y, z), metadata=labels)
            continue
        if kind == 1:
            mesh = trimesh.creation.annulus(0.0, 0.2, height=2.0, transform=Z_TO_Y)
            mesh.visual = visual(len(mesh.vertices))
            matrix = trimesh.transformations.rotation_matrix(math.pi / 2, (1, 0, 0))
            matrix[:3, 3] = (x, y, z + 1)
            scene.add_geometry(mesh, node_name=name, geom_name=name, transform=matrix, metadata=labels)
            continue
        if kind == 6:
            part = sub_scene(beam_parts())
        elif kind == 2:
            turn = cone_turn.copy()
            turn[:3, 3] = (x, y, z)
            part = sub_scene([(revolved([(0, 0), (0.5, 0)]), turn), (revolved([(0.5, 0), (0, 2)]), turn)])
        elif kind == 3:
            part = sub_scene([(revolved(arc_profile((1, 0), -math.pi / 2, 1.5 * math.pi)), np.identity(4)),
                              (revolved(arc_profile((1, 0), 0, -math.pi / 2)), np.identity(4))])
        elif kind == 4:
            mesh = revolved(arc_profile((0, 0), 0, math.pi / 2))
            scene.add_geometry(mesh, node_name=name, geom_name=name, transform=translation(x, y, z), metadata=labels)
            continue
        else:
            mesh = revolved([(1, 0), (0, 1)])
            scene.add_geometry(mesh, node_name=name, geom_name=name, transform=translation(x, y, z), metadata=labels)
            continue
        root = part.graph.base_frame
        scene.geometry.update(part.geometry)
        scene.graph.from_edgelist(part.graph.to_edgelist())
        scene.graph.update(frame_to=root, frame_from=scene.graph.base_frame,
                           matrix={3: translation(x, y, z), 6: translation(x, y, z - 1)}.get(kind, np.identity(4)),
                           metadata=labels)
    glb = trimesh.exchange.gltf.export_glb(scene, tree_postprocessor=plain_gltf.postprocess_tree)
    trimesh_logger.disabled = False
    return glb


def run(report):
    places = positions()
    report.section(f"{COUNT} mixed solids, built and exported (bare trimesh / native; goal >= {GOAL:.2f}x)")
    report.compare("scene of solids to GLB", lambda: native_scene(places), lambda: bare_scene(places), GOAL)
