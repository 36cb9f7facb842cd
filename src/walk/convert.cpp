#include "walk/convert.h"

#include "base/text.h"
#include "walk/skp_exporter.h"

namespace talvorin {

SUTransformation BaseTransform() {
  SUTransformation t{};
  t.values[0] = t.values[5] = t.values[10] = static_cast<double>(0.254f);
  t.values[15] = 1.0;
  return t;
}

ConversionReport Convert(SUModelRef model, const InputPaths& paths, ConversionObserver& observer,
                         std::size_t walkBudget) {
  SKPExporter exporter;
  exporter.walkBudget = walkBudget;
  exporter.modelDirectory = paths.modelDirectory;
  exporter.modelName = paths.modelName;
  exporter.imagesFolder = paths.imagesFolder;
  exporter.observer = &observer;

  ConversionReport report;
  report.model = MakeEmptyModel();
  SUEntitiesRef entities = SU_INVALID;
  // Dropped: a null model (after a failed open) has no entities, and the walk then finds nothing.
  (void)SUModelGetEntities(model, &entities);
  const SUMaterialRef noMaterial = SU_INVALID;
  exporter.ReadEntities(entities, BaseTransform(), noMaterial);

  report.faceCount = exporter.faceCount;
  report.polygonLimitExceeded = exporter.polygonLimitExceeded;
  report.walkBudgetExceeded = exporter.walkBudgetExceeded;
  report.textureWriteFailed = exporter.TextureWriteFailed();
  report.textureFailures = exporter.TextureFailures();
  report.unexpectedApiFailures = exporter.UnexpectedApiFailures();
  report.model.meshCount = static_cast<std::int32_t>(exporter.meshes.size());
  report.model.meshes = std::move(exporter.meshes);
  observer.WalkFinished();

  report.saveError = TalBinaryModel::Save(NativePath(paths.outputPath), &report.model);
  return report;
}

}  // namespace talvorin
