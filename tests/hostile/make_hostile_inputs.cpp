// Writes the hostile inputs of the hostile-input table, each into a folder of its own:
//   make_hostile_inputs FOLDER
// Small files that ask for much (depth, memory, time), generated rather than kept in the tree.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace {

std::filesystem::path root;

void Write(const std::string& row, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories((root / row / name).parent_path());
  std::ofstream(root / row / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Triangle() { return R"({"outer": [[0,0,0],[1,0,0],[0,1,0]]})"; }

// A COLLADA file with one triangle placed by the innermost of `depth` nested nodes; `extra` goes
// into the file beside the geometry, `p` is the triangle's index list.
std::string Collada(int depth, const std::string& extra = "", const std::string& p = "0 1 2") {
  std::string nodes;
  for (int i = 0; i < depth; ++i) nodes += "<node>";
  nodes += R"(<instance_geometry url="#g"/>)";
  for (int i = 0; i < depth; ++i) nodes += "</node>";
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
)" + extra + R"(<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 1 1 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>)" + p + R"(</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s">)" + nodes + R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene></COLLADA>
)";
}

// One face of `n` corners on a star: every other corner pulled in by `depth`, so half of them
// are reflex.
std::string StarFace(int n, double depth) {
  std::string loop;
  char point[96];
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * i / n;
    const double radius = i % 2 == 0 ? 1000.0 : 1000.0 - depth;
    std::snprintf(point, sizeof point, "%s[%.6f,%.6f,0]", i ? "," : "", radius * std::cos(angle),
                  radius * std::sin(angle));
    loop += point;
  }
  return R"({"entities": {"faces": [{"outer": [)" + loop + "]}]}}";
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

std::string LittleEndian(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A PNG of width x height black RGB pixels, its rows deflated as they are made: a few hundred
// kilobytes that decode to gigabytes.
std::string BlackPng(std::uint32_t width, std::uint32_t height) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string row(1 + 3 * std::size_t{width}, '\0');
  std::string out(1 << 16, '\0');
  std::string idat;
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", idat) + Chunk("IEND", "");
}

// A textured triangle per material, each using its texture file.
std::string TexturedTriangles(const std::vector<std::pair<std::string, std::string>>& materialsAndFiles) {
  std::string materials;
  std::string faces;
  for (std::size_t i = 0; i < materialsAndFiles.size(); ++i) {
    const auto& [name, file] = materialsAndFiles[i];
    materials += (i ? ", " : "") + std::string(R"({"name": ")") + name + R"(", "texture": {"file": ")" + file + R"("}})";
    faces += (i ? ", " : "") + std::string(R"({"outer": [[0,0,)") + std::to_string(i) + "],[1,0," + std::to_string(i) +
             "],[0,1," + std::to_string(i) + R"(]], "front": {"material": ")" + name + R"("}})";
  }
  return R"({"materials": [)" + materials + R"(], "entities": {"faces": [)" + faces + "]}}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_inputs FOLDER\n");
    return 2;
  }
  root = argv[1];

  // A definition chain 20 000 deep.
  {
    std::string definitions;
    for (int i = 0; i < 20000; ++i) {
      definitions += (i ? ", " : "") + std::string(R"({"name": "d)") + std::to_string(i) + R"(", "entities": )" +
                     (i < 19999 ? R"({"instances": [{"definition": "d)" + std::to_string(i + 1) + R"("}]})"
                                : R"({"faces": [)" + Triangle() + "]}") +
                     "}";
    }
    Write("definition_chain", "chain.json",
          R"({"definitions": [)" + definitions + R"(], "entities": {"instances": [{"definition": "d0"}]}})");
  }
  // Groups nested 100 000 deep.
  {
    std::string text = R"({"entities": )";
    for (int i = 0; i < 100000; ++i) text += R"({"groups": [{"entities": )";
    text += R"({"faces": [)" + Triangle() + "]}";
    for (int i = 0; i < 100000; ++i) text += "}]}";
    Write("nested_groups", "groups.json", text + "}");
  }
  Write("collada_chain", "chain.dae", Collada(10000));
  Write("collada_too_deep", "chain.dae", Collada(60000));
  // A control byte where a space belongs in a list of indices.
  Write("collada_control_byte", "broken.dae", Collada(1, "", "0 1\x1a" "2"));
  Write("collada_cameras_lights", "scene.dae",
        Collada(1, R"(<library_cameras><camera id="c"><optics><technique_common><perspective><yfov>45</yfov>)"
                   R"(<znear>0.1</znear><zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>
<library_lights><light id="l"><technique_common><point><color>1 1 1</color></point></technique_common></light></library_lights>
)"));
  Write("off_vertex_count", "huge.off", "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  // A glTF line loop that crashes Assimp's reader, behind a second "mode" key that a check of the
  // JSON (which keeps the last of two) reads as triangles while Assimp keeps the first: the crash
  // happens, and only the reader's process ends with it. Beside it a good model, which converts.
  {
    std::ifstream in(std::filesystem::path(TALVORIN_OPEN_FORMAT_REGRESSIONS) / "gltf_line_loop_without_indices.glb",
                     std::ios::binary);
    const std::string glb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint32_t jsonLength = static_cast<std::uint32_t>(static_cast<unsigned char>(glb.at(12))) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(glb.at(13))) << 8;
    std::string json = glb.substr(20, jsonLength);
    json.replace(json.find("\"mode\":2"), 8, "\"mode\":2,\"mode\":4");
    while (json.size() % 4 != 0) json += ' ';
    const std::string chunks = LittleEndian(static_cast<std::uint32_t>(json.size())) + "JSON" + json + glb.substr(20 + jsonLength);
    for (const char* row : {"gltf_reader_crash", "gltf_reader_crash_in_folder"}) {
      Write(row, "crash.glb", "glTF" + LittleEndian(2) + LittleEndian(static_cast<std::uint32_t>(12 + chunks.size())) + chunks);
    }
    Write("gltf_reader_crash_in_folder", "good.json", "{\"entities\": {\"faces\": [" + Triangle() + "]}}");
  }
  // A binary glTF whose buffer claims 4 GB behind 36 bytes.
  {
    std::string json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "buffers": [{"byteLength": 4000000000}], "bufferViews": [{"buffer": 0, "byteLength": 4000000000}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 333333333, "type": "VEC3"}]})";
    while (json.size() % 4 != 0) json += ' ';
    const std::string bin(36, '\0');
    const std::string chunks = LittleEndian(static_cast<std::uint32_t>(json.size())) + "JSON" + json +
                               LittleEndian(static_cast<std::uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
    Write("glb_claims_gigabytes", "broken.glb",
          "glTF" + LittleEndian(2) + LittleEndian(static_cast<std::uint32_t>(12 + chunks.size())) + chunks);
  }
  // Definitions that each place the one below twice, 40 levels: 2^40 placements (of nothing, so
  // that the face limit's messages do not hide the walk's own stop).
  {
    std::string definitions = R"({"name": "d0", "entities": {}})";
    for (int k = 1; k <= 40; ++k) {
      const std::string below = R"({"definition": "d)" + std::to_string(k - 1) + R"("})";
      definitions += R"(, {"name": "d)" + std::to_string(k) + R"(", "entities": {"instances": [)" + below + ", " +
                     below + "]}}";
    }
    Write("doubling_definitions", "doubling.json",
          R"({"definitions": [)" + definitions + R"(], "entities": {"instances": [{"definition": "d40"}]}})");
  }
  {
    // Twenty faces whose loops go round one triangle's corners 33 333 times each, and a face of
    // 9 999 holes that are all its outline: both once took minutes, and now cost their size.
    std::string round;
    for (int i = 0; i < 100000; ++i) round += i == 0 ? "[0,0,0]" : i % 3 == 1 ? ",[10,0,0]" : i % 3 == 2 ? ",[0,10,0]" : ",[0,0,0]";
    std::string faces;
    for (int f = 0; f < 20; ++f) faces += std::string(f ? "," : "") + "{\"outer\": [" + round + "]}";
    Write("loops_round_one_triangle", "round.json", "{\"entities\": {\"faces\": [" + faces + "]}}");
    std::string holes;
    for (int h = 0; h < 9999; ++h) holes += std::string(h ? "," : "") + "[[0,0,0],[0,10,0],[10,0,0]]";
    Write("holes_on_each_other", "holes.json",
          "{\"entities\": {\"faces\": [{\"outer\": [[0,0,0],[10,0,0],[0,10,0]], \"holes\": [" + holes + "]}]}}");
  }
  Write("face_100k_corners", "face.json", StarFace(100000, 10));
  Write("face_1m_corners", "face.json", StarFace(1000000, 0.001));
  // One definition of 200 001 triangles placed 10 740 times: past 2^31 faces counted.
  {
    std::string faces;
    for (int i = 0; i < 200001; ++i) faces += (i ? "," : "") + Triangle();
    std::string instances;
    for (int i = 0; i < 10740; ++i) instances += (i ? "," : "") + std::string(R"({"definition": "t"})");
    Write("limit_placements", "placed.json",
          R"({"definitions": [{"name": "t", "entities": {"faces": [)" + faces + R"(]}}], "entities": {"instances": [)" +
              instances + "]}}");
  }
  // A 30 000 x 30 000 PNG header: a few bytes that ask for 2.7 GB of pixels.
  {
    std::string header = BigEndian(30000) + BigEndian(30000) + std::string("\x08\x02\x00\x00\x00", 5);
    Write("huge_texture", "huge.png",
          std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
              Chunk("IEND", ""));
    Write("huge_texture", "textured.json", R"({"materials": [{"name": "huge", "texture": {"file": "huge.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "huge"}}]}})");
  }
  // Textures that cannot be found or decoded.
  // Texture names that no file has, beside private images in the folder above the model's and one
  // of their initials: none is taken for them (a stand-in is only ever an unmistakable match below
  // the model's own folder).
  Write("stand_ins_outside", "holiday_beach.png", BlackPng(2, 2));
  Write("stand_ins_outside", "scan_passport.png", BlackPng(2, 2));
  Write("stand_ins_outside", "model/textured.json", TexturedTriangles({{"h", "h.png"}, {"s", "s.png"},
                                                                     {"scan", "scan.png"}}));
  Write("bad_textures", "text.png", "not an image");
  Write("bad_textures", "textured.json", R"({"materials": [{"name": "gone", "texture": {"file": "gone.png"}},
      {"name": "text", "texture": {"file": "text.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "gone"}},
                             {"outer": [[0,0,1],[1,0,1],[0,1,1]], "front": {"material": "text"}}]}})");
  // Links planted where the program writes (an extracted archive can carry them), pointing out of
  // the model's folder at names that do not exist yet: written through, a file would appear there.
  {
    const std::string grey = BigEndian(1) + BigEndian(1) + std::string("\x08\x02\x00\x00\x00", 5);
    Write("planted_links", "t.png",
          std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", grey) +
              Chunk("IDAT", std::string("\x78\xda\x63\x68\x68\x68\x00\x00\x03\x04\x01\x81", 12)) + Chunk("IEND", ""));
    Write("planted_links", "model.json", R"({"materials": [{"name": "t", "texture": {"file": "t.png"}}],
      "entities": {"faces": [{"outer": [[0,0,0],[1,0,0],[0,1,0]], "front": {"material": "t"}}]}})");
    const std::filesystem::path folder = root / "planted_links";
    std::filesystem::create_directories(folder / "images");
    std::filesystem::create_symlink("../planted.talt", folder / "model.talt.partial");
    std::filesystem::create_symlink("../../planted.jpg", folder / "images" / "model0tex.jpg");
    std::filesystem::create_symlink("../../planted-partial.jpg", folder / "images" / "model0tex.jpg.partial");
  }
  // A JPEG whose Huffman table counts add up past 256 (a valid-looking DHT segment), which once
  // wrote past a decoder's tables.
  {
    std::string dht = std::string("\xFF\xC4", 2) + static_cast<char>(0x01) + static_cast<char>(0x14) + '\0' +
                      std::string(14, '\0') + static_cast<char>(2) + static_cast<char>(255);
    for (int i = 0; i < 257; ++i) dht += static_cast<char>(i);
    Write("jpeg_huffman_overflow", "bad.jpg", std::string("\xFF\xD8", 2) + dht + std::string("\xFF\xD9", 2));
    Write("jpeg_huffman_overflow", "textured.json", TexturedTriangles({{"bad", "bad.jpg"}}));
  }
  // A header of an image type that is not read, claiming 16384 x 16384 pixels.
  Write("unread_image_types", "a.tif", std::string("II*\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x00\x40\0\0", 22));
  Write("unread_image_types", "textured.json", TexturedTriangles({{"tif", "a.tif"}}));
  // Batch runs that would destroy a file: two inputs of one model file, a report in place of an
  // input, a model file or a folder, and two models whose texture names meet (x's 11th, x1's 1st).
  {
    const std::string triangle = "{\"entities\": {\"faces\": [" + Triangle() + "]}}";
    Write("duplicate_model_files", "x.json", triangle);
    Write("duplicate_model_files", "x.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    for (const char* row : {"report_over_input", "report_over_model_file", "report_over_folder"}) {
      Write(row, "a.json", triangle);
    }
    std::vector<std::pair<std::string, std::string>> eleven;
    for (int i = 0; i < 11; ++i) eleven.emplace_back("m" + std::to_string(i), "black.png");
    Write("texture_names_meet", "black.png", BlackPng(4, 4));
    Write("texture_names_meet", "x.json", TexturedTriangles(eleven));
    Write("texture_names_meet", "x1.json", TexturedTriangles({{"one", "black.png"}}));
  }
  // GIF headers that lie: a 16384 x 16384 screen with a frame that ends at once, and a small
  // screen whose frame reaches past it.
  Write("gif_lying_headers", "a.gif", std::string("GIF89a\x00\x40\x00\x40\xF0\x00\x00", 13) + std::string(6, '\xFF') +
                                        std::string(",\0\0\0\0\x00\x40\x00\x40\0\x08\x02\x4C\x01", 15));
  Write("gif_lying_headers", "b.gif", std::string("GIF89a\x02\x00\x02\x00\xF0\x00\x00", 13) + std::string(6, '\x80') +
                                        std::string(",\0\0\0\0\x00\x10\x00\x10\0\x02\x02\x4C\x01\0;", 17));
  Write("gif_lying_headers", "textured.json", TexturedTriangles({{"a", "a.gif"}, {"b", "b.gif"}}));
  // TGA headers that lie: 16384 x 16384 pixels with none there, uncompressed and run-length
  // coded, and a header cut short.
  const std::string tga16k("\0\0\2\0\0\0\0\0\0\0\0\0\x00\x40\x00\x40\x18\x00", 18);
  Write("tga_lying_headers", "a.tga", tga16k + std::string(1000, '\x7F'));
  Write("tga_lying_headers", "b.tga", std::string(tga16k).replace(2, 1, "\x0A") + std::string("\xFF\1\2\3", 4));
  Write("tga_lying_headers", "c.tga", tga16k.substr(0, 11));
  Write("tga_lying_headers", "textured.json", TexturedTriangles({{"a", "a.tga"}, {"b", "b.tga"}, {"c", "c.tga"}}));
  // BMP headers that lie: 16384 x 16384 pixels with no rows, rows cut short, and run-length codes
  // without their end.
  const auto bmp = [](std::int32_t width, std::int32_t height, int bits, int compression, const std::string& rest) {
    const std::string palette = bits <= 8 ? std::string("\0\0\0\0\xFF\xFF\xFF\0", 8) : std::string();
    std::string info = LittleEndian(40) + LittleEndian(width) + LittleEndian(height) + std::string("\1\0", 2) +
                       std::string(1, static_cast<char>(bits)) + std::string(1, '\0') + LittleEndian(compression) +
                       std::string(12, '\0') + LittleEndian(bits <= 8 ? 2 : 0) + LittleEndian(0);
    const std::int32_t offset = static_cast<std::int32_t>(14 + info.size() + palette.size());
    return "BM" + LittleEndian(offset + static_cast<std::int32_t>(rest.size())) + std::string(4, '\0') +
           LittleEndian(offset) + info + palette + rest;
  };
  Write("bmp_lying_headers", "a.bmp", bmp(16384, 16384, 24, 0, std::string(100, '\x40')));
  Write("bmp_lying_headers", "b.bmp", bmp(64, 64, 24, 0, std::string(64 * 3 * 63, '\x40')));
  Write("bmp_lying_headers", "c.bmp", bmp(16384, 16384, 8, 1, std::string("\x10\1\0\0\x10\1", 6)));
  Write("bmp_lying_headers", "textured.json", TexturedTriangles({{"a", "a.bmp"}, {"b", "b.bmp"}, {"c", "c.bmp"}}));
  // One 16384 x 16384 PNG used by three materials: decoded once.
  Write("one_image_three_materials", "big.png", BlackPng(16384, 16384));
  Write("one_image_three_materials", "textured.json",
        TexturedTriangles({{"a", "big.png"}, {"b", "big.png"}, {"c", "./big.png"}}));
  // A 5 GB texture file, sparse: it costs no disk.
  Write("sparse_texture", "huge.png", "");
  std::filesystem::resize_file(root / "sparse_texture" / "huge.png", std::uintmax_t{5} << 30);
  Write("sparse_texture", "textured.json", TexturedTriangles({{"huge", "huge.png"}}));
  // Formats that Assimp reads but we do not, and content under a read format's name.
  Write("unread_format", "model.smd", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n");
  Write("smd_named_ply", "model.ply", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n");
  Write("ply_without_end_header", "model.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n");
  // Nesting past the readers' recursion, behind leading bytes, and in FBX text.
  Write("collada_deep_behind_spaces", "deep.dae", std::string(300, ' ') + Collada(500000));
  {
    std::string fbx = "; FBX 7.4.0 project file\n";
    for (int i = 0; i < 2000000; ++i) fbx += "A: {";
    Write("fbx_too_deep", "deep.fbx", fbx);
  }
  // A glTF buffer outside the model's folder: it is not read.
  Write("gltf_buffer_outside", "m.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "buffers": [{"uri": "../../../../../../../../../../etc/passwd", "byteLength": 36}]})");
  // Values that are not finite numbers, in three formats; a finite one too large for a float.
  Write("not_finite", "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nv 0 0 1\nv inf 0 1\nv 0 1 1\nv 1 0 2\nv 0 1 2\nv 0 0 2\nf 1 2 3\nf 4 5 6\nf 7 8 9\n");
  Write("not_finite_json", "big.json", R"({"entities": {"faces": [{"outer": [[0,0,0],[1e308,0,0],[0,1,0]]},
      {"outer": [[0,0,1],[1,0,1],[0,1,1]]}]}})");
  // One face of 80 000 holes.
  {
    std::string holes;
    for (int i = 0; i < 80000; ++i) {
      const double x = 3.0 * (i % 283), y = 3.0 * (i / 283);
      char hole[160];
      std::snprintf(hole, sizeof hole, "%s[[%g,%g,0],[%g,%g,0],[%g,%g,0],[%g,%g,0]]", i ? "," : "", x + 1, y + 1, x + 1,
                    y + 2, x + 2, y + 2, x + 2, y + 1);
      holes += hole;
    }
    Write("face_80k_holes", "face.json",
          R"({"entities": {"faces": [{"outer": [[0,0,0],[849,0,0],[849,849,0],[0,849,0]], "holes": [)" + holes + "]}]}}");
  }
  // A face of 20 000 corners placed 199 999 times: terabytes of records asked for by 4 MB.
  {
    std::string instances;
    for (int i = 0; i < 199999; ++i) instances += (i ? "," : "") + std::string(R"({"definition": "f"})");
    const std::string face = StarFace(20000, 10);
    const std::string loop = face.substr(face.find("[["), face.rfind("]]") + 2 - face.find("[["));
    Write("big_face_placed", "placed.json", R"({"definitions": [{"name": "f", "entities": {"faces": [{"outer": )" +
                                                 loop + R"(}]}}], "entities": {"instances": [)" + instances + "]}}");
  }
  // Names holding control characters, printed escaped.
  Write("control_names", "textured.json", TexturedTriangles({{"a\\u001b[31mred\\nTALVORIN Import: forged", "gone.png"}}));
  // A model name that fits the file system with ".talt" but not with ".talt.partial".
  Write("long_name", std::string(248, 'n') + ".json", "{}");
  // 2 GB of zeros named .json, sparse: it costs no disk.
  Write("zeros_json", "zeros.json", "");
  std::filesystem::resize_file(root / "zeros_json" / "zeros.json", std::uintmax_t{2} << 30);
  return 0;
}
