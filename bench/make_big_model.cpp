// make_big_model: writes a deterministic big model in two forms with the same geometry, a scene
// description (.json) and a binary glTF (.glb, polygons cut into triangles), built the way real
// models are: a few hundred definitions placed many times in nested groups and instances (some
// mirrored), about half the faces unique and half placed by instancing, quads and polygons with
// holes, many colours and a few textures.
//
//   make_big_model FOLDER NAME TRIANGLES COLOURS
// writes FOLDER/NAME.json, FOLDER/NAME.glb and the textures in FOLDER/textures/.
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sdk/substitute/tessellation/tessellation.h"

namespace {

// Material numbers run through the plain colours first and then these textures, so with 100
// colours material 100 is texture 0 and material 119 is texture 19. Build, both writers and
// MaterialName rely on that split.
constexpr int kTextures = 20;

// A small linear congruential generator: the same model on every machine.
struct Random {
  std::uint64_t state;
  std::uint32_t Next() {
    // The multiplication wraps modulo 2^64, which is the generator's modulus. The low bits of such
    // a generator repeat quickly, so only the top 31 are handed out.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1; n must be positive, because zero would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  double Unit() { return Next() / 4294967296.0; }
};

using Loop = std::vector<SUPoint3D>;

// One flat face. Its material is a number into the model's whole list, and each hole is a loop in
// the same plane as the outer one.
struct Poly {
  Loop outer;
  std::vector<Loop> holes;
  int material;
};

// Places a definition by index, not by pointer. The transform is column-major, with the
// translation in elements 12 to 14, as glTF stores a matrix.
struct Instance {
  int definition;
  double transform[16];
};

struct Node {  // a group, or a definition's contents
  std::vector<Poly> faces;
  std::vector<Instance> instances;
  std::vector<std::pair<int, std::vector<double>>> groups;  // (index into groups, transform)
};

// Nodes refer to definitions and groups by index into these two vectors, so the vectors can grow
// while Build runs without breaking a reference.
struct Model {
  int colours = 0;
  std::vector<Node> definitions;
  std::vector<Node> groups;  // unique geometry, placed once each
  Node root;
};

// A few materials per part, as real parts have: picked at random from all of them.
struct Palette {
  int materials[3];
  // The braces make the three draws happen left to right, which keeps the sequence the same with
  // every compiler. Three draws are made whatever the count, so the number of colours cannot shift
  // the geometry that follows. The same material may be drawn twice.
  Palette(Random& r, int count) : materials{r.Below(count), r.Below(count), r.Below(count)} {}
};

// A quad or an octagon with a square hole, lying in a plane through `at` facing along axis.
Poly MakeFace(Random& r, SUPoint3D at, const Palette& palette) {
  Poly p;
  p.material = palette.materials[r.Below(3)];
  const double size = 4 + r.Unit() * 20;
  const int axis = r.Below(3);
  // Maps plane coordinates onto the two axes other than the chosen one, so each point of the face
  // keeps the same coordinate along that axis and the face is exactly flat.
  auto point = [&](double u, double v) {
    SUPoint3D q = at;
    if (axis == 0) {
      q.y += u;
      q.z += v;
    }
    if (axis == 1) {
      q.x += u;
      q.z += v;
    }
    if (axis == 2) {
      q.x += u;
      q.y += v;
    }
    return q;
  };
  // Four faces in five are quads with `at` as a corner; the fifth kind is an octagon with `at` as
  // its centre.
  if (r.Below(5) != 0) {
    p.outer = {point(0, 0), point(size, 0), point(size, size * 0.7), point(0, size * 0.7)};
  } else {
    for (int k = 0; k < 8; ++k) {
      const double a = 2 * M_PI * k / 8;
      p.outer.push_back(point(size * std::cos(a), size * std::sin(a)));
    }
    // The hole's corners lie 0.3 * sqrt(2), about 0.42 of size, from the centre, while the
    // octagon's edges come no nearer than about 0.92, so the hole stays inside. It is listed in
    // the opposite winding to the outer loop.
    const double h = size * 0.3;
    p.holes.push_back({point(-h, -h), point(-h, h), point(h, h), point(h, -h)});
  }
  return p;
}

void Translation(double t[16], double x, double y, double z, bool mirrored) {
  // Indices 0, 5, 10 and 15 are the diagonal, so this starts from the identity.
  for (int k = 0; k < 16; ++k) t[k] = (k % 5 == 0) ? 1.0 : 0.0;
  // Negating the x scale reflects the part before it is moved, so its determinant is negative and
  // its faces turn their winding over.
  if (mirrored) t[0] = -1.0;
  t[12] = x;
  t[13] = y;
  t[14] = z;
}

// Triangles of a polygon with holes: its vertices plus twice its holes, less two.
std::size_t Triangles(const Poly& p) {
  // A quad gives 4 - 2 = 2 triangles; an octagon with a square hole gives 8 + 4 + 2 - 2 = 12.
  std::size_t vertices = p.outer.size();
  for (const Loop& h : p.holes) vertices += h.size();
  return vertices + 2 * p.holes.size() - 2;
}

// Faces of the scene description (polygons) and of the glTF file (triangles), all placements.
struct Counts {
  std::size_t faces = 0;
  std::size_t triangles = 0;
};

// Walks the tree as a viewer would, so a definition placed ten times counts ten times, along with
// whatever is nested in it. It ends because a definition only places ones with higher numbers.
Counts Count(const Model& m, const Node& n) {
  Counts c;
  for (const Poly& p : n.faces) {
    ++c.faces;
    c.triangles += Triangles(p);
  }
  const auto add = [&c](Counts more) {
    c.faces += more.faces;
    c.triangles += more.triangles;
  };
  for (const Instance& i : n.instances) add(Count(m, m.definitions[static_cast<std::size_t>(i.definition)]));
  for (const auto& g : n.groups) add(Count(m, m.groups[static_cast<std::size_t>(g.first)]));
  return c;
}

// `triangles`: how many the glTF form has (where every face is a triangle); the scene
// description has the same surfaces as fewer, larger polygons.
Model Build(std::size_t triangles, int colours) {
  // From here on the order and number of draws decide the model: adding, removing or moving one
  // changes everything generated after it.
  Random r{triangles * 7919};  // the same geometry whatever the number of colours
  Model m;
  m.colours = colours;
  const int materials = colours + kTextures;
  // Definitions: small parts; one in five also places two smaller ones inside it (nesting).
  const int definitionCount = static_cast<int>(std::max<std::size_t>(30, triangles / 1500));
  // One definition per 1500 triangles but at least 30: a million triangles give 666, and anything
  // below 46,500 gives 30.
  m.definitions.resize(static_cast<std::size_t>(definitionCount));
  for (int d = definitionCount - 1; d >= 0; --d) {
    Node& def = m.definitions[static_cast<std::size_t>(d)];
    // Between 4 and 23 faces, never none, which also guarantees that the placement loop below
    // makes progress.
    const int n = 4 + r.Below(20);
    const Palette palette(r, materials);
    for (int f = 0; f < n; ++f)
      def.faces.push_back(MakeFace(r, {r.Unit() * 40, r.Unit() * 40, r.Unit() * 40}, palette));
    // The bound keeps d + 2 a valid index: with 31 definitions, number 30 gets no inner parts.
    // Since d + 1 and d + 2 are not multiples of five, nesting inside definitions stops at one
    // level.
    if (d % 5 == 0 && d + 2 < definitionCount) {
      for (int k = 1; k <= 2; ++k) {
        Instance inner{d + k, {}};
        // The first inner part sits at x = 50, the second at x = 100 and mirrored.
        Translation(inner.transform, 50.0 * k, 0, 0, k == 2);
        def.instances.push_back(inner);
      }
    }
  }
  // Half the faces placed by instancing, in groups of placements; half unique, in groups of 50.
  std::size_t placed = 0;
  int row = 0;
  // The total is tested before each placement, so the last one can overshoot half by up to a whole
  // definition. The unique loop starts from the real figure and makes up only what is left.
  while (placed < triangles / 2) {
    Node group;
    for (int k = 0; k < 10 && placed < triangles / 2; ++k) {
      Instance i{r.Below(definitionCount), {}};
      // Each group is one row of up to ten placements 100 apart, and about one placement in four
      // is mirrored.
      Translation(i.transform, 100.0 * k, 100.0 * row, 0, r.Below(4) == 0);
      // Count includes the nested parts, so a definition that places two others adds all three to
      // the total.
      placed += Count(m, m.definitions[static_cast<std::size_t>(i.definition)]).triangles;
      group.instances.push_back(i);
    }
    m.groups.push_back(group);
    // The group's own transform is the identity, because its position is already in the instances'
    // transforms. The index is taken after the push, hence the minus one.
    m.root.groups.push_back({static_cast<int>(m.groups.size()) - 1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    ++row;
  }
  std::size_t unique = 0;
  // Faces are added one at a time, so this half passes the target by at most 11 triangles: one
  // short, then an octagon of 12.
  while (placed + unique < triangles) {
    Node group;
    const Palette palette(r, materials);
    for (int f = 0; f < 50 && placed + unique < triangles; ++f) {
      group.faces.push_back(MakeFace(r, {r.Unit() * 5000, r.Unit() * 5000, r.Unit() * 500}, palette));
      unique += Triangles(group.faces.back());
    }
    m.groups.push_back(group);
    m.root.groups.push_back({static_cast<int>(m.groups.size()) - 1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  }
  return m;
}

// Both files name materials through this function, and scene description faces refer to them by
// that name. With 100 colours, 99 is c99 and 100 is t0.
std::string MaterialName(const Model& m, int material) {
  return material < m.colours ? "c" + std::to_string(material) : "t" + std::to_string(material - m.colours);
}

// Material 10 gives 370, 910 and 530 modulo 256, so 114, 142, 18. The multipliers are odd, so
// colours repeat only after 256 materials.
std::array<int, 3> Colour(int material) { return {37 * material % 256, 91 * material % 256, 53 * material % 256}; }

void WriteTextures(const std::filesystem::path& folder, std::vector<std::string>& pngs) {
  // Creates the output folder as well when it is missing, which the two model writers depend on,
  // so this has to run before them.
  std::filesystem::create_directories(folder / "textures");
  for (int t = 0; t < kTextures; ++t) {
    std::vector<unsigned char> pixels(64 * 64 * 3);
    for (int i = 0; i < 64 * 64; ++i) {
      // Squares of 8 pixels in a checkerboard; an odd t swaps the two colours. The ranges fit a
      // byte for 20 textures: at t = 19 red is 230 and green 48.
      const bool on = ((i % 64) / 8 + (i / 64) / 8 + t) % 2 == 0;
      pixels[3 * i] = static_cast<unsigned char>(on ? 40 + 10 * t : 230);
      pixels[3 * i + 1] = static_cast<unsigned char>(on ? 200 - 8 * t : 230);
      pixels[3 * i + 2] = static_cast<unsigned char>(on ? 90 : 220);
    }
    std::string png;
    stbi_write_png_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); }, &png, 64, 64,
        3, pixels.data(), 64 * 3);
    std::ofstream(folder / "textures" / ("t" + std::to_string(t) + ".png"), std::ios::binary) << png;
    // Kept in texture order, since WriteGlb embeds these same bytes by index.
    pngs.push_back(png);
  }
}

// --- Scene description ---------------------------------------------------------------------

void JsonLoop(std::string& out, const Loop& loop) {
  out += '[';
  char buffer[96];
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // Six significant digits keep the text small, and three such numbers with their brackets fit
    // well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%s[%.6g,%.6g,%.6g]", i ? "," : "", loop[i].x, loop[i].y, loop[i].z);
    out += buffer;
  }
  out += ']';
}

void JsonTransform(std::string& out, const double* t) {
  out += "\"transform\":[";
  // Six decimals lose nothing here, as the entries are 0, 1, -1 or whole multiples of 50.
  for (int k = 0; k < 16; ++k) out += (k ? "," : "") + std::to_string(t[k]);
  out += ']';
}

void JsonNode(std::string& out, const Model& m, const Node& n) {
  out += "{\"instances\":[";
  for (std::size_t i = 0; i < n.instances.size(); ++i) {
    // Instances name their definition, so its geometry is written once however often it is placed.
    // The std::string in the middle is needed because two character pointers cannot be added.
    out += (i ? ",{" : "{") + std::string("\"definition\":\"d") + std::to_string(n.instances[i].definition) + "\",";
    JsonTransform(out, n.instances[i].transform);
    out += '}';
  }
  out += "],\"groups\":[";
  for (std::size_t g = 0; g < n.groups.size(); ++g) {
    out += g ? ",{" : "{";
    JsonTransform(out, n.groups[g].second.data());
    out += ",\"entities\":";
    // Groups are written out in full inside their parent, unlike definitions. Build places each
    // group once, so nothing is duplicated.
    JsonNode(out, m, m.groups[static_cast<std::size_t>(n.groups[g].first)]);
    out += '}';
  }
  out += "],\"faces\":[";
  for (std::size_t f = 0; f < n.faces.size(); ++f) {
    const Poly& p = n.faces[f];
    out += f ? ",{\"outer\":" : "{\"outer\":";
    JsonLoop(out, p.outer);
    if (!p.holes.empty()) {
      out += ",\"holes\":[";
      for (std::size_t h = 0; h < p.holes.size(); ++h) {
        if (h) out += ',';
        JsonLoop(out, p.holes[h]);
      }
      out += ']';
    }
    out += ",\"front\":{\"material\":\"" + MaterialName(m, p.material) + "\"}}";
  }
  out += "]}";
}

void WriteJson(const std::filesystem::path& file, const Model& m) {
  std::string out = "{\"version\":2021,\"materials\":[";
  for (int i = 0; i < m.colours + kTextures; ++i) {
    const auto c = Colour(i);
    out += (i ? ",{" : "{") + std::string("\"name\":\"") + MaterialName(m, i) + "\",\"color\":[" +
           std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "]";
    if (i >= m.colours) {
      out += ",\"texture\":{\"file\":\"textures/t" + std::to_string(i - m.colours) +
             ".png\",\"s_scale\":0.05,\"t_scale\":0.05}";
    }
    out += '}';
  }
  out += "],\"definitions\":[";
  for (std::size_t d = 0; d < m.definitions.size(); ++d) {
    // These names must match the ones JsonNode writes for instances: "d" and the index.
    out += (d ? ",{" : "{") + std::string("\"name\":\"d") + std::to_string(d) + "\",\"entities\":";
    JsonNode(out, m, m.definitions[d]);
    out += '}';
  }
  out += "],\"entities\":";
  JsonNode(out, m, m.root);
  out += "}\n";
  std::ofstream(file, std::ios::binary) << out;
}

// --- Binary glTF -----------------------------------------------------------------------------

struct Glb {
  // All binary data goes into this one buffer, while the strings collect comma-separated JSON
  // items without their enclosing brackets. Each counter is both the next item's index and the
  // test for whether a comma is needed.
  std::string bin;
  std::string bufferViews, accessors, meshes, nodes;
  int bufferViewCount = 0, accessorCount = 0, meshCount = 0, nodeCount = 0;

