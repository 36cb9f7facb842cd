// A scene handed back by the reader's process: every part of a scene comes back as it was sent,
// and bytes that are not a scene (cut short, counts that claim more than is there, references to
// nothing, values that do not match their face) are refused with a reason, never trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "sdk/substitute/scene/scene_handback.h"

namespace substitute {
namespace {

// Serialises a scene into a string through the same sink interface that a pipe would use. The sink
// accepts whatever it is given, so a false result here can only come from the writer itself, and
// it fails the calling test without stopping it.
std::string Write(const Scene& scene) {
  std::string bytes;
  const bool written = WriteSceneHandback(scene, [&](const void* data, std::size_t n) {
    bytes.append(static_cast<const char*>(data), n);
    return true;
  });
  EXPECT_TRUE(written);
  return bytes;
}

// Hands out the bytes a few at a time, as a pipe does.
SceneHandbackRead Read(const std::string& bytes, std::size_t piece = 7) {
  std::size_t at = 0;
  return ReadSceneHandback([&](void* data, std::size_t n) {
    // The reader gets the least of what it asked for, one piece, and what is left. With the
    // default piece of 7, a 4-byte count can be served whole while an 8-byte number takes two
    // calls. Once the bytes are used up this gives 0, which is how the reader learns that the
    // input has ended.
    n = std::min({n, piece, bytes.size() - at});
    std::memcpy(data, bytes.data() + at, n);
    at += n;
    return n;
  });
}

// Everything a scene holds, as text, with materials and definitions named by their place.
class Dump {
 public:
  explicit Dump(const Scene& scene) : scene_(scene) {
    // Pointers differ between the scene sent and the one read back, so each material and
    // definition is named by its index. Two dumps are then equal only if the lists have the same
    // order and the references point to the same places.
    for (std::size_t i = 0; i < scene.materials.size(); ++i) materials_[scene.materials[i].get()] = i;
    for (std::size_t i = 0; i < scene.definitions.size(); ++i) definitions_[scene.definitions[i].get()] = i;
    out_ << "version " << scene.version << "\n";
    for (const auto& m : scene.materials) {
      out_ << "material " << m->id << " " << m->name << " " << int{m->color.red} << "," << int{m->color.green} << ","
           << int{m->color.blue} << "," << int{m->color.alpha};
      if (const Texture* t = m->texture.get()) {
        out_ << " texture " << t->file << " [" << std::string(t->encoded.begin(), t->encoded.end()) << "] "
             << t->encodedType << " " << t->heldName << (t->unsized ? " unsized " : " ") << t->texels.width << "x" << t->texels.height << " "
             << std::string(t->texels.pixels.begin(), t->texels.pixels.end()) << " " << t->sScale << " " << t->tScale;
      }
      out_ << "\n";
    }
    for (const std::string& line : scene.textureStandIns) out_ << "stand-in " << line << "\n";
    for (const auto& d : scene.definitions) {
      out_ << "definition " << d->name << "\n";
      Entities(d->entities, "  ");
    }
    out_ << "root\n";
    Entities(scene.root, "  ");
  }
  std::string Text() const { return out_.str(); }

 private:
  void Element(const DrawingElement& e) {
    out_ << e.id << " m" << Material(e.material) << (e.hidden ? " hidden" : "");
  }
  // No material is written as -1. A material that is not in the scene's own list makes at() throw,
  // so a reference that leads outside the scene fails the test instead of being printed. The same
  // holds for an instance's definition.
  long Material(const substitute::Material* m) { return m == nullptr ? -1 : static_cast<long>(materials_.at(m)); }
  template <typename List>  // a vector or a compact one
  void Points(const List& points) {
    for (const SUPoint3D& p : points) out_ << " (" << p.x << " " << p.y << " " << p.z << ")";
  }
  void Transform(const SUTransformation& t) {
    for (const double v : t.values) out_ << " " << v;
  }
  // Prints instances, then faces, then groups with their contents indented two spaces deeper. It
  // calls itself for each nested group, so it suits only shallow scenes; the test with a million
  // levels compares the number of groups instead.
  void Entities(const substitute::Entities& entities, const std::string& indent) {
    for (const ComponentInstance* i : entities.instances) {
      out_ << indent << "instance ";
      Element(*i);
      out_ << " d" << definitions_.at(i->definition);
      Transform(i->transform);
      out_ << "\n";
    }
    for (const Face* f : entities.faces) {
      out_ << indent << "face ";
      Element(*f);
      Points(f->outer);
      for (const auto& hole : f->holes) {
        // The word before each hole keeps the boundaries visible: two holes of three corners and
        // one hole of six would otherwise print alike.
        out_ << " hole";
        Points(hole);
      }
      out_ << " normals";
      for (const SUVector3D& n : f->vertexNormals) out_ << " " << n.x << "," << n.y << "," << n.z;
      for (const FaceSide* side : {&f->front, &f->back}) {
        out_ << " side m" << Material(side->material) << (side->affine ? " affine" : "");
        Points(side->stq);
      }
      out_ << (f->backStqIsFront ? " back-is-front" : "") << "\n";
    }
    for (const Group* g : entities.groups) {
      out_ << indent << "group ";
      Element(*g);
      Transform(g->transform);
      out_ << "\n";
      Entities(g->entities, indent + "  ");
    }
  }

