"""Connections to applications that run on a worker machine."""
