/*
 * Turns a JSON scene text into a Scene. The text is parsed whole without exceptions, then walked
 * in a fixed order: version, materials, definition names, definition contents and last the root
 * entities, because the later stages look up names that the earlier ones put into two maps. The
 * first wrong element ends the walk: its message is kept, false travels up through the calls, and
 * the caller gets a load failure instead of a half-built scene. A separate test looks only at the
 * start of a text, to tell by its first key whether it may be such a scene.
 */
#include "sdk/substitute/loading/scene_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

#include "sdk/substitute/scene/definition_cycles.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/open_codes.h"

namespace substitute {
namespace {

using json = nlohmann::json;

// A place in the file, for messages. It is rendered only when something there is wrong: a path
// rendered for every element would cost the square of the nesting depth in time and memory.
class Where {
 public:
  explicit Where(std::string tail, const Where* parent = nullptr) : parent_(parent), tail_(std::move(tail)) {}
  // A place inside this one; this one must outlive it.
  Where Then(std::string tail) const { return Where(std::move(tail), this); }
  // Deep places keep their first and last levels; the message names how many are left out.
  std::string Str() const {
    // The chain runs from this place outwards: chain[0] is the innermost level and the last
    // element the outermost, so the text is built from the back.
    std::vector<const Where*> chain;
    for (const Where* w = this; w != nullptr; w = w->parent_) chain.push_back(w);
    constexpr std::size_t kHead = 8;
    constexpr std::size_t kTail = 16;
    std::string out;
    for (std::size_t i = chain.size(); i-- > 0;) {
      const std::size_t level = chain.size() - 1 - i;
      // With 30 levels, indices 29 to 22 are the head; at level 8 (i = 21) the message counts 30 -
      // 8 - 16 - 1 = 5 levels, 21 to 17, and i jumps to 16. The append below then writes
      // chain[16], and the loop goes on with 15 to 0. The + 1 keeps this from starting at 25
      // levels, where nothing would be left out.
      if (chain.size() > kHead + kTail + 1 && level == kHead) {
        out += " ... (" + std::to_string(chain.size() - kHead - kTail - 1) + " levels) ... ";
        i = kTail;
      }
      out += chain[i]->tail_;
    }
    return out;
  }
  // This renders the whole path, so it belongs in the branches that report an error; on the way of
  // a good element it would bring back the cost that the class avoids.
  friend std::string operator+(const Where& where, const char* more) { return where.Str() + more; }

 private:
  const Where* parent_;
  std::string tail_;
};

// The leading dot joins the text to the place before it: Index("faces", 3) gives ".faces[3]".
std::string Index(const char* list, std::size_t i) { return std::string(".") + list + "[" + std::to_string(i) + "]"; }

// A JSON integer from `low` to `high` (high >= 0). Unsigned values are compared as such: read as
// signed, those of 2^63 and more would wrap into the range.
bool IntegerWithin(const json& v, long long low, long long high, long long& out) {
  // The parser stores whole numbers without a minus sign as unsigned and negative ones as signed.
  // Without this branch an id of 18446744073709551615 would turn into -1 and pass as a 32-bit
  // integer. A number written with a fraction, such as 3.0, is neither kind and is refused.
  if (v.is_number_unsigned()) {
    const auto value = v.get<unsigned long long>();
    if (value > static_cast<unsigned long long>(high)) return false;
    out = static_cast<long long>(value);
  } else if (v.is_number_integer()) {
    out = v.get<long long>();
  } else {
    return false;
  }
  return low <= out && out <= high;
}

// Builds a Scene from parsed JSON. Every check fails with a message naming the offending key;
// nothing here throws (types are checked before every get).
class SceneBuilder {
 public:
  // A builder serves for one Build: the scene is moved out at the end, while the name maps and the
  // message are not reset. The folder is what texture file names are resolved against.
  explicit SceneBuilder(std::filesystem::path baseFolder) : base_(std::move(baseFolder)) {}