  const Scene& scene_;
  std::map<const substitute::Material*, std::size_t> materials_;
  std::map<const Definition*, std::size_t> definitions_;
  std::ostringstream out_;
};

// A scene with one of everything, and groups nested deeper than a recursive reader would survive.
std::unique_ptr<Scene> FullScene(int depth = 3) {
  auto scene = std::make_unique<Scene>();
  scene->version = 2019;
  Material* plain = scene->AddMaterial();
  plain->id = 7;
  plain->name = "plain";
  plain->color = SUColor{1, 2, 3, 4};
  Material* file = scene->AddMaterial();
  file->id = 8;
  file->name = "wood";
  // The textured materials differ in where the picture comes from: a file's path, encoded bytes
  // with their type, a held name (with and without the unsized flag), and plain texels. Each fills
  // other fields, so a field dropped on the way shows in the dump.
  file->texture = std::make_unique<Texture>();
  file->texture->file = "textures/wood grain.png";
  file->texture->sScale = 0.5;
  file->texture->tScale = 2.25;
  Material* embedded = scene->AddMaterial();
  embedded->texture = std::make_unique<Texture>();
  embedded->texture->encoded = {'J', 'P', 'G'};
  embedded->texture->encodedType = "jpg";
  Material* held = scene->AddMaterial();
  held->texture = std::make_unique<Texture>();
  held->texture->heldName = "materials/stone/stone.jpg";
  Material* unsized = scene->AddMaterial();
  unsized->texture = std::make_unique<Texture>();
  unsized->texture->heldName = "brick.png";
  unsized->texture->unsized = true;
  Material* texels = scene->AddMaterial();
  texels->texture = std::make_unique<Texture>();
  // Two pixels by one at three bytes each need exactly six bytes; a count that does not match the
  // size is refused by the reader.
  texels->texture->texels = RgbImage{2, 1, {'a', 'b', 'c', 'd', 'e', 'f'}};
  scene->textureStandIns.push_back("a.png taken as b.png");
  Definition* definition = scene->AddDefinition();
  definition->name = "mesh 0";
  Face* shared = scene->AddFace(definition->entities);
  shared->outer = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Group* group = scene->AddGroup(scene->root);
  group->transform.values[12] = 5;
  group->material = texels;
  // Each turn puts a group inside the previous one and moves on to it, so after the loop the
  // variable names the innermost group. The instance and the large face below go there, and are
  // read back right only if every level is.
  for (int level = 0; level < depth; ++level) {
    Group* inner = scene->AddGroup(group->entities);
    inner->id = level;
    inner->hidden = level % 2 == 0;
    group = inner;
  }
  ComponentInstance* instance = scene->AddInstance(group->entities);
  instance->definition = definition;
  instance->material = plain;
  Face* face = scene->AddFace(group->entities);
  face->outer = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  face->holes = {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}};
  // Seven is the four outer corners plus the three of the hole. Normals and texture coordinates
  // need one value for each corner, holes included, or none at all; another count is refused as
  // not matching the face.
  face->vertexNormals.assign(7, SUVector3D{0, 0, 1});
  face->front = FaceSide{file, true, {}};
  face->front.stq.assign(7, SUPoint3D{0.25, 0.5, 1});
  face->back = FaceSide{embedded, false, {}};
  face->backStqIsFront = true;
  scene->AddFace(scene->root)->outer = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  return scene;
}

TEST(SceneHandback, GivesBackEveryPartOfTheScene) {
  const auto scene = FullScene();
  const std::string bytes = Write(*scene);
  // One byte at a time splits every number and text across reads, seven splits them at uneven
  // places, and the full size gives the reader all it asks for at once. The result must not depend
  // on this.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
    const SceneHandbackRead read = Read(bytes, piece);
    ASSERT_NE(read.scene, nullptr) << read.why;
    EXPECT_EQ(Dump(*read.scene).Text(), Dump(*scene).Text());
  }
  // A scene with nothing in it is still a valid hand-back, distinct from no bytes at all, which
  // the test of cut-short input expects to be refused.
  const SceneHandbackRead empty = Read(Write(Scene{}));
  ASSERT_NE(empty.scene, nullptr) << empty.why;
  EXPECT_EQ(Dump(*empty.scene).Text(), Dump(Scene{}).Text());
}

