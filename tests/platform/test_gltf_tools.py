"""The suite's own GLB tools: the GLB reader and the glTF validator fixture."""

import json
import shutil
import struct

import pytest
import trimesh

import gltf_validation
from glb import CHUNK_BIN, CHUNK_JSON, glb_binary, glb_chunks, glb_json


def make_glb(*chunks, magic=b"glTF", version=2, length_change=0):
    """Assemble a GLB from (type, data) chunks; data is used as given."""
    body = b"".join(struct.pack("<II", len(data), kind) + data for kind, data in chunks)
    length = 12 + len(body) + length_change
    return magic + struct.pack("<II", version, length) + body


def json_chunk(document):
    data = json.dumps(document).encode()
    return CHUNK_JSON, data + b" " * (-len(data) % 4)


MINIMAL = {"asset": {"version": "2.0"}}


@pytest.fixture(scope="module")
def box_glb():
    return trimesh.creation.box().export(file_type="glb")


class TestGlbReader:
    def test_reads_a_trimesh_export(self, box_glb):
        document = glb_json(box_glb)
        assert document["asset"]["version"] == "2.0"
        assert len(document["meshes"]) == 1
        binary = glb_binary(box_glb)
        assert binary is not None
        assert document["buffers"][0]["byteLength"] <= len(binary)

    @pytest.mark.parametrize(
        "chunks",
        [
            [json_chunk(MINIMAL)],
            [json_chunk(MINIMAL), (CHUNK_BIN, b"\x00" * 8)],
            [json_chunk(MINIMAL), (CHUNK_BIN, b"")],
        ],
    )
    def test_reads_chunks_in_order(self, chunks):
        glb = make_glb(*chunks)
        assert glb_chunks(glb) == chunks
        assert glb_json(glb) == MINIMAL

    def test_file_without_binary_chunk(self):
        assert glb_binary(make_glb(json_chunk(MINIMAL))) is None

    def test_accepts_bytes_like_input(self):
        assert glb_json(bytearray(make_glb(json_chunk(MINIMAL)))) == MINIMAL

    @pytest.mark.parametrize(
        "glb, problem",
        [
            (b"", "too short"),
            (b"glTF\x02\x00\x00", "too short"),
            (make_glb(json_chunk(MINIMAL), magic=b"gltf"), "magic"),
            (make_glb(json_chunk(MINIMAL), version=1), "version 1"),
            (make_glb(json_chunk(MINIMAL), length_change=4), "length"),
            (make_glb(json_chunk(MINIMAL), length_change=-4), "length"),
            (make_glb(), "not JSON"),
            (make_glb((CHUNK_BIN, b"\x00" * 4), json_chunk(MINIMAL)), "not JSON"),
            (make_glb(json_chunk(MINIMAL), (CHUNK_BIN, b"")) + b"\x00" * 4, "length"),
            (make_glb(json_chunk(MINIMAL), (CHUNK_BIN, b""), (CHUNK_BIN, b"")), "at most one BIN"),
            (make_glb(json_chunk(MINIMAL), (0x12345678, b"")), "at most one BIN"),
            (make_glb((CHUNK_JSON, b"{}   ")), "multiple of 4"),
        ],
    )
    def test_rejects_malformed_files(self, glb, problem):
        with pytest.raises(ValueError, match=problem):
            glb_chunks(glb)

    def test_rejects_truncated_chunks(self):
        glb = make_glb(json_chunk(MINIMAL), (CHUNK_BIN, b"\x00" * 8))
        # Keep the header's length consistent, so only the chunk is at fault.
        for cut in (4, 12):
            truncated = glb[:-cut]
            truncated = truncated[:8] + struct.pack("<I", len(truncated)) + truncated[12:]
            with pytest.raises(ValueError, match="truncated|past the end"):
                glb_chunks(truncated)

    @pytest.mark.parametrize(
        "data, problem",
        [
            (b"[1, 2]  ", "not an object"),
            (b"{bad}   ", "does not hold JSON"),
            (b"\xff\xfe{}    ", "does not hold JSON"),
            (b"{}\x00\x00", "does not hold JSON"),
        ],
    )
    def test_json_chunk_must_hold_an_object(self, data, problem):
        with pytest.raises(ValueError, match=problem):
            glb_json(make_glb((CHUNK_JSON, data)))


class TestGltfValidator:
    def test_valid_export_has_no_errors(self, gltf_validator, box_glb):
        report = gltf_validator(box_glb)
        assert report["issues"]["numErrors"] == 0, report["issues"]["messages"]
        assert report["info"]["totalTriangleCount"] == 12

    @pytest.mark.parametrize(
        "glb, code",
        [
            (make_glb(json_chunk({"asset": {}})), "UNDEFINED_PROPERTY"),
            (b"not a GLB at all", "GLB_INVALID_MAGIC"),
            (make_glb(json_chunk(MINIMAL), length_change=4), "GLB_LENGTH_MISMATCH"),
        ],
    )
    def test_reports_errors(self, gltf_validator, glb, code):
        issues = gltf_validator(glb)["issues"]
        assert issues["numErrors"] >= 1
        assert code in {message["code"] for message in issues["messages"]}


class TestValidatorLookup:
    @pytest.fixture
    def empty_root(self, tmp_path, monkeypatch):
        monkeypatch.setenv(gltf_validation.ROOT_VARIABLE, str(tmp_path))
        return tmp_path

    def test_missing_package_makes_it_unavailable(self, empty_root):
        with pytest.raises(gltf_validation.ValidatorUnavailable, match="no gltf-validator package"):
            gltf_validation.make_validator(empty_root)

    def test_missing_node_makes_it_unavailable(self, empty_root, monkeypatch):
        monkeypatch.setenv("PATH", str(empty_root))
        with pytest.raises(gltf_validation.ValidatorUnavailable, match="node"):
            gltf_validation.make_validator(empty_root)

    def test_broken_package_is_an_error(self, empty_root):
        if shutil.which("node") is None:
            pytest.skip("node is not on PATH")
        package = empty_root / "node_modules" / "gltf-validator"
        package.mkdir(parents=True)
        (package / "package.json").write_text('{"name": "gltf-validator", "main": "index.js"}')
        (package / "index.js").write_text('throw new Error("broken install");')
        with pytest.raises(RuntimeError, match="broken install"):
            gltf_validation.make_validator(empty_root)
