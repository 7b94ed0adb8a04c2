"""Reading binary glTF (GLB) files in tests.

A GLB file is a 12-byte header (magic "glTF", version, total length)
followed by chunks, each an 8-byte header (length, type) and its data: first
a JSON chunk, then optionally one binary chunk. All integers are
little-endian uint32 and every chunk length is a multiple of 4.
"""

import json
import struct

GLB_MAGIC = b"glTF"
CHUNK_JSON = 0x4E4F534A  # "JSON"
CHUNK_BIN = 0x004E4942  # "BIN\0"

_HEADER = struct.Struct("<4sII")
_CHUNK_HEADER = struct.Struct("<II")


def glb_chunks(glb):
    """Return the chunks of a GLB file as a list of ``(type, data)`` pairs.

    Raises ValueError unless the file is a well-formed GLB of version 2: the
    header's length equals the file's, the chunks fill the file exactly, the
    first chunk is JSON and at most one binary chunk follows it.
    """
    glb = bytes(glb)
    if len(glb) < _HEADER.size:
        raise ValueError(f"GLB too short for its header: {len(glb)} bytes")
    magic, version, length = _HEADER.unpack_from(glb)
    if magic != GLB_MAGIC:
        raise ValueError(f"not a GLB file: magic {magic!r}")
    if version != 2:
        raise ValueError(f"unsupported GLB version {version}")
    if length != len(glb):
        raise ValueError(f"GLB header gives length {length}, file has {len(glb)} bytes")

    chunks = []
    offset = _HEADER.size
    while offset < len(glb):
        if len(glb) - offset < _CHUNK_HEADER.size:
            raise ValueError(f"truncated chunk header at offset {offset}")
        chunk_length, chunk_type = _CHUNK_HEADER.unpack_from(glb, offset)
        offset += _CHUNK_HEADER.size
        if chunk_length % 4:
            raise ValueError(f"chunk length {chunk_length} at offset {offset} is not a multiple of 4")
        if chunk_length > len(glb) - offset:
            raise ValueError(f"chunk of {chunk_length} bytes at offset {offset} runs past the end")
        chunks.append((chunk_type, glb[offset : offset + chunk_length]))
        offset += chunk_length

    types = [chunk_type for chunk_type, _ in chunks]
    if not types or types[0] != CHUNK_JSON:
        raise ValueError(f"first GLB chunk is not JSON: chunk types {[hex(t) for t in types]}")
    if types[1:] not in ([], [CHUNK_BIN]):
        raise ValueError(
            f"expected at most one BIN chunk after the JSON chunk: chunk types {[hex(t) for t in types]}"
        )
    return chunks


def glb_json(glb):
    """Return the JSON chunk of a GLB file, parsed, as a dict."""
    (_, data), *_ = glb_chunks(glb)
    try:
        document = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise ValueError(f"GLB JSON chunk does not hold JSON: {error}") from error
    if not isinstance(document, dict):
        raise ValueError(f"GLB JSON chunk holds a {type(document).__name__}, not an object")
    return document


def glb_binary(glb):
    """Return the data of the binary chunk of a GLB file, or None if it has none."""
    chunks = glb_chunks(glb)
    return chunks[1][1] if len(chunks) > 1 else None