TEST(SceneHandback, ReadsDeepNestingWithoutRecursion) {
  // A million levels: a reader recursing per level would overflow a thread's usual stack.
  const auto scene = FullScene(1'000'000);
  const SceneHandbackRead read = Read(Write(*scene), 1 << 16);
  ASSERT_NE(read.scene, nullptr) << read.why;
  // Only the count is compared, 1,000,001 groups added by FullScene, because Dump goes down one
  // call per level.
  EXPECT_EQ(read.scene->groups.size(), scene->groups.size());
}

TEST(SceneHandback, RefusesEveryCutShortHandback) {
  const std::string bytes = Write(*FullScene());
  // Tries every shorter length, from no bytes up to one byte missing, so the cut falls inside each
  // header, count, value and record in turn. The work grows with the square of the size, so the
  // scene must stay small.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const SceneHandbackRead read = Read(bytes.substr(0, length));
    EXPECT_EQ(read.scene, nullptr) << "cut to " << length;
    EXPECT_FALSE(read.why.empty());
  }
}

// A loader that gives up halfway: what it sent is dropped, and its refusal comes through.
TEST(SceneHandback, GivesBackARefusalAfterObjectsSent) {
  std::string bytes;
  HandbackWriter writer([&](const void* data, std::size_t n) {
    bytes.append(static_cast<const char*>(data), n);
    return true;
  });
  // Three corners of 24 bytes each make at least 720,000 bytes for the 10,000 faces, so the
  // refusal comes after a good deal of scene data.
  for (int i = 0; i < 10000; ++i) writer.AddFace(writer.Root())->outer.assign(3, SUPoint3D{1, 2, 3});
  // Refuse ends the hand-back in place of Finish. Its result tells whether the sink took the
  // bytes, not whether the scene was good.
  ASSERT_TRUE(writer.Refuse(SU_ERROR_MODEL_INVALID, "reading it needs more memory"));
  const SceneHandbackRead read = Read(bytes, 4096);
  EXPECT_EQ(read.scene, nullptr);
  EXPECT_EQ(read.code, SU_ERROR_MODEL_INVALID);
  EXPECT_EQ(read.why, "reading it needs more memory");
}

// A sink that fails (the converter stopped listening) is told to the loader's caller.
TEST(SceneHandback, SaysWhenTheSinkFailed) {
  std::size_t calls = 0;
  // The first two calls succeed and every later one fails. The loop below goes on adding faces
  // regardless, so AddFace must still return a usable face after the sink has failed; the failure
  // is reported by Finish.
  HandbackWriter writer([&](const void*, std::size_t) { return ++calls < 3; });
  for (int i = 0; i < 100000; ++i) writer.AddFace(writer.Root())->outer.assign(3, SUPoint3D{});
  EXPECT_FALSE(writer.Finish());
}

