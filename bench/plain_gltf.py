"""The scene of bench_gltf built and exported directly with trimesh by plain Python.

A group of box meshes, each with its own PBR material visual and placement,
assembled into a sub-scene, merged into the export scene and written as GLB
with the same node-naming post-processor.
"""

import io
import logging
import math
import uuid

import numpy as np
import trimesh

trimesh_logger = logging.getLogger("trimesh")


def box_visual(n_vertices, color=(221, 221, 221), opacity=1.0):
    r, g, b = color
    material = trimesh.visual.material.PBRMaterial(
        name="box",
        metallicFactor=0.5,
        roughnessFactor=1.0,
        alphaMode="OPAQUE" if math.isclose(opacity, 1) else "BLEND",
        alphaCutoff=1.0,
        baseColorFactor=[r / 255, g / 255, b / 255, opacity],
        doubleSided=True,
    )
    visual = trimesh.visual.TextureVisuals(material=material)
    visual.uv = np.zeros((n_vertices, 2))
    return visual


def box_mesh():
    mesh = trimesh.creation.box()
    mesh.visual = box_visual(len(mesh.vertices))
    return mesh


def postprocess_tree(tree):
    use_default_identifiers = True
    for node in tree["nodes"]:
        if "extras" not in node:
            continue
        if "explicit-identifier" in node["extras"]:
            use_default_identifiers = False
            break
    for node in tree["nodes"]:
        del node["name"]
        if "extras" not in node:
            continue
        explicit = node["extras"].pop("explicit-identifier", None)
        default = node["extras"].pop("default-identifier", None)
        if use_default_identifiers and default:
            node["name"] = default
        elif explicit:
            node["name"] = explicit
        if not node["extras"]:
            del node["extras"]
    return tree


def export_group(matrices):
    """GLB bytes of one group holding a box at each of the given placements."""
    trimesh_logger.disabled = True
    try:
        group = trimesh.Scene(base_frame=uuid.uuid4().hex)
        for matrix in matrices:
            name = uuid.uuid4().hex
            group.add_geometry(box_mesh(), node_name=name, geom_name=name, transform=matrix,
                               metadata={"default-identifier": "Leaf"})
        scene = trimesh.Scene(base_frame=uuid.uuid4().hex)
        root = group.graph.base_frame
        scene.geometry.update(group.geometry)
        scene.graph.from_edgelist(group.graph.to_edgelist())
        scene.graph.update(frame_to=root, matrix=np.identity(4), metadata={"default-identifier": "Group"})
        glb = trimesh.exchange.gltf.export_glb(scene, tree_postprocessor=postprocess_tree)
        stream = io.BytesIO()
        stream.write(glb)
        return stream.getvalue()
    finally:
        trimesh_logger.disabled = False
