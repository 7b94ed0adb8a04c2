"""A few of Civil 3D's COM enumerations, as integer enumerations."""

import enum

__all__ = [
    "AeccSurfaceType",
    "AeccAlignmentType",
    "AeccPipeEndType",
    "AeccCorridorRegionType",
]


class AeccSurfaceType(enum.IntEnum):
    aeccTinSurface = 1
    aeccGridSurface = 2
    aeccTinVolumeSurface = 3
    aeccGridVolumeSurface = 4


class AeccAlignmentType(enum.IntEnum):
    aeccAlignmentCenterlineType = 1
    aeccAlignmentOffsetType = 2
    aeccAlignmentCurbReturnType = 3
    aeccAlignmentMiscellaneousType = 4


class AeccPipeEndType(enum.IntEnum):
    aeccPipeEndStart = 0
    aeccPipeEndEnd = 1


class AeccCorridorRegionType(enum.IntEnum):
    aeccCorridorRegionBaseline = 0
    aeccCorridorRegionOffset = 1
