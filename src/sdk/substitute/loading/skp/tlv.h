// The records of model.dat, the model of a SketchUp 2021+ file: a 16-bit tag, a 32-bit length
// (both little-endian) and that many bytes, which are either a value or records of their own.
// Which tags hold records is the reader's knowledge; these helpers only keep every read inside
// the bytes it was given and say where a record runs past its container.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/numbers/little_endian.h"

namespace substitute {

using Bytes = std::span<const unsigned char>;

struct TlvRecord {
  std::uint16_t tag = 0;
  Bytes value;
};

// The records of one container, in order.
class TlvRecords {
 public:
  explicit TlvRecords(Bytes bytes) : bytes_(bytes) {}
  // The next record; false at the end, or when the next record does not fit (Damaged() then).
  // Inline: it runs once per record of a file, a few million times for a large one.
  [[nodiscard]] bool Next(TlvRecord& record) {
    if (damaged_ || at_ == bytes_.size()) return false;
    constexpr std::size_t kHead = 6;
    if (bytes_.size() - at_ < kHead) {
      damaged_ = true;
      return false;
    }
    const unsigned char* head = bytes_.data() + at_;
    const std::uint32_t length = talvorin::le::GetU32(head + 2);
    if (bytes_.size() - at_ - kHead < length) {
      damaged_ = true;
      return false;
    }
    record.tag = talvorin::le::GetU16(head);
    record.value = bytes_.subspan(at_ + kHead, length);
    at_ += kHead + length;
    return true;
  }
  [[nodiscard]] bool Damaged() const { return damaged_; }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
  bool damaged_ = false;
};

// The first record of `tag` among the records of `container`; nothing when there is none. All of
// the container's records are checked: where one does not fit, `*damaged` is set (and a record
// after it is not found).
[[nodiscard]] std::optional<Bytes> FindRecord(Bytes container, std::uint16_t tag, bool* damaged = nullptr);

// The first record of each of `tags` among the records of `container`, in one pass; `*damaged` as
// FindRecord sets it.
template <std::size_t N>
[[nodiscard]] std::array<std::optional<Bytes>, N> FindRecords(Bytes container, const std::array<std::uint16_t, N>& tags,
                                                             bool* damaged) {
  std::array<std::optional<Bytes>, N> found{};
  TlvRecords records(container);
  TlvRecord record;
  while (records.Next(record)) {
    for (std::size_t i = 0; i < N; ++i) {
      if (record.tag == tags[i] && !found[i]) found[i] = record.value;
    }
  }
  if (records.Damaged()) *damaged = true;
  return found;
}

// Integers stored in as few bytes as they need (1 to 8), little-endian: entity ids and flags.
[[nodiscard]] inline std::optional<std::uint64_t> ShortInteger(Bytes value) {
  if (value.empty() || value.size() > 8) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = value.size(); i-- > 0;) number = number << 8 | value[i];
  return number;
}

// `count` doubles, little-endian, when the value holds exactly that many.
[[nodiscard]] bool ReadDoubles(Bytes value, double* out, std::size_t count);

}  // namespace substitute
