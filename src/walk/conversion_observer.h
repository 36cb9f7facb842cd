// What the conversion tells the program around it while it runs. Every call comes from the thread
// that converts; the defaults do nothing.
#pragma once

#include "sdk/sdk.h"

namespace talvorin {

// What the walk hands to face reading, for observers (progress display, tests).
struct FaceVisit {
  const SUFaceRef& face;
  const SUMaterialRef& groupMaterial;
  const SUTransformation& transform;
};

class ConversionObserver {
 public:
  // Every face the walk hands to face reading, just before it does.
  virtual void FaceRead(const FaceVisit&) {}
  // The faces counted so far passed 50 000: once per conversion.
  virtual void PolygonWarning() {}
  // The faces counted so far passed 200 000: for every later collection with faces, whose faces
  // are then left out.
  virtual void PolygonLimitReached() {}
  // The walk visited as many collections, instances and groups as it may, and stops: once.
  virtual void WalkBudgetExceeded() {}
  // The walk is over and the records are assembled; the model may be released before the model
  // file is written.
  virtual void WalkFinished() {}

 protected:
  ~ConversionObserver() = default;
};

}  // namespace talvorin
