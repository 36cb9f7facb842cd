#include "sdk/substitute/loading/skp/skp_loader.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/read_file.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/open_codes.h"
#include "sdk/substitute/loading/skp/archive/material_xml.h"
#include "sdk/substitute/loading/skp/archive/model_dat.h"
#include "sdk/substitute/loading/skp/stream/object_stream.h"
#include "sdk/substitute/loading/skp/skp_header.h"
#include "sdk/substitute/loading/skp/stream/stream_scene.h"
#include "sdk/substitute/loading/skp/archive/zip_archive.h"

namespace substitute {
namespace {

constexpr const char* kMaterialsFolder = "materials/";
constexpr const char* kPlacesItself = "a component definition places itself, directly or through others";
constexpr const char* kMaterialFile = "/material.xml";

bool IsMaterialFile(const std::string& name) {
  // The length test demands a folder name between the two parts. "materials/material.xml" passes
  // both other tests, as they share its one slash, but has 22 characters where more than 23 are
  // needed; "materials/A/material.xml" has 24.
  return name.starts_with(kMaterialsFolder) && name.ends_with(kMaterialFile) &&
         name.size() > std::string(kMaterialsFolder).size() + std::string(kMaterialFile).size();
}

// Keeps the trailing slash, so a file name can be appended directly: "materials/A/material.xml"
// gives "materials/A/". A name without a slash gives an empty text, since npos + 1 wraps to 0.
std::string FolderOf(const std::string& entry) { return entry.substr(0, entry.rfind('/') + 1); }

// The materials that the archive's material files describe, by name, with their textures' images.
class ZipMaterials {
 public:
  ZipMaterials(ZipArchive& zip, Scene& scene) : zip_(zip), scene_(scene) {}

  bool Read(std::string& why) {
    for (const std::string& entry : zip_.Names()) {
      if (!IsMaterialFile(entry)) continue;
      std::vector<unsigned char> text;
      if (!zip_.Read(entry, text, why)) return false;
      std::optional<MaterialXml> described =
          ReadMaterialXml(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), why);
      if (!described) return false;
      const std::string folder = FolderOf(entry);
      if (described->textured) described->textureFile = ImageEntry(*described, folder);
      // model.dat names a material by its folder, where the name has characters that a file name
      // cannot hold ("<auto>" is kept in "_auto_"), else by the name the file gives.
      const std::string folderName = folder.substr(std::string(kMaterialsFolder).size(),
                                                   folder.size() - std::string(kMaterialsFolder).size() - 1);
      byFolder_.emplace(folderName, described->name);
      described_.emplace(described->name, std::move(*described));
    }
    return true;
  }

  // The scene's material of this name, made on first use; one that no file describes is plain.
  Material* Named(std::string_view name, std::string& why) {
    const std::string key(name);
    if (const auto made = made_.find(key); made != made_.end()) return made->second;
    Material* material = scene_.AddMaterial();
    // Ids in the order made: texture files are named by material, and 0 would be no material.
    material->id = static_cast<std::int32_t>(scene_.materials.size());
    material->name = key;
    const auto inFolder = byFolder_.find(key);
    if (const auto found = described_.find(inFolder != byFolder_.end() ? inFolder->second : key); found != described_.end()) {
      const MaterialXml& described = found->second;
      material->name = described.name;
      material->color = described.color;
      if (described.textured) {
        auto texture = std::make_unique<Texture>();
        if (zip_.Has(described.textureFile)) {
          // Inflated straight into the texture: it carries the image from here on.
          if (!zip_.Read(described.textureFile, texture->encoded, why)) return nullptr;
          texture->encodedType = talvorin::LowerNameSuffix(described.textureFile);
        } else {
          // Not in the archive: the faces go untextured and the texture is listed as not written.
          texture->heldName = described.textureFile;
        }
        texture->sScale = 1.0 / described.xScale;
        texture->tScale = 1.0 / described.yScale;
        material->texture = std::move(texture);
      }
    }
    made_.emplace(key, material);
    return material;
  }

 private:
  // The name's last part.
  static std::string Leaf(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }

  // The archive entry of a material's image: where its image record says (from the archive's root,
  // or from the material's folder with "./"; one image may serve materials in other folders), else
  // the imported file's name in the material's own folder. Where neither is there, the name it
  // should have in the folder.
  std::string ImageEntry(const MaterialXml& described, const std::string& folder) const {
    const std::string& path = described.imagePath;
    if (path.starts_with("./") && zip_.Has(folder + path.substr(2))) return folder + path.substr(2);
    if (!path.empty() && zip_.Has(path)) return path;
    const std::string own = folder + Leaf(described.textureFile.empty() ? path : described.textureFile);
    if (zip_.Has(own) || path.empty()) return own;
    return folder + Leaf(path);
  }

