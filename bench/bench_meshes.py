"""Triangle meshes and patterns: native against plain Python, and pattern export against bare trimesh.

The vertex merge is timed on a 200x200 grid of triangles: the native merge
against the plain-Python merge through the same kind of grid index (the
literal scan of every stored vertex is quadratic and is timed on a small grid
only). The pattern export of 100x100 copies is timed against trimesh doing the
same instancing by hand: one geometry, one graph node per copy, one GLB.
"""

import numpy as np

import plain_meshes
from quarnel._vendor import trimesh
from quarnel.geometry import BidirectionalPattern, Material, Point, Triangle, TriangleAssembly, _GLTF

MERGE_GOAL = 10.0
EXPORT_GOAL = 1 / 1.2


def grid_triangles(n, point=Point, triangle=Triangle):
    """Two triangles per cell of an n x n grid of unit cells, in z = 0."""
    triangles = []
    for i in range(n):
        for j in range(n):
            a, b = point(float(i), float(j)), point(i + 1.0, float(j))
            c, d = point(i + 1.0, j + 1.0), point(float(i), j + 1.0)
            triangles.append(triangle(a, b, c))
            triangles.append(triangle(a, c, d))
    return triangles


def bare_trimesh_pattern(mesh, translations, nested=False):
    """One geometry and a node per copy; `nested` builds them in a scene of
    their own and merges it into the exported scene, as every composite
    object reaches the export."""
    scene = trimesh.Scene(base_frame="root")
    name = scene.add_geometry(mesh, node_name="base", geom_name="base")
    for k, (x, y, z) in enumerate(translations):
        matrix = np.identity(4)
        matrix[:3, 3] = (x, y, z)
        scene.graph.update(frame_to=f"copy{k}", frame_from="root", geometry=name, matrix=matrix)
    if nested:
        top = trimesh.Scene(base_frame="top")
        top.geometry.update(scene.geometry)
        top.graph.from_edgelist(scene.graph.to_edgelist())
        top.graph.update(frame_to="root", matrix=np.identity(4))
        scene = top
    return trimesh.exchange.gltf.export_glb(scene)


def run(report):
    report.section(f"TriangleAssembly vertex merge (plain / native; goal >= {MERGE_GOAL}x)")
    triangles = grid_triangles(200)
    native = TriangleAssembly(triangles)
    report.compare("200x200 grid, merge", native._get_vertices_and_faces,
                   lambda: plain_meshes.indexed_vertices_and_faces(triangles), MERGE_GOAL)
    plain = plain_meshes.TriangleAssembly(triangles, merge=plain_meshes.indexed_vertices_and_faces)
    report.compare("200x200 grid, _to_trimesh", native._to_trimesh, plain._to_trimesh, MERGE_GOAL)
    small = grid_triangles(20)
    report.compare("20x20 grid, literal scan", TriangleAssembly(small)._get_vertices_and_faces,
                   lambda: plain_meshes.scan_vertices_and_faces(small), MERGE_GOAL)
    report.compare("200x200 grid, no merge",
                   TriangleAssembly(triangles, skip_duplicate_vertices_check=True)._get_vertices_and_faces,
                   lambda: plain_meshes.scan_vertices_and_faces(triangles, True))

    report.section("Triangle measures (plain / native)")
    corners = (Point(0.1, 0.2, 0.0), Point(4.3, 0.5, 0.0), Point(0.7, 3.1, 0.0))
    native_triangle, plain_triangle = Triangle(*corners), plain_meshes.Triangle(*corners)
    report.compare("area()", native_triangle.area, plain_triangle.area)
    report.compare("centroid", lambda: native_triangle.centroid, lambda: plain_triangle.centroid)
    report.compare("moment_of_inertia", lambda: native_triangle.moment_of_inertia,
                   lambda: plain_triangle.moment_of_inertia)

    report.section(f"BidirectionalPattern export, 100x100 (bare trimesh / native; goal >= {EXPORT_GOAL:.2f}x)")
    tile = TriangleAssembly(grid_triangles(2), material=Material("tile"))
    pattern = BidirectionalPattern(tile, (1, 0, 0), (0, 1, 0), 100, 100, 3.0, 3.0)
    mesh = tile._to_trimesh()
    translations = [tuple(child._transformation[:3, 3]) for child in pattern.children[1:]]
    report.compare("to_gltf vs flat scene", lambda: _GLTF.to_gltf(pattern),
                   lambda: bare_trimesh_pattern(mesh, translations), EXPORT_GOAL)
    report.compare("to_gltf vs nested scene", lambda: _GLTF.to_gltf(pattern),
                   lambda: bare_trimesh_pattern(mesh, translations, nested=True), EXPORT_GOAL)
    plain_pattern = plain_meshes.BidirectionalPattern(tile, (1, 0, 0), (0, 1, 0), 100, 100, 3.0, 3.0)
    report.compare("_to_trimesh vs plain", pattern._to_trimesh, plain_pattern._to_trimesh, 1.0)
