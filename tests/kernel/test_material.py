"""Material: construction with its deprecated argument forms, and its trimesh visual."""

import collections
import inspect
import uuid
import warnings

import numpy as np
import pytest

import quarnel.geometry as geometry
from quarnel._vendor import trimesh
from quarnel.core import Color
from quarnel.geometry import Material

PBRMaterial = trimesh.visual.material.PBRMaterial

DEFAULT_KWDEFAULTS = {
    "threejs_type": "MeshStandardMaterial",
    "roughness": 1.0,
    "metalness": 0.5,
    "opacity": 1.0,
}


@pytest.fixture
def pbr_calls(monkeypatch):
    """Records the arguments of every PBRMaterial that the module creates."""
    calls = []
    def recording(*args, **kwargs):
        calls.append((args, kwargs))
        return PBRMaterial(*args, **kwargs)

    monkeypatch.setattr(trimesh.visual.material, "PBRMaterial", recording)
    return calls


def raw_init():
    return inspect.unwrap(Material.__init__)


# --- the class and its constructor --------------------------------------------


def test_class_namespace_holds_only_the_constructor_and_to_trimesh():
    # __slotnames__ is copyreg's cache, added once a material has been copied.
    own = set(vars(Material)) - {"__module__", "__qualname__", "__dict__", "__weakref__", "__doc__",
                                 "__static_attributes__", "__firstlineno__", "__slotnames__"}
    assert own == {"__init__", "_to_trimesh"}
    assert Material.__doc__ is None
    assert Material.__bases__ == (object,)
    assert Material.__module__ == "quarnel.geometry"


def test_constructor_is_the_raw_function_under_four_wrappers():
    chain = [Material.__init__]
    while hasattr(chain[-1], "__wrapped__"):
        chain.append(chain[-1].__wrapped__)
    assert len(chain) == 5
    raw = chain[-1]
    assert raw is raw_init()
    assert raw.__qualname__ == "Material.__init__"
    assert raw.__defaults__ == (None, None, None)
    assert raw.__kwdefaults__ == {**DEFAULT_KWDEFAULTS, "color": Color(221, 221, 221)}
    assert list(raw.__kwdefaults__) == [*DEFAULT_KWDEFAULTS, "color"]
    assert raw.__annotations__ == {
        "name": "str", "density": "float", "price": "float", "threejs_type": "str", "roughness": "float",
        "metalness": "float", "opacity": "float", "color": "Union[str, tuple[int, int, int], Color]",
        "return": "None",
    }
    parameters = inspect.signature(raw).parameters
    assert list(parameters) == ["self", "name", "density", "price", "threejs_type", "roughness", "metalness",
                                "opacity", "color"]
    assert [p.name for p in parameters.values() if p.kind is p.KEYWORD_ONLY] == [
        "threejs_type", "roughness", "metalness", "opacity", "color"]
    assert "threejs_type" in raw.__doc__ and "hex" in raw.__doc__ and "threejs_roughness" in raw.__doc__


def test_defaults_and_the_shared_colour_object():
    a, b = Material(), Material()
    assert (a.name, a.density, a.price) == (None, None, None)
    assert (a.roughness, a.metalness, a.opacity) == (1.0, 0.5, 1.0)
    assert type(a.color) is Color and a.color == (221, 221, 221)
    assert a.color is b.color is raw_init().__kwdefaults__["color"]


def test_arguments_are_stored_as_passed_in_constructor_order():
    name, density, price, colour = ["steel"], object(), object(), [1, 2, 3]
    m = Material(name, density, price, roughness="r", metalness=None, opacity=2, color=colour)
    assert list(vars(m)) == ["uuid", "name", "density", "price", "color", "roughness", "metalness", "opacity"]
    assert m.name is name and m.density is density and m.price is price and m.color is colour
    assert (m.roughness, m.metalness, m.opacity) == ("r", None, 2)


def test_every_material_gets_its_own_time_based_uuid():
    identities = [Material().uuid for _ in range(20)]
    assert all(isinstance(u, uuid.UUID) and u.version == 1 for u in identities)
    assert len(set(identities)) == 20


def test_threejs_type_keyword_is_accepted_and_not_stored():
    m = Material("a", threejs_type="MeshBasicMaterial")
    assert "threejs_type" not in vars(m)
    assert vars(m).keys() == vars(Material("a")).keys()