// The bytes of a hand-back, record by record, for the damaged ones below.
struct Fields {
  // Records gather in the open chunk, and finished chunks follow one another behind their lengths.
  // Numbers are copied as they lie in memory, without padding between them. Every method returns
  // the object, so a record reads as one chain of calls.
  std::string chunk;
  std::string chunks;
  Fields& U8(std::uint8_t v) { return Raw(&v, 1); }
  Fields& U32(std::uint32_t v) { return Raw(&v, 4); }
  Fields& I32(std::int32_t v) { return Raw(&v, 4); }
  Fields& F64(double v) { return Raw(&v, 8); }
  Fields& Str(const std::string& s) { return U32(static_cast<std::uint32_t>(s.size())).Raw(s.data(), s.size()); }
  Fields& Transform() {
    // Of the sixteen values, those at 0, 5, 10 and 15 are 1, the diagonal of a 4 by 4 matrix: the
    // identity.
    for (int i = 0; i < 16; ++i) F64(i % 5 == 0 ? 1 : 0);
    return *this;
  }
  Fields& Points(std::uint32_t n) {
    U32(n);
    // The coordinates just count up: Points(2) gives (0, 1, 2) and (3, 4, 5). Points(0) writes the
    // count alone, which is how an absent list is sent.
    for (std::uint32_t i = 0; i < 3 * n; ++i) F64(i);
    return *this;
  }
  Fields& Raw(const void* data, std::size_t n) {
    chunk.append(static_cast<const char*>(data), n);
    return *this;
  }
  // Ends the chunk so far; the next records go into another.
  Fields& Chunk() {
    // The length does not count its own four bytes. Calling this with nothing gathered writes a
    // chunk of length 0, which one of the cases below relies on.
    const auto length = static_cast<std::uint32_t>(chunk.size());
    chunks.append(reinterpret_cast<const char*>(&length), 4);
    chunks += chunk;
    chunk.clear();
    return *this;
  }
  std::string Bytes(const char* magic = "TLVSCENE", std::uint32_t version = 3) {
    // Closes an open chunk but adds none when nothing is pending, since an empty chunk is itself
    // an error. The magic and version stand before the first chunk, outside any length; the magic
    // must have at least eight characters.
    if (!chunk.empty()) Chunk();
    std::string header(magic, 8);
    header.append(reinterpret_cast<const char*>(&version), 4);
    return header + chunks;
  }
};

// The last byte says that no texture follows. This is the first material of its hand-back, so
// other records refer to it as 1; 0 means no material.
Fields& Material(Fields& f) { return f.U8('M').I32(1).Str("m").U8(1).U8(2).U8(3).U8(4).U8(0); }

// A face record after one untextured material, the rest given by `face`.
Fields OneFace(const std::function<void(Fields&)>& face) {
  Fields f;
  Material(f).U8('F').U32(0);  // into the top level
  face(f);
  return f;
}

void GoodFace(Fields& f) {
  f.I32(0).U32(1).U8(0).Points(3).U32(0).U32(0);  // element, outer, no holes, no normals
  // Each side is its material, a flag and its texture coordinates: the front has material 1, the
  // back none, and neither has coordinates. The last byte is the flag for the back sharing the
  // front's.
  f.U32(1).U8(1).Points(0).U32(0).U8(0).Points(0).U8(0);
}

// Takes the fields by value, so the end record goes onto a copy and the caller's object is left as
// it was.
std::string End(Fields f) { return f.U8('E').Bytes(); }

// An empty reason marks a hand-back that must be read successfully; otherwise the reader's reason
// must match the text exactly.
struct Damaged {
  const char* name;
  std::string bytes;
  const char* why;
};

