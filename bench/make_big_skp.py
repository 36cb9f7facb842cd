#!/usr/bin/env python3
"""Writes a big SketchUp 2021+ file for the benchmark, with the record layouts of the test fixtures'
writer (tests/fixtures/skp/make_fixtures.py): a grid of quads whose neighbours share their edges and
corners, as SketchUp's own faces do, half of them in a definition placed twice and half at the top
level, in a few colours and one textured material.

  make_big_skp.py FILE FACES
"""
import pathlib
import sys

writer_path = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "skp" / "make_fixtures.py"
source = writer_path.read_text()
# The writer's helpers, without writing its fixtures.
helpers = {}
exec(compile(source[:source.index("FIXTURES = {")], str(writer_path), "exec"), helpers)
record = helpers["record"]
vertex, edge, face, entities = helpers["vertex"], helpers["edge"], helpers["face"], helpers["entities"]
material, material_xml, header, png_2x2 = helpers["material"], helpers["material_xml"], helpers["header"], helpers["png_2x2"]
placed, archive_of = helpers["placed"], helpers["archive_of"]

COLOURS = 8


class Ids:
    def __init__(self, first):
        self.next = first

    def take(self):
        self.next += 1
        return self.next


def grid(ids, faces, x0):
    """A grid of `faces` quads of 10 inches from x0: vertices and edges shared by neighbours."""
    columns = max(1, int(faces ** 0.5))
    rows = (faces + columns - 1) // columns
    vertex_ids, vertices = {}, []
    for i in range(rows + 1):
        for j in range(columns + 1):
            vertex_ids[i, j] = ids.take()
            vertices.append(vertex(vertex_ids[i, j], x0 + 10.0 * j, 10.0 * i, 0.0))
    edge_ids, edges = {}, []

    def edge_of(a, b):
        key = (min(a, b), max(a, b))
        if key not in edge_ids:
            edge_ids[key] = ids.take()
            edges.append(edge(edge_ids[key], key[0], key[1]))
        return edge_ids[key], 0 if a == key[0] else 1

    quads = []
    for n in range(faces):
        i, j = divmod(n, columns)
        a, b, c, d = vertex_ids[i, j], vertex_ids[i, j + 1], vertex_ids[i + 1, j + 1], vertex_ids[i + 1, j]
        loop = [edge_of(a, b), edge_of(b, c), edge_of(c, d), edge_of(d, a)]
        quads.append(face(ids.take(), [loop], front=1 + n % (COLOURS + 1)))
    return vertices, edges, quads


def main():
    path, total = sys.argv[1], int(sys.argv[2])
    ids = Ids(1000)
    in_definition = total // 4  # placed twice: half of the faces
    definition_entities = ids.take()
    vertices, edges, quads = grid(ids, in_definition, 0.0)
    definition = record(5500, entities(definition_entities, vertices, edges, quads), record(5502, b"tile"))
    vertices, edges, quads = grid(ids, total - 2 * in_definition, 0.0)
    moves = [(0, -100000.0, 0), (0, 100000.0, 0)]
    instances = [placed(ids.take(), definition_entities, move) for move in moves]
    root = entities(ids.take(), vertices, edges, quads, instances)
    names = ["Colour%d" % k for k in range(COLOURS)] + ["Brick"]
    model = record(500, record(503, record(12500, record(12501, *[material(1 + k, n) for k, n in enumerate(names)]))),
                   record(505, record(6000, record(6001, definition))), record(502, root))
    files = [("materials/Colour%d/material.xml" % k, material_xml("Colour%d" % k, (30 * k, 200 - 20 * k, 90)))
             for k in range(COLOURS)]
    files += [("materials/Brick/material.xml", material_xml(
        "Brick", (180, 60, 40), 'hasTexture="1"', '    <mat:texture textureFilename="brick.png" xScale="40" yScale="20"/>\n')),
              ("materials/Brick/brick.png", png_2x2())]
    pathlib.Path(path).write_bytes(header("21.0.339") + archive_of(model, files))


main()
