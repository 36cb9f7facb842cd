/*
 * Finds a single record through the header's one-pass search, and decodes doubles from exactly
 * sized values.
 */
#include "sdk/substitute/loading/skp/tlv.h"

#include "base/numbers/little_endian.h"

namespace substitute {

std::optional<Bytes> FindRecord(Bytes container, std::uint16_t tag, bool* damaged) {
  // FindRecords dereferences its pointer on damage, so null needs a target.
  bool ignored = false;
  return FindRecords<1>(container, {tag}, damaged != nullptr ? damaged : &ignored)[0];
}

bool ReadDoubles(Bytes value, double* out, std::size_t count) {
  // A count of 3 takes exactly 24 bytes; a refusal leaves `out` untouched.
  if (value.size() != count * sizeof(double)) return false;
  for (std::size_t i = 0; i < count; ++i) out[i] = talvorin::le::GetF64(value.data() + i * sizeof(double));
  return true;
}

}  // namespace substitute
