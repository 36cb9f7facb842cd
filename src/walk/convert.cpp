#include "walk/convert.h"

#include <algorithm>
#include <new>

#include "base/memory/memory_budget.h"
#include "base/text/text.h"
#include "walk/skp_exporter.h"

namespace talvorin {

SUTransformation BaseTransform() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = static_cast<double>(0.254f);
  t.values[15] = 1.0;
  return t;
}

ConversionReport Convert(SUModelRef model, const InputPaths& paths, ConversionObserver& observer,
                         std::size_t walkBudget, std::uint64_t imageBudget) {
  SKPExporter exporter;
  exporter.walkBudget = walkBudget;
  exporter.ImageBudget(imageBudget);
  exporter.modelDirectory = paths.modelDirectory;
  exporter.modelName = paths.modelName;
  exporter.imagesFolder = paths.imagesFolder;
  exporter.TakenTextureNames(paths.takenTextureNames);
  exporter.observer = &observer;

  ConversionReport report;
  report.model = MakeEmptyModel();
  SUEntitiesRef entities = SU_INVALID;
  // Dropped: a null model (after a failed open) has no entities, and the walk then finds nothing.
  (void)SUModelGetEntities(model, &entities);
  const SUMaterialRef noMaterial = SU_INVALID;
  try {
    exporter.ReadEntities(entities, BaseTransform(), noMaterial);
  } catch (const std::bad_alloc&) {
    // Past the memory budget: the side being filed may have grown its record's arrays beyond
    // the counts, which are updated last; the records go back to their counts.
    report.memoryBudgetExceeded = std::max<std::size_t>(ThisThreadsBudget().bytes, 1);
    for (const auto& mesh : exporter.meshes) {
      mesh->vertices.resize(static_cast<std::size_t>(std::max(mesh->vertexCount, 0)));
      mesh->indices.resize(static_cast<std::size_t>(std::max(mesh->indexCount, 0)));
    }
  }

  report.faceCount = exporter.faceCount;
  report.polygonLimitExceeded = exporter.polygonLimitExceeded;
  report.walkBudgetExceeded = exporter.walkBudgetExceeded;
  report.textureWriteFailed = exporter.TextureWriteFailed();
  report.textureFailures = exporter.TextureFailures();
  report.unexpectedApiFailures = exporter.UnexpectedApiFailures();
  report.nonFiniteFaces = exporter.NonFiniteFaces();
  report.model.meshCount = static_cast<std::int32_t>(exporter.meshes.size());
  report.model.meshes = std::move(exporter.meshes);
  observer.WalkFinished();

  // Writing streams the records out, needing little beyond them: it is not refused for a budget
  // that the walk came near.
  MemoryBudgetPause unlimited;
  report.saveError = TalBinaryModel::Save(NativePath(paths.outputPath), &report.model);
  // The textures waited under temporary names: into place with the model file, or gone without it.
  for (const std::u16string& unplaced :
       PlaceTextures(exporter.textures, exporter.imagesFolder, report.saveError == SaveError::None)) {
    report.textureWriteFailed = true;
    report.textureFailures.push_back({"", Utf8FromUtf16(exporter.imagesFolder + unplaced), "cannot write"});
  }
  for (const auto& texture : exporter.textures) {
    if (texture->written) report.texturesWritten.push_back(texture->fileName);
  }
  return report;
}

}  // namespace talvorin
