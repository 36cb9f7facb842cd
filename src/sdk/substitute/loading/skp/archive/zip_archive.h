// The ZIP archive of a SketchUp 2021+ file, read from memory with minizip. An entry is inflated
// only into a buffer of the size its directory states, allocated first (so the memory budget
// refuses an entry too large for it before any inflating), and must inflate to exactly that size
// with the right CRC: an archive that lies about its sizes is refused, not followed. All entries
// read together may inflate to no more than the memory budget either: many entries, each within
// it, would otherwise cost inflating a thousand times the file's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/substitute/loading/skp/tlv.h"

namespace substitute {

class ZipArchive {
 public:
  // The archive in `bytes` (which may start with other bytes: the directory says where entries
  // are); `bytes` must outlive it. Null, with `why` set, when it is not a readable ZIP archive.
  [[nodiscard]] static std::unique_ptr<ZipArchive> Open(Bytes bytes, std::string& why);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The names of the entries, in the directory's order.
  [[nodiscard]] const std::vector<std::string>& Names() const { return names_; }
  [[nodiscard]] bool Has(const std::string& name) const { return places_.contains(name); }
  // The entry's bytes into `out`; false, with `why` set, when there is no such entry or it
  // cannot be inflated as its directory entry says.
  [[nodiscard]] bool Read(const std::string& name, std::vector<unsigned char>& out, std::string& why);

  // The bytes as minizip reads them (its callbacks see this).
  struct Memory;

 private:
  ZipArchive() = default;
  std::unique_ptr<Memory> memory_;
  void* zip_ = nullptr;
  std::vector<std::string> names_;
  std::uint64_t inflated_ = 0;
  // Where each entry's directory record is, so that reading one does not search the directory (a
  // search per entry read would cost the square of a hostile archive's entries).
  struct Place {
    std::uint64_t directoryOffset = 0;
    std::uint64_t index = 0;
  };
  std::map<std::string, Place> places_;
};

}  // namespace substitute