@pytest.mark.parametrize("former, present, value", [
    ("threejs_roughness", "roughness", 0.25),
    ("threejs_metalness", "metalness", 0.75),
    ("threejs_opacity", "opacity", 0.5),
])
def test_former_keyword_names_still_work_and_warn(former, present, value):
    with pytest.warns(DeprecationWarning, match=former):
        m = Material("a", **{former: value})
    assert getattr(m, present) == value
    assert not hasattr(m, former)


def test_positional_threejs_type_at_position_four_is_absorbed_with_a_warning():
    with pytest.warns(DeprecationWarning, match="threejs_type"):
        m = Material("a", 1.5, 9, "MeshStandardMaterial", roughness=0.3)
    assert (m.name, m.density, m.price, m.roughness) == ("a", 1.5, 9, 0.3)


def test_deprecations_are_handled_outermost_first():
    # The renamed-roughness wrapper is outermost and the removed-type wrapper
    # innermost, so their warnings come in that order.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = Material("a", 1, 2, "X", threejs_opacity=0.1, threejs_metalness=0.2, threejs_roughness=0.3)
    messages = [str(w.message) for w in caught]
    order = ["threejs_roughness", "threejs_metalness", "threejs_opacity", "threejs_type"]
    assert [next(word for word in order if word in text) for text in messages] == order
    assert (m.opacity, m.metalness, m.roughness, m.price) == (0.1, 0.2, 0.3, 2)


def test_current_calls_raise_no_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        Material("a", 1, 2, threejs_type="x", roughness=0.1, metalness=0.2, opacity=0.3, color="#fff")


