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

int ModelFile(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const ModelCheck check = CheckModelFile(bytes, ScratchFolder());
  const ReadResult read = ParseModelFile(bytes);
  if (read.error != ReadError::None) return 0;
  // What reads whole is written back byte for byte.
  const auto file = WriteScratch("fuzz.talt", "");
  if (TalBinaryModel::Save(file, &read.model) != SaveError::None) std::abort();
  std::vector<unsigned char> saved;
  {
    std::ifstream in(file, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!std::equal(saved.begin(), saved.end(), bytes.begin(), bytes.end())) std::abort();
  (void)check;
  return 0;
}

}  // namespace talvorin::fuzz