  LoadResult Build(const json& doc) {
    if (!doc.is_object()) return Fail("the top level is not an object");
    scene_ = std::make_unique<Scene>();

    if (const json* v = Find(doc, "version")) {
      if (!v->is_number_integer()) return Fail("\"version\" is not an integer");
      // Read as signed, a version of 2^63 or more would wrap to one that is accepted.
      if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(kNewestVersion)) {
        return LoadFailure(kVersionNotSupported, "the model is version " + std::to_string(v->get<unsigned long long>()) +
                                                     ", newer than " + std::to_string(kNewestVersion));
      }
      const auto version = v->get<long long>();
      if (version > kNewestVersion) {
        return LoadFailure(kVersionNotSupported, "the model is version " + std::to_string(version) + ", newer than " +
                                                     std::to_string(kNewestVersion));
      }
      // The upper end was checked above, so only very low versions need a clamp: -5000000000
      // becomes the least int instead of wrapping in the cast. Without a "version" key the Scene
      // keeps its preset.
      scene_->version = static_cast<int>(std::max<long long>(version, std::numeric_limits<int>::min()));
    }
    if (!LoadMaterials(Find(doc, "materials"))) return Failed();
    if (!LoadDefinitions(Find(doc, "definitions"))) return Failed();
    if (!LoadEntities(Find(doc, "entities"), scene_->root, Where("entities"))) return Failed();
    // Definitions may place ones that come later in the list, so a cycle can be seen only when the
    // contents of all of them have been read.
    if (HasDefinitionCycle(*scene_)) {
      return LoadFailure(kRecursiveDefinition, "a definition contains an instance of itself");
    }
    LoadResult result;
    // Moving the pointer leaves the Scene itself where it is, so the Material and Definition
    // pointers stored inside it stay good.
    result.scene = std::move(scene_);
    return result;
  }

 private:
  // Gives a pointer into the parsed document, or nullptr for an absent key. A key whose value is
  // null gives a pointer too, so each caller decides what null means: for "material" it is none,
  // for "hidden" it is an error.
  static const json* Find(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  // Keeps the first message, which is the one nearest the fault, and returns false so that a check
  // can report and leave in one statement.
  bool Error(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return false;
  }
  LoadResult Fail(std::string why) { return LoadFailure(kNotAModel, std::move(why)); }
  // For the loaders that have already left their message through Error; Fail is for checks made in
  // Build itself.
  LoadResult Failed() { return LoadFailure(kNotAModel, why_); }

  // Whole numbers are taken as well as fractions. A value that is not a number leaves out as it
  // was.
  static bool Number(const json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out);
  }

  bool Point(const json& v, SUPoint3D& out, const Where& where) {
    // The size is tested first because indexing a const array past its end is undefined in this
    // JSON library. A failed point may leave out partly written, which does no harm as the scene
    // is then dropped.
    if (!v.is_array() || v.size() != 3 || !Number(v[0], out.x) || !Number(v[1], out.y) || !Number(v[2], out.z)) {
      return Error(where + " is not three numbers");
    }
    return true;
  }