@pytest.mark.parametrize("args, kwargs", [
    (("a", 1, 2, "type", "extra"), {}),
    ((), {"colour": (1, 2, 3)}),
    ((), {"roughness": 0.1, "threejs_roughness": 0.2}),
])
def test_binding_errors_raise_type_error(args, kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        with pytest.raises(TypeError):
            Material(*args, **kwargs)


# --- _to_trimesh --------------------------------------------------------------


def test_to_trimesh_annotations():
    assert Material._to_trimesh.__annotations__ == {"n_vertices": "int", "return": "trimesh.visual.TextureVisuals"}


def test_default_material_visual(pbr_calls):
    visual = Material()._to_trimesh(3)
    assert isinstance(visual, trimesh.visual.TextureVisuals)
    [(args, kwargs)] = pbr_calls
    assert args == ()
    assert list(kwargs) == ["name", "metallicFactor", "roughnessFactor", "alphaMode", "alphaCutoff",
                            "baseColorFactor", "doubleSided"]
    assert kwargs["name"] is None
    assert (kwargs["metallicFactor"], kwargs["roughnessFactor"]) == (0.5, 1.0)
    assert (kwargs["alphaMode"], kwargs["alphaCutoff"], kwargs["doubleSided"]) == ("OPAQUE", 1.0, True)
    factors = kwargs["baseColorFactor"]
    assert type(factors) is list and factors == [0.8666666666666667] * 3 + [1.0]
    assert all(type(value) is float for value in factors)
    assert isinstance(visual.material, PBRMaterial)
    assert visual.material.alphaMode == "OPAQUE" and visual.material.doubleSided is True
    assert visual.uv.shape == (3, 2) and visual.uv.dtype == np.float64 and not visual.uv.any()


@pytest.mark.parametrize("opacity, mode", [
    (1, "OPAQUE"),
    (1.0, "OPAQUE"),
    (1 + 1e-10, "OPAQUE"),
    (0.999999, "BLEND"),
    (0, "BLEND"),
    (1.5, "BLEND"),
])
def test_alpha_mode_from_opacity(pbr_calls, opacity, mode):
    Material(opacity=opacity)._to_trimesh(1)
    [(_, kwargs)] = pbr_calls
    assert kwargs["alphaMode"] == mode
    assert kwargs["alphaCutoff"] == 1.0
    assert kwargs["baseColorFactor"][3] is opacity


class NamedColour(str):
    pass


RGB = collections.namedtuple("RGB", "r g b")


@pytest.mark.parametrize("colour, expected", [
    ((255, 0, 0), [1.0, 0.0, 0.0]),
    (Color(0, 51, 255), [0.0, 0.2, 1.0]),
    (RGB(255, 255, 0), [1.0, 1.0, 0.0]),
    ("#ff0000", [1.0, 0.0, 0.0]),
    (NamedColour("#0000ff"), [0.0, 0.0, 1.0]),
    ((0.5, 0.5, 0.5), [0.5 / 255] * 3),
])
def test_colour_forms(pbr_calls, colour, expected):
    Material(color=colour, opacity=0.25)._to_trimesh(1)
    [(_, kwargs)] = pbr_calls
    assert kwargs["baseColorFactor"] == [*expected, 0.25]


@pytest.mark.parametrize("colour", [[255, 0, 0], None, 0xFF0000, b"#ff0000"])
def test_colour_that_is_neither_text_nor_tuple_is_not_implemented(colour):
    with pytest.raises(NotImplementedError) as caught:
        Material(color=colour)._to_trimesh(1)
    assert caught.value.args == ()


@pytest.mark.parametrize("colour", [(255, 0), (1, 2, 3, 4), ()])
def test_tuple_colour_needs_exactly_three_items(colour):
    with pytest.raises(ValueError):
        Material(color=colour)._to_trimesh(1)


def test_hex_text_is_read_by_the_current_color_class(monkeypatch):
    class TwoChannels(Color):
        @staticmethod
        def hex_to_rgb(text):
            return (1, 2)

    monkeypatch.setattr(geometry, "Color", TwoChannels)
    with pytest.raises(ValueError):
        Material(color="#ffffff")._to_trimesh(1)


@pytest.mark.parametrize("attributes, error", [
    ({"color": "not a colour"}, ValueError),
    ({"opacity": None}, TypeError),
    ({"color": ("a", 0, 0)}, TypeError),
])
def test_errors_propagate_and_leave_the_material_unchanged(attributes, error):
    m = Material("m")
    for key, value in attributes.items():
        setattr(m, key, value)
    before = dict(vars(m))
    with pytest.raises(error):
        m._to_trimesh(2)
    assert vars(m) == before


@pytest.mark.parametrize("n_vertices, shape", [(0, (0, 2)), (1, (1, 2)), (1000, (1000, 2))])
def test_uv_rows_follow_the_vertex_count(n_vertices, shape):
    uv = Material()._to_trimesh(n_vertices).uv
    assert uv.shape == shape and uv.dtype == np.float64 and not uv.any()


def test_negative_vertex_count_raises_numpy_error():
    with pytest.raises(ValueError):
        Material()._to_trimesh(-1)


def test_each_call_builds_new_objects_from_current_attributes():
    m = Material("m", color=(255, 0, 0))
    first, second = m._to_trimesh(3), m._to_trimesh(3)
    assert first is not second and first.material is not second.material
    m.color = (0, 0, 255)
    m.name = "renamed"
    third = m._to_trimesh(3)
    assert third.material.name == "renamed"
    assert list(third.material.baseColorFactor[:3]) == [0, 0, 255]
    assert list(first.material.baseColorFactor[:3]) == [255, 0, 0]


def test_module_numpy_is_looked_up_at_call_time(monkeypatch):
    calls = []

    class RecordingNumpy:
        def __getattr__(self, name):
            return getattr(np, name)

        def zeros(self, shape):
            calls.append(shape)
            return np.zeros(shape)

    monkeypatch.setattr(geometry, "np", RecordingNumpy())
    Material()._to_trimesh(4)
    assert calls == [(4, 2)]


# --- the material in an exported file ------------------------------------------


class Box(geometry.TransformableObject):
    def __init__(self, material, *, identifier=None):
        super().__init__(identifier=identifier)
        self.material = material

    def _to_trimesh(self):
        mesh = trimesh.creation.box()
        mesh.visual = self.material._to_trimesh(len(mesh.vertices))
        return mesh


def test_material_reaches_the_glb_as_a_pbr_material(gltf_validator):
    from glb import glb_json

    blend = Material("glass", color="#3366ff", opacity=0.4, roughness=0.2, metalness=0.9)
    data = geometry._GLTF.to_gltf(Box(blend), Box(Material("plain"))).getvalue()
    assert gltf_validator(data)["issues"]["numErrors"] == 0
    materials = {m["alphaMode"]: m for m in glb_json(data)["materials"]}
    assert set(materials) == {"BLEND", "OPAQUE"}
    glass = materials["BLEND"]
    assert glass["doubleSided"] is True
    pbr = glass["pbrMetallicRoughness"]
    assert pbr["baseColorFactor"] == pytest.approx([0.2, 0.4, 1.0, 0.4], abs=1 / 255)
    assert (pbr["roughnessFactor"], pbr["metallicFactor"]) == pytest.approx((0.2, 0.9))