  int View(const void* data, std::size_t bytes) {
    while (bin.size() % 4) bin.push_back('\0');
    // Taken after the padding, so that each view starts on a multiple of four as its floats and
    // indices require: with 10 bytes present, the view starts at 12.
    const std::size_t offset = bin.size();
    bin.append(static_cast<const char*>(data), bytes);
    bufferViews += (bufferViewCount ? "," : "") + std::string("{\"buffer\":0,\"byteOffset\":") +
                   std::to_string(offset) + ",\"byteLength\":" + std::to_string(bytes) + "}";
    return bufferViewCount++;
  }
  int Accessor(const void* data, std::size_t count, int componentType, const char* type, std::size_t elementBytes,
               const std::string& extra = "") {
    // One view per accessor, so the accessor needs no offset of its own. Text passed in `extra`
    // must begin with a comma, as it is appended inside the object.
    const int view = View(data, count * elementBytes);
    accessors += (accessorCount ? "," : "") + std::string("{\"bufferView\":") + std::to_string(view) +
                 ",\"componentType\":" + std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                 ",\"type\":\"" + type + "\"" + extra + "}";
    return accessorCount++;
  }
};

// One glTF mesh for a node's faces, one primitive per material, polygons cut into triangles.
int GlbMesh(Glb& glb, const Node& n) {
  // An ordered map, so primitives come out by material number and the file is the same on every
  // run. The pointers stay valid because the node is not changed here.
  std::map<int, std::vector<const Poly*>> byMaterial;
  for (const Poly& p : n.faces) byMaterial[p.material].push_back(&p);
  std::string primitives;
  for (const auto& [material, polys] : byMaterial) {
    std::vector<float> positions, uvs;
    std::vector<std::uint32_t> indices;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Poly* p : polys) {
      std::vector<substitute::LoopPoints> loops{p->outer};
      for (const Loop& h : p->holes) loops.push_back(h);
      // Triangle indices count from the polygon's first vertex, outer loop first and then the
      // holes, so vertices must be pushed in that order. For an octagon with a hole after a quad,
      // base is 4 and its hole's vertices are 12 to 15.
      const auto base = static_cast<std::uint32_t>(positions.size() / 3);
      for (const substitute::LoopPoints loop : loops) {
        for (const SUPoint3D& q : loop) {
          const float xyz[3] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
          for (int k = 0; k < 3; ++k) {
            positions.push_back(xyz[k]);
            // Taken from the rounded floats and not the doubles, so the bounds match the stored
            // positions; glTF requires them for positions. Nine digits, below, bring a float back
            // exactly.
            lo[k] = std::min(lo[k], xyz[k]);
            hi[k] = std::max(hi[k], xyz[k]);
          }
          uvs.push_back(static_cast<float>((q.x + q.z) * 0.05));
          uvs.push_back(static_cast<float>(q.y * 0.05));
        }
      }
      const SUVector3D normal = substitute::NewellNormal(p->outer);
      for (std::size_t i : substitute::TriangulateLoops(loops, normal))
        indices.push_back(base + static_cast<std::uint32_t>(i));
    }
    char bounds[256];
    std::snprintf(bounds, sizeof bounds, ",\"min\":[%.9g,%.9g,%.9g],\"max\":[%.9g,%.9g,%.9g]", lo[0], lo[1], lo[2],
                  hi[0], hi[1], hi[2]);
    // The element sizes are three floats, two floats and one 32-bit index.
    const int pos = glb.Accessor(positions.data(), positions.size() / 3, 5126, "VEC3", 12, bounds);
    const int uv = glb.Accessor(uvs.data(), uvs.size() / 2, 5126, "VEC2", 8);
    const int idx = glb.Accessor(indices.data(), indices.size(), 5125, "SCALAR", 4);
    primitives += (primitives.empty() ? "" : ",") + std::string("{\"attributes\":{\"POSITION\":") +
                  std::to_string(pos) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                  "},\"indices\":" + std::to_string(idx) + ",\"material\":" + std::to_string(material) + "}";
  }
  glb.meshes += (glb.meshCount ? "," : "") + std::string("{\"primitives\":[") + primitives + "]}";
  return glb.meshCount++;
}

std::string Matrix(const double* t) {
  std::string s = "\"matrix\":[";
  for (int k = 0; k < 16; ++k) s += (k ? "," : "") + std::to_string(t[k]);
  return s + "]";
}

// Nodes for one placement of `n`: definitions' meshes are made once and shared by every node.
int GlbNode(Glb& glb, const Model& m, const Node& n, const double* transform, std::map<const Node*, int>& meshes) {
  // Children are written first because their indices must be known for the parent's list. A
  // definition with two inner parts, placed first, becomes node 2 after its parts 0 and 1.
  std::vector<int> children;
  for (const Instance& i : n.instances) {
    children.push_back(GlbNode(glb, m, m.definitions[static_cast<std::size_t>(i.definition)], i.transform, meshes));
  }
  for (const auto& g : n.groups) {
    children.push_back(GlbNode(glb, m, m.groups[static_cast<std::size_t>(g.first)], g.second.data(), meshes));
  }
  std::string node = "{" + Matrix(transform);
  // A node without faces gets no mesh, since glTF does not allow a mesh with no primitives; an
  // empty children list is likewise left out below.
  if (!n.faces.empty()) {
    // The node's address is the key, so the model must not be copied or changed while the file is
    // being built.
    auto it = meshes.find(&n);
    if (it == meshes.end()) it = meshes.emplace(&n, GlbMesh(glb, n)).first;
    node += ",\"mesh\":" + std::to_string(it->second);
  }
  if (!children.empty()) {
    node += ",\"children\":[";
    for (std::size_t c = 0; c < children.size(); ++c) node += (c ? "," : "") + std::to_string(children[c]);
    node += "]";
  }
  glb.nodes += (glb.nodeCount ? "," : "") + node + "}";
  return glb.nodeCount++;
}

void WriteGlb(const std::filesystem::path& file, const Model& m, const std::vector<std::string>& pngs) {
  Glb glb;
  std::string images, textures, materials;
  for (int t = 0; t < kTextures; ++t) {
    // Needs one PNG per texture in `pngs`. Image, texture and PNG share the same number, which the
    // materials below use.
    const int view = glb.View(pngs[static_cast<std::size_t>(t)].data(), pngs[static_cast<std::size_t>(t)].size());
    images += (t ? "," : "") + std::string("{\"bufferView\":") + std::to_string(view) + ",\"mimeType\":\"image/png\"}";
    textures += (t ? "," : "") + std::string("{\"source\":") + std::to_string(t) + "}";
  }
  // Written in material-number order, as GlbMesh uses that number directly as the glTF material
  // index.
  for (int i = 0; i < m.colours + kTextures; ++i) {
    const auto c = Colour(i);
    char factor[128];
    std::snprintf(factor, sizeof factor, "\"baseColorFactor\":[%.6g,%.6g,%.6g,1]", c[0] / 255.0, c[1] / 255.0,
                  c[2] / 255.0);
    materials +=
        (i ? "," : "") + std::string("{\"name\":\"") + MaterialName(m, i) + "\",\"pbrMetallicRoughness\":{" + factor;
    if (i >= m.colours) materials += ",\"baseColorTexture\":{\"index\":" + std::to_string(i - m.colours) + "}";
    materials += "}}";
  }
  // The root turns our inches with z up into glTF's metres with y up.
  const double root[16] = {0.0254, 0, 0, 0, 0, 0, -0.0254, 0, 0, 0.0254, 0, 0, 0, 0, 0, 1};
  std::map<const Node*, int> meshes;
  // Fills the buffer and the JSON pieces, so it must come before the JSON is put together. Under
  // the root matrix, a point 100 up the z axis lands at y = 2.54, and one 100 along y at z =
  // -2.54.
  const int top = GlbNode(glb, m, m.root, root, meshes);
  while (glb.bin.size() % 4) glb.bin.push_back('\0');
  std::string json =
      "{\"asset\":{\"version\":\"2.0\",\"generator\":\"make_big_model\"},\"scene\":0,\"scenes\":[{\"nodes\":[" +
      std::to_string(top) + "]}],\"nodes\":[" + glb.nodes + "],\"meshes\":[" + glb.meshes + "],\"materials\":[" +
      materials + "],\"textures\":[" + textures + "],\"images\":[" + images + "],\"accessors\":[" + glb.accessors +
      "],\"bufferViews\":[" + glb.bufferViews + "],\"buffers\":[{\"byteLength\":" + std::to_string(glb.bin.size()) +
      "}]}";
  while (json.size() % 4) json.push_back(' ');
  std::ofstream out(file, std::ios::binary);
  const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };  // little-endian hosts
  u32(0x46546C67);
  u32(2);
  // The file header is 12 bytes and each chunk header 8: 1000 bytes of JSON and 5000 of data give
  // 6028. Both lengths include their padding, so it has to be added before this point.
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + glb.bin.size()));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);
  out << json;
  u32(static_cast<std::uint32_t>(glb.bin.size()));
  u32(0x004E4942);
  out << glb.bin;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: make_big_model FOLDER NAME TRIANGLES COLOURS\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = argv[2];
  // A count that is not a number makes the conversion throw, which ends the program before
  // anything is written. Zero colours works: all materials are then textured.
  const Model model = Build(std::stoul(argv[3]), std::stoi(argv[4]));
  std::vector<std::string> pngs;
  WriteTextures(folder, pngs);
  WriteJson(folder / (name + ".json"), model);
  WriteGlb(folder / (name + ".glb"), model, pngs);
  // Counted over all placements, so the face figure is larger than the number of polygons stored
  // in the scene description.
  const Counts counts = Count(model, model.root);
  std::printf("%s: %zu faces in %s.json, %zu in %s.glb\n", name.c_str(), counts.faces, name.c_str(), counts.triangles,
              name.c_str());
  return 0;
}