  template <typename Points>  // a vector or a compact one
  bool Loop(const json& v, Points& out, const Where& where) {
    if (!v.is_array()) return Error(where + " is not a list of points");
    // Sized once, then filled in place. An empty list passes and gives an empty loop.
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!Point(v[i], out[i], where.Then("[" + std::to_string(i) + "]"))) return false;
    }
    return true;
  }

  bool Transform(const json* v, SUTransformation& out, const Where& where) {
    if (v == nullptr || v->is_null()) return true;  // identity, preset by the entity
    if (!v->is_array() || v->size() != 16) return Error(where + ".transform is not 16 numbers");
    for (std::size_t i = 0; i < 16; ++i) {
      if (!Number((*v)[i], out.values[i])) return Error(where + ".transform is not 16 numbers");
    }
    return true;
  }

  bool Hidden(const json* v, bool& out, const Where& where) {
    if (v == nullptr) return true;
    if (!v->is_boolean()) return Error(where + ".hidden is not true or false");
    out = v->get<bool>();
    return true;
  }

  // "material": absent or null is none; otherwise the name of a listed material.
  bool MaterialName(const json* v, Material*& out, const Where& where) {
    // None leaves out untouched, so the caller's preset stands.
    if (v == nullptr || v->is_null()) return true;
    if (!v->is_string()) return Error(where + ".material is not a name");
    auto it = materialsByName_.find(v->get<std::string>());
    if (it == materialsByName_.end()) return Error(where + ".material names no material: " + v->get<std::string>());
    out = it->second;
    return true;
  }

  bool LoadMaterials(const json* list) {
    if (list == nullptr) return true;
    if (!list->is_array()) return Error("\"materials\" is not a list");
    std::set<std::int32_t> usedIds;
    // Materials without an id wait here until the whole list is read, since an id given further
    // down could otherwise clash with one handed out early.
    std::vector<Material*> withoutId;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& m = (*list)[i];
      const std::string where = "materials[" + std::to_string(i) + "]";
      if (!m.is_object()) return Error(where + " is not an object");
      const json* name = Find(m, "name");
      if (name == nullptr || !name->is_string()) return Error(where + ".name is missing");
      Material* material = scene_->AddMaterial();
      material->name = name->get<std::string>();
      if (!materialsByName_.emplace(material->name, material).second) {
        return Error(where + ".name is not unique: " + material->name);
      }
      // The pointers from Find go on unchecked: the two readers take nullptr as an absent key and
      // keep the preset.
      if (!Color(Find(m, "color"), material->color, where)) return false;
      if (!TextureOf(Find(m, "texture"), *material, where)) return false;
      if (const json* id = Find(m, "id")) {
        long long value = 0;
        if (!IntegerWithin(*id, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                           value)) {
          return Error(where + ".id is not a 32-bit integer");
        }
        material->id = static_cast<std::int32_t>(value);
        // Two materials with one id would share one exported image.
        if (!usedIds.insert(material->id).second) return Error(where + ".id is not unique: " + std::to_string(value));
      } else {
        withoutId.push_back(material);
      }
    }
    // Materials without an id get the next free ones, in file order.
    std::int32_t next = 1;
    // With ids 1, none, 3, none the two open ones get 2 and 4. The ids given here need not enter
    // usedIds, because next has already moved past them.
    for (Material* material : withoutId) {
      while (usedIds.count(next) != 0) ++next;
      material->id = next++;
    }
    return true;
  }

  bool Color(const json* v, SUColor& out, const std::string& where) {
    if (v == nullptr) return true;
    if (!v->is_array() || (v->size() != 3 && v->size() != 4))
      return Error(where + ".color is not [r,g,b] or [r,g,b,a]");
    // The fourth channel starts opaque, so [10,20,30] becomes 10, 20, 30, 255.
    SUByte channels[4] = {255, 255, 255, 255};
    for (std::size_t i = 0; i < v->size(); ++i) {
      const json& c = (*v)[i];
      long long value = 0;
      if (!IntegerWithin(c, 0, 255, value)) return Error(where + ".color channels must be whole numbers from 0 to 255");
      channels[i] = static_cast<SUByte>(value);
    }
    out = SUColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
  }

  bool TextureOf(const json* v, Material& material, const std::string& where) {
    if (v == nullptr || v->is_null()) return true;
    if (!v->is_object()) return Error(where + ".texture is not an object");
    const json* file = Find(*v, "file");
    if (file == nullptr || !file->is_string()) return Error(where + ".texture.file is missing");
    // Built aside and attached at the end, so a material has either no texture or one whose keys
    // were all checked. A relative name is taken from the scene's folder, while an absolute one
    // replaces it, as the path operator does. Whether the file exists is not asked here.
    auto texture = std::make_unique<Texture>();
    // An empty name names no file, not the scene's folder.
    if (const std::string name = file->get<std::string>(); !name.empty()) texture->file = base_ / talvorin::PathFromUtf8(name);
    for (auto [key, scale] : {std::pair{"s_scale", &texture->sScale}, std::pair{"t_scale", &texture->tScale}}) {
      if (const json* s = Find(*v, key)) {
        if (!Number(*s, *scale)) return Error(where + ".texture." + key + " is not a number");
      }
    }
    material.texture = std::move(texture);
    return true;
  }

  bool LoadDefinitions(const json* list) {
    if (list == nullptr) return true;
    if (!list->is_array()) return Error("\"definitions\" is not a list");
    // Names first, so that definitions may place each other in any order.
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& d = (*list)[i];
      const std::string where = "definitions[" + std::to_string(i) + "]";
      if (!d.is_object()) return Error(where + " is not an object");
      const json* name = Find(d, "name");
      if (name == nullptr || !name->is_string()) return Error(where + ".name is missing");
      Definition* definition = scene_->AddDefinition();
      definition->name = name->get<std::string>();
      if (!definitionsByName_.emplace(definition->name, definition).second) {
        return Error(where + ".name is not unique: " + definition->name);
      }
    }
    // The first pass added one definition per element to a new scene, so index i means the same
    // definition in both lists, and each element is known to be an object.
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Where where("definitions[" + std::to_string(i) + "].entities");
      if (!LoadEntities(Find((*list)[i], "entities"), scene_->definitions[i]->entities, where)) return false;
    }
    return true;
  }

  // One collection being read: which list it is in and how far. Groups nest without bound, so
  // their collections are read with a stack of these rather than by recursion, in the same order.
  struct Pending {
    const json* v;
    Entities* into;
    // Its parent is the where of the collection above, which is why the stack must not move its
    // elements.
    Where where;
    int list = 0;                 // 0 instances, 1 groups, 2 faces, 3 done
    const json* items = nullptr;  // that list, once found
    std::size_t next = 0;
  };

  bool LoadEntities(const json* v, Entities& into, const Where& where) {
    std::deque<Pending> pending;  // a deque: the places of the collections above stay put
    // Checks that the three lists are arrays before anything in the collection is read, so the
    // loop below can take their sizes without asking again. An absent or null collection is empty
    // and pushes nothing.
    const auto open = [&](const json* e, Entities& entities, Where at) {
      if (e == nullptr || e->is_null()) return true;
      if (!e->is_object()) return Error(at + " is not an object");
      for (const char* key : {"instances", "groups", "faces"}) {
        const json* list = Find(*e, key);
        if (list != nullptr && !list->is_array()) return Error(at + "." + key + " is not a list");
      }
      pending.push_back({e, &entities, std::move(at)});
      return true;
    };
    if (!open(v, into, where)) return false;
    static constexpr const char* kLists[] = {"instances", "groups", "faces"};
    while (!pending.empty()) {
      Pending& top = pending.back();
      if (top.list == 3) {
        pending.pop_back();
        continue;
      }
      if (top.items == nullptr) top.items = Find(*top.v, kLists[top.list]);
      // An absent list and a finished one are handled alike: go to the next list and start at 0.
      // After "faces" the number reaches 3, and the next turn takes the collection off the stack.
      if (top.items == nullptr || top.next >= top.items->size()) {
        ++top.list;
        top.items = nullptr;
        top.next = 0;
        continue;
      }
      // Advanced before the item is read: a group puts its own collection on top, and when that is
      // done this one goes on with the item after it. The result is the depth-first order of a
      // recursion.
      const std::size_t i = top.next++;
      const json& item = (*top.items)[i];
      const Where at = top.where.Then(Index(kLists[top.list], i));
      bool ok = true;
      if (top.list == 0) {
        ok = LoadInstance(item, *top.into, at);
      } else if (top.list == 2) {
        ok = LoadFace(item, *top.into, at);
      } else if (!item.is_object()) {
        ok = Error(at + " is not an object");
      } else {
        // The open call comes last, so the group's own keys are checked before its contents are
        // queued. The new place hangs on top.where and not on at, which ends with this turn of the
        // loop while the pushed collection lives on.
        Group* group = scene_->AddGroup(*top.into);
        ok = Transform(Find(item, "transform"), group->transform, at) &&
             MaterialName(Find(item, "material"), group->material, at) && Hidden(Find(item, "hidden"), group->hidden, at) &&
             open(Find(item, "entities"), group->entities, Where(Index("groups", i) + ".entities", &top.where));
      }
      if (!ok) return false;
    }
    return true;
  }

  bool LoadInstance(const json& v, Entities& into, const Where& where) {
    if (!v.is_object()) return Error(where + " is not an object");
    const json* name = Find(v, "definition");
    if (name == nullptr || !name->is_string()) return Error(where + ".definition is missing");
    auto it = definitionsByName_.find(name->get<std::string>());
    if (it == definitionsByName_.end())
      return Error(where + ".definition names no definition: " + name->get<std::string>());
    // Added only after its name was found. The definition it points to may still be without its
    // entities, as just the names are sure to be there by now.
    ComponentInstance* instance = scene_->AddInstance(into);
    instance->definition = it->second;
    return Transform(Find(v, "transform"), instance->transform, where) &&
           MaterialName(Find(v, "material"), instance->material, where) &&
           Hidden(Find(v, "hidden"), instance->hidden, where);
  }

  bool LoadSide(const json* v, FaceSide& side, std::size_t vertexCount, const Where& where) {
    if (v == nullptr || v->is_null()) return true;
    if (!v->is_object()) return Error(where + " is not an object");
    if (!MaterialName(Find(*v, "material"), side.material, where)) return false;
    // A side with a material is affine unless the file says otherwise: "material" alone gives
    // true, "affine": false beside it gives false, and a side with neither gives false.
    side.affine = side.material != nullptr;
    if (const json* affine = Find(*v, "affine")) {
      if (!affine->is_boolean()) return Error(where + ".affine is not true or false");
      side.affine = affine->get<bool>();
    }
    if (const json* stq = Find(*v, "stq")) {
      if (!Loop(*stq, side.stq, where.Then(".stq"))) return false;
      // A count that differs from the face's vertices is refused here, so a side has either no stq
      // values from the file or one for each vertex.
      if (side.stq.size() != vertexCount) return Error(where + ".stq does not give one value per loop vertex");
    }
    return true;
  }

  bool LoadFace(const json& v, Entities& into, const Where& where) {
    if (!v.is_object()) return Error(where + " is not an object");
    Face* face = scene_->AddFace(into);
    const json* outer = Find(v, "outer");
    if (outer == nullptr) return Error(where + ".outer is missing");
    if (!Loop(*outer, face->outer, where.Then(".outer"))) return false;
    if (const json* holes = Find(v, "holes")) {
      if (!holes->is_array()) return Error(where + ".holes is not a list of loops");
      // Resized before the loops are read, so that each one is filled in its final place.
      face->holes.resize(holes->size());
      for (std::size_t i = 0; i < holes->size(); ++i) {
        if (!Loop((*holes)[i], face->holes[i], where.Then(Index("holes", i)))) return false;
      }
    }
    // Taken after the outer loop and the holes are filled; counted earlier, it would not match the
    // lists that the two sides are checked against.
    const std::size_t n = face->VertexCount();
    return LoadSide(Find(v, "front"), face->front, n, where.Then(".front")) &&
           LoadSide(Find(v, "back"), face->back, n, where.Then(".back")) && Hidden(Find(v, "hidden"), face->hidden, where);
  }

  std::filesystem::path base_;
  std::unique_ptr<Scene> scene_;
  // Both maps hold plain pointers to objects that the scene made. They are filled before the first
  // lookup, so a name not found is an error in the file and not a matter of order.
  std::unordered_map<std::string, Material*> materialsByName_;
  std::unordered_map<std::string, Definition*> definitionsByName_;
  std::string why_;
};

}  // namespace

