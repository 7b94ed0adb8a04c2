"""Plain-Python OBJ/MTL readers and imported meshes of quarnel.geometry.

The reference of the native readers (the oracle of their tests and the
baseline of their benchmark). Face references follow OBJ: 1 is the first
vertex of the text, -1 the last vertex read so far; 0 and references past
the vertices raise ValueError naming the reference and its line.
"""

from typing import List, Optional, TextIO, Tuple

from quarnel._vendor import trimesh
from quarnel.core import Color
from quarnel.geometry import Group, Material, TransformableObject

__all__ = [
    "_parse_vertices_and_faces_from_obj",
    "_parse_vertices_and_grouped_faces_from_obj",
    "_parse_obj_material_library",
    "_Mesh",
    "_MeshAssembly",
]


class _References:
    """Turns the corner tokens of faces into 0-based vertex indices."""

    def __init__(self, vertices):
        self.vertices = vertices
        self.pending = []  # (reference, line number) past the vertices read so far

    def index(self, corner, line_number):
        reference = int(corner.split("/")[0])
        read = len(self.vertices)
        if reference > 0:
            if reference > read:
                # OBJ may name a vertex that the text gives further on
                self.pending.append((reference, line_number))
            return reference - 1
        if reference < 0:
            if -reference > read:
                raise ValueError(
                    f"face reference {reference} on line {line_number} is out of range: "
                    f"{read} vertices read so far")
            return read + reference
        raise ValueError(f"face reference 0 on line {line_number} is invalid: references count from 1")

    def check(self):
        total = len(self.vertices)
        for reference, line_number in self.pending:
            if reference > total:
                raise ValueError(
                    f"face reference {reference} on line {line_number} is out of range: "
                    f"the text has {total} vertices")

    def fan(self, corners, line_number, faces):
        for i in range(1, len(corners) - 1):
            faces.append([self.index(corners[0], line_number), self.index(corners[i], line_number),
                          self.index(corners[i + 1], line_number)])


def _parse_vertices_and_faces_from_obj(file: TextIO) -> Tuple[list, list]:
    """Method to parse vertices and faces from .obj file."""
    vertices = []
    faces = []
    references = _References(vertices)
    for line_number, line in enumerate(file.readlines(), start=1):
        tokens = line.split()
        if not tokens:
            continue
        keyword = tokens[0]
        if keyword == "v":
            vertices.append([float(tokens[1]), float(tokens[2]), float(tokens[3])])
        elif keyword == "f":
            references.fan(tokens[1:], line_number, faces)
    references.check()
    return vertices, faces


def _parse_vertices_and_grouped_faces_from_obj(
    file: TextIO,
) -> Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]:
    """Method to parse vertices and faces from .obj file."""
    vertices = []
    faces_by_group = []
    faces = []
    material_name = None
    references = _References(vertices)
    for line_number, line in enumerate(file.readlines(), start=1):
        tokens = line.split()
        if not tokens:
            continue
        keyword = tokens[0]
        if keyword == "v":
            vertices.append([float(tokens[1]), float(tokens[2]), float(tokens[3])])
        elif keyword == "f":
            references.fan(tokens[1:], line_number, faces)
        elif keyword == "g":
            if faces:
                faces_by_group.append((faces, material_name))
                faces = []
                material_name = None
        elif keyword == "usemtl":
            material_name = tokens[1]
    if faces:
        faces_by_group.append((faces, material_name))
    references.check()
    return vertices, faces_by_group


def _parse_obj_material_library(file: TextIO) -> dict:
    """This method parses the material library of an obj file (mtllib, extension .mtl)"""
    result = {}
    material_name = None
    material_properties = {}
    for line in file.readlines():
        tokens = line.split()
        if not tokens:
            continue
        keyword = tokens[0]
        if keyword == "newmtl":
            if material_name and material_properties:
                result[material_name] = material_properties
            material_name = tokens[1]
            material_properties = {}
        elif keyword in ("Ka", "Kd", "Ks"):
            material_properties[keyword] = (float(tokens[1]), float(tokens[2]), float(tokens[3]))
        elif keyword in ("Ns", "d", "Tr", "Ni", "illum"):
            material_properties[keyword] = float(tokens[1])
    if material_name is not None:
        result[material_name] = material_properties
    return result


class _Mesh(TransformableObject):
    def __init__(self, vertices, faces, material=None, *, identifier=None):
        super().__init__(identifier=identifier)
        self._vertices = vertices
        self._faces = faces
        self.material = material if material else Material("default-material")

    @classmethod
    def from_obj(cls, file, material=None, *, identifier=None):
        vertices, faces = _parse_vertices_and_faces_from_obj(file)
        return cls(vertices=vertices, faces=faces, material=material, identifier=identifier)

    def _to_trimesh(self):
        visual = self.material._to_trimesh(len(self._vertices))
        return trimesh.Trimesh(vertices=self._vertices, faces=self._faces, visual=visual, process=False)


class _MeshAssembly(Group):
    def __init__(self, meshes, *, identifier=None):
        super().__init__(objects=meshes, identifier=identifier)

    @classmethod
    def from_obj(cls, file, material_library=None, default_material=None, *, identifier=None):
        vertices, groups = _parse_vertices_and_grouped_faces_from_obj(file)
        meshes = []
        if material_library:
            materials = _parse_obj_material_library(material_library)
            for faces, material_name in groups:
                properties = materials.get(material_name) if material_name is not None else None
                if properties is not None and "Kd" in properties:
                    kd = properties["Kd"]
                    color = Color(int(kd[0] * 255), int(kd[1] * 255), int(kd[2] * 255))
                    material = Material("mesh_material", color=color)
                    meshes.append(_Mesh(vertices=vertices, faces=faces, material=material))
                else:
                    # a group the library does not colour takes the default
                    meshes.append(_Mesh(vertices=vertices, faces=faces, material=default_material))
        else:
            for faces, _ in groups:
                meshes.append(_Mesh(vertices=vertices, faces=faces, material=default_material))
        return cls(meshes=meshes, identifier=identifier)