std::vector<Damaged> DamagedHandbacks() {
  std::vector<Damaged> cases;
  cases.push_back({"WellFormed", End(OneFace(GoodFace)), ""});
  // The end record may stand in a chunk of its own, since chunks may part between records. The
  // case RecordAcrossChunks parts one inside its number, and is refused although all the bytes are
  // there.
  cases.push_back({"AcrossChunks", End(OneFace(GoodFace).Chunk()), ""});
  cases.push_back({"OtherMagic", OneFace(GoodFace).U8('E').Bytes("TLVSCENX"), "it is not a scene of this program's version"});
  cases.push_back({"OtherVersion", OneFace(GoodFace).U8('E').Bytes("TLVSCENE", 1), "it is not a scene of this program's version"});
  cases.push_back({"NoEnd", OneFace(GoodFace).Bytes(), "it ends early"});
  cases.push_back({"BytesAfterTheEnd", OneFace(GoodFace).U8('E').U8(0).Bytes(), "bytes follow the scene"});
  cases.push_back({"EmptyChunk", Fields().Chunk().U8('E').Bytes(), "a chunk of an impossible length"});
  cases.push_back({"RecordAcrossChunks", Fields().U8('V').U8(1).Chunk().U8(2).U8(3).U8(4).U8('E').Bytes(),
                   "a record runs past its chunk"});
  cases.push_back({"UnknownRecord", End(Fields().U8('Q')), "a record of no known kind"});
  cases.push_back({"HugeName", End(Fields().U8('M').I32(1).U32(0x7FFFFFFF).Raw("0123456789abcdef", 16)), "text length"});
  // The count claims 268,435,456 corners, which at 24 bytes each would be 6 GiB, while nothing
  // follows it.
  cases.push_back({"FaceOfBillionsOfCorners", End(OneFace([](Fields& f) { f.I32(0).U32(1).U8(0).U32(0x10000000); })),
                   "corner count"});
  // Place 0 is the top level, and definitions and groups take the next numbers as they arrive.
  // With none sent, place 1 does not exist.
  cases.push_back({"IntoNoPlace", End(Fields().U8('F').U32(1)), "a place that is not"});
  cases.push_back({"MaterialThatIsNot", End(OneFace([](Fields& f) { f.I32(0).U32(2).U8(0).Points(3); })),
                   "material reference"});
  cases.push_back({"NormalsNotPerCorner", End(OneFace([](Fields& f) {
                     f.I32(0).U32(0).U8(0).Points(3).U32(0).Points(2);
                     f.U32(0).U8(0).Points(0).U32(0).U8(0).Points(0).U8(0);
                   })),
                   "a face's values do not match its corners"});
  cases.push_back({"StqNotPerCorner", End(OneFace([](Fields& f) {
                     f.I32(0).U32(0).U8(0).Points(3).U32(0).U32(0);
                     f.U32(0).U8(0).Points(4).U32(0).U8(0).Points(0).U8(0);
                   })),
                   "a face's values do not match its corners"});
  cases.push_back({"InstanceOfNoDefinition", End(Fields().U8('I').U32(0).I32(0).U32(0).U8(0).U32(1).Transform()),
                   "definition reference"});
  // A definition that places itself, through a group of its own.
  cases.push_back({"DefinitionPlacingItself",
                   End(Fields().U8('D').Str("d").U8('G').U32(1).I32(0).U32(0).U8(0).Transform()
                           .U8('I').U32(2).I32(0).U32(0).U8(0).U32(1).Transform()),
                   "a definition places itself"});
  cases.push_back({"TexelsNotTheirSize",
                   End(Fields().U8('M').I32(1).Str("t").U8(0).U8(0).U8(0).U8(0).U8(1)  // a textured material
                           .U32(0).U32(0).U32(0).U32(0).U8(0).I32(4).I32(4).U32(3).U8(1).U8(2).U8(3).F64(1).F64(1)),
                   "texels that are not their image's size"});
  // Code 0 is the C API's success value, so it cannot stand for a refusal.
  cases.push_back({"RefusalOfNoCode", Fields().U8('R').U32(0).Str("fine").Bytes(), "its refusal is damaged"});
  // A code that is none of the C API's (as the fuzzer sent: 257) is not read as one.
  cases.push_back({"RefusalOfNoKnownCode", Fields().U8('R').U32(257).Str("fine").Bytes(), "its refusal is damaged"});
  cases.push_back({"RefusalPastTheLastCode", Fields().U8('R').U32(SU_ERROR_INVALID_OPERATION + 1).Str("x").Bytes(),
                   "its refusal is damaged"});
  return cases;
}

class DamagedHandback : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedHandback, IsRefusedWithItsReason) {
  const SceneHandbackRead read = Read(GetParam().bytes);
  if (std::string(GetParam().why).empty()) {
    EXPECT_NE(read.scene, nullptr) << read.why;
    return;
  }
  EXPECT_EQ(read.scene, nullptr);
  EXPECT_EQ(read.why, GetParam().why);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedHandback, testing::ValuesIn(DamagedHandbacks()),
                         [](const testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace substitute
