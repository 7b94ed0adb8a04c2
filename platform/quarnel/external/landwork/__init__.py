"""The Civil 3D binding: ``connect``, ``attach`` and the Civil 3D enumerations."""