LoadResult ParseSceneDescription(std::string_view text, const std::filesystem::path& baseFolder) {
  // With exceptions off, bad syntax gives a discarded value, which must be tested before the
  // document is used.
  const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return LoadFailure(kNotAModel, "the file is not valid JSON");
  return SceneBuilder(baseFolder).Build(doc);
}

LoadResult LoadSceneDescription(const std::filesystem::path& file) {
  // Parsed straight from the file: no second copy of a large text, and a file that is not JSON
  // at all fails at its first bytes instead of after being read whole.
  std::error_code ec;
  // False for a missing file, for a folder and, through ec, for a failed query, without throwing.
  // Opening alone would not do, as some systems let a folder be opened as a stream.
  if (!std::filesystem::is_regular_file(file, ec)) return LoadFailure(kFileUnreadable, "the file cannot be read");
  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadFailure(kFileUnreadable, "the file cannot be read");
  const json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  // Tested before the syntax: a read error cuts the text short, which would otherwise be reported
  // as invalid JSON and with the wrong code.
  if (in.bad()) return LoadFailure(kFileUnreadable, "the file cannot be read");
  if (doc.is_discarded()) return LoadFailure(kNotAModel, "the file is not valid JSON");
  return SceneBuilder(file.parent_path()).Build(doc);
}

// Works on the first bytes of a text, so it needs no complete JSON: {"entities": [ is enough. A
// start cut off before the first key's closing quote gives false, as does an empty object.
bool StartsAsSceneDescription(std::string_view start) {
  std::size_t at = start.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark, as editors write
  const auto skipSpace = [&] {
    while (at < start.size() && (start[at] == ' ' || start[at] == '\t' || start[at] == '\n' || start[at] == '\r')) ++at;
  };
  skipSpace();
  if (at >= start.size() || start[at] != '{') return false;
  ++at;
  skipSpace();
  if (at >= start.size() || start[at] != '"') return false;
  const std::size_t end = start.find('"', at + 1);
  if (end == std::string_view::npos) return false;
  const std::string_view key = start.substr(at + 1, end - at - 1);
  // Only the first key counts, and it is compared as written, with no escapes decoded.
  return key == "version" || key == "materials" || key == "definitions" || key == "entities";
}

}  // namespace substitute
