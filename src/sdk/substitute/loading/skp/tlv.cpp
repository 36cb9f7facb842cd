/*
 * Steps through tagged records with a cursor that moves only past a record that fits whole, so the
 * first misfit ends the walk for good, and decodes little-endian values.
 */
#include "sdk/substitute/loading/skp/tlv.h"

#include "base/numbers/little_endian.h"

namespace substitute {

bool TlvRecords::Next(TlvRecord& record) {
  if (damaged_ || at_ == bytes_.size()) return false;
  constexpr std::size_t kHead = 6;
  if (bytes_.size() - at_ < kHead) {
    damaged_ = true;
    return false;
  }
  const unsigned char* head = bytes_.data() + at_;
  const std::uint32_t length = talvorin::le::GetU32(head + 2);
  // Subtracting from the bytes left cannot wrap, since the check above ensures at least kHead of
  // them.
  if (bytes_.size() - at_ - kHead < length) {
    damaged_ = true;
    return false;
  }
  record.tag = talvorin::le::GetU16(head);
  record.value = bytes_.subspan(at_ + kHead, length);
  at_ += kHead + length;
  return true;
}

std::optional<Bytes> FindRecord(Bytes container, std::uint16_t tag, bool* damaged) {
  bool ignored = false;
  // With a null `damaged`, the caller cannot tell a missing record from a damaged container.
  return FindRecords<1>(container, {tag}, damaged != nullptr ? damaged : &ignored)[0];
}

std::optional<std::uint64_t> ShortInteger(Bytes value) {
  if (value.empty() || value.size() > 8) return std::nullopt;
  std::uint64_t number = 0;
  // The last byte is the highest, so bytes 34 12 give 0x12, then 0x1234.
  for (std::size_t i = value.size(); i-- > 0;) number = number << 8 | value[i];
  return number;
}

bool ReadDoubles(Bytes value, double* out, std::size_t count) {
  if (value.size() != count * sizeof(double)) return false;
  for (std::size_t i = 0; i < count; ++i) out[i] = talvorin::le::GetF64(value.data() + i * sizeof(double));
  return true;
}

}  // namespace substitute