  ZipArchive& zip_;
  Scene& scene_;
  std::map<std::string, MaterialXml> described_;
  std::map<std::string, std::string> byFolder_;  // folder name: the material's own name
  std::map<std::string, Material*> made_;
};

LoadResult ReadZipContainer(const std::string& bytes, const SkpHeader& header) {
  std::string why;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(talvorin::BytesOf(bytes), why);
  if (!zip) return LoadFailure(kNotAModel, SkpVersionName(header.major) + " file: " + why);
  std::vector<unsigned char> modelDat;
  if (!zip->Read("model.dat", modelDat, why)) return LoadFailure(kNotAModel, why);
  auto scene = std::make_unique<Scene>();
  // Files of 2021 onward share one format: the reader reads them all as the 2021 reader would.
  scene->version = kNewestVersion;
  ZipMaterials materials(*zip, *scene);
  if (!materials.Read(why)) return LoadFailure(kNotAModel, why);
  std::string materialWhy;
  const MaterialNamed named = [&](std::string_view name) { return materials.Named(name, materialWhy); };
  bool placesItself = false;
  if (!ReadModelDat(modelDat, named, *scene, why, placesItself)) {
    if (placesItself) return LoadFailure(kRecursiveDefinition, kPlacesItself);
    return LoadFailure(kNotAModel, materialWhy.empty() ? why : materialWhy);
  }
  LoadResult result;
  result.scene = std::move(scene);
  return result;
}

LoadResult ReadStreamContainer(const std::string& bytes, const SkpHeader& header) {
  std::string why;
  // The model's texture images lie inside `bytes`, which must therefore stay alive until the scene
  // is made.
  StreamModel model;
  if (!ReadObjectStream(talvorin::BytesOf(bytes), header.major, model, why)) {
    return LoadFailure(kNotAModel, SkpVersionName(header.major) + " file (version " + header.version + "): " + why);
  }
  // Checked before the scene is made: a group lists its definition's entities as its own.
  if (PlacesItself(model)) {
    return LoadFailure(kRecursiveDefinition, kPlacesItself);
  }
  auto scene = std::make_unique<Scene>();
  // The stream path keeps the file's own year, so major 8 gives 2010 and 17 gives 2017.
  scene->version = SkpYear(header.major);
  if (!MakeStreamScene(model, *scene, why)) return LoadFailure(kNotAModel, why);
  LoadResult result;
  result.scene = std::move(scene);
  return result;
}

}  // namespace

bool ReadsWithOurCodeOnly(const std::filesystem::path& file) {
  // The two text records are well within this.
  constexpr std::size_t kHeaderBytes = 1024;
  // Even with the longest version text a one-byte length allows, the records take 32 + 514 = 546
  // bytes.
  const std::optional<talvorin::FileStart> start = talvorin::ReadRegularFileStart(file, kHeaderBytes);
  if (!start) return false;
  const std::optional<SkpHeader> header = ReadSkpHeader(talvorin::BytesOf(start->bytes));
  // No upper limit is needed: the header gives Stream only below major 21, so this accepts 6 to
  // 20.
  return header && header->container == SkpContainer::Stream && header->major >= kOldestSkpMajor;
}

LoadResult LoadSkp(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = talvorin::ReadRegularFile(file);
  if (!bytes) return LoadFailure(kFileUnreadable, "the file cannot be read");
  const std::optional<SkpHeader> header = ReadSkpHeader(talvorin::BytesOf(*bytes));
  if (!header) return LoadFailure(kNotAModel, "its content is not a SketchUp model");
  if (header->major > kNewestSkpMajor) {
    // The message above this reason is the vendor build's own, and names 2021; this says what
    // this reader takes, and what the user can do.
    return LoadFailure(kVersionNotSupported,
                       "it was saved by SketchUp version " + header->version + ", and this program reads " +
                           SkpVersionName(kOldestSkpMajor) + " to " + SkpVersionName(kNewestSkpMajor) +
                           ": in SketchUp, save it as a " + SkpVersionName(kNewestSkpMajor) +
                           " model or older (File, Save As, then the version)");
  }
  if (header->major < kOldestSkpMajor) {
    return LoadFailure(kNotAModel, "it claims SketchUp version " + header->version + ", older than any the reader knows");
  }
  if (header->container == SkpContainer::Stream) return ReadStreamContainer(*bytes, *header);
  return ReadZipContainer(*bytes, *header);
}

}  // namespace substitute
