"""quarnel: geometry, scene export and application connections."""
