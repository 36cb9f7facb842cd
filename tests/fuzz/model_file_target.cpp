#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "modelfile/model_check.h"
#include "modelfile/model_reader.h"
#include "modelfile/tal_binary_model.h"

namespace talvorin::fuzz {
namespace {

std::vector<unsigned char> SaveAndLoad(const BinaryModel& model) {
  const auto file = WriteScratch("fuzz.talt", "");
  if (TalBinaryModel::Save(file, &model) != SaveError::None) std::abort();
  std::ifstream in(file, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int ModelFile(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const ModelCheck check = CheckModelFile(bytes, ScratchFolder());
  const ReadResult read = ParseModelFile(bytes);
  // A file that does not read is never called sound.
  if (check.problems.size() != std::min(check.problemCount, kKeptProblems)) std::abort();
  if (read.error != ReadError::None) {
    if (check.problemCount == 0) std::abort();
    return 0;
  }
  // What reads whole is written back at the same size (the layout follows the counts alone), and
  // what is written reads back to the same bytes. The bytes themselves may differ: the reader keeps
  // one of the two copies of each vertex's auxiliary vector.
  const std::vector<unsigned char> saved = SaveAndLoad(read.model);
  if (saved.size() != size) std::abort();
  const ReadResult again = ParseModelFile(saved);
  if (again.error != ReadError::None || SaveAndLoad(again.model) != saved) std::abort();
  return 0;
}

}  // namespace talvorin::fuzz
