"""Third-party libraries used by the package, reached as ``quarnel._vendor.<name>``."""

import trimesh
