// The libFuzzer entry of one target, whose name TALVORIN_FUZZ_TARGET gives when this file is compiled.
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Inputs ask readers for more than a fuzzing process may use; the budget turns that into a
  // refusal long before libFuzzer's own memory limit would call it a crash.
  static char budget[] = "TALVORIN_MEMORY_BUDGET_MB=256";
  putenv(budget);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const talvorin::fuzz::Target target = talvorin::fuzz::TargetNamed(TALVORIN_FUZZ_TARGET);
  if (target == nullptr) std::abort();  // a build with a name that names no target
  return target(data, size);
}
