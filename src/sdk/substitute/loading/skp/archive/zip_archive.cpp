#include "sdk/substitute/loading/skp/archive/zip_archive.h"

#include <libdeflate.h>
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/memory/memory_budget.h"
#include "base/numbers/little_endian.h"

namespace substitute {

// What minizip reads through: the archive's bytes and a position.
struct ZipArchive::Memory {
  Bytes bytes;
  std::uint64_t at = 0;
};

namespace {

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return opaque;
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* memory = static_cast<ZipArchive::Memory*>(stream);
  const std::uint64_t left = memory->bytes.size() - std::min<std::uint64_t>(memory->at, memory->bytes.size());
  const std::uint64_t count = std::min<std::uint64_t>(size, left);
  if (count > 0) std::memcpy(buffer, memory->bytes.data() + memory->at, count);
  memory->at += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<ZipArchive::Memory*>(stream)->at; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* memory = static_cast<ZipArchive::Memory*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = memory->at;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = memory->bytes.size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
  if (offset > memory->bytes.size() || base > memory->bytes.size() - offset) return -1;
  memory->at = base + offset;
  return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK NoError(voidpf, voidpf) { return 0; }

// Entries of a model are small; a name longer than this is not one of them.
constexpr uLong kLongestName = 4096;

// How many bytes come before the archive in `bytes` where it has ZIP64 end records (65 535 entries
// or more), else 0. minizip finds the archive after other bytes (the SketchUp header) from the
// plain end record's directory offset, but takes the ZIP64 end record's offset as it stands, which
// counts from the archive's own start: the ZIP64 end record itself, which stands right before its
// locator, tells where that is.
std::uint64_t BytesBeforeZip64Archive(Bytes bytes) {
  constexpr std::size_t kEndRecord = 22;
  constexpr std::size_t kLocator = 20;
  constexpr std::size_t kZip64EndRecord = 56;
  constexpr std::size_t kLongestComment = 0xFFFF;
  if (bytes.size() < kEndRecord + kLocator + kZip64EndRecord) return 0;
  const auto u32 = [&](std::size_t at) { return talvorin::le::GetU32(bytes.data() + at); };
  const std::size_t lowest = bytes.size() - std::min(bytes.size(), kEndRecord + kLongestComment);
  for (std::size_t end = bytes.size() - kEndRecord + 1; end-- > lowest;) {
    if (u32(end) != 0x06054B50) continue;
    if (end < kLocator + kZip64EndRecord) return 0;
    const std::size_t locator = end - kLocator;
    const std::size_t record = locator - kZip64EndRecord;
    if (u32(locator) != 0x07064B50 || u32(record) != 0x06064B50) return 0;
    const std::uint64_t stated = talvorin::le::GetU64(bytes.data() + locator + 8);
    return stated <= record ? record - stated : 0;
  }
  return 0;
}

// Exactly `out.size()` bytes from an entry's bytes, as stored or deflated; false when they make
// fewer or more, or are not deflate's.
bool Inflate(Bytes entry, bool stored, std::vector<unsigned char>& out) {
  if (stored) {
    if (entry.size() != out.size()) return false;
    std::copy(entry.begin(), entry.end(), out.begin());
    return true;
  }
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) throw std::bad_alloc();
  // Without a place for the size made, libdeflate succeeds only where the data fills `out` whole.
  const libdeflate_result result =
      libdeflate_deflate_decompress(decompressor, entry.data(), entry.size(), out.data(), out.size(), nullptr);
  libdeflate_free_decompressor(decompressor);
  return result == LIBDEFLATE_SUCCESS;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(Bytes bytes, std::string& why) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->memory_ = std::make_unique<Memory>(Memory{bytes.subspan(BytesBeforeZip64Archive(bytes)), 0});
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteNothing;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = NoError;
  functions.opaque = archive->memory_.get();
  archive->zip_ = unzOpen2_64("model", &functions);
  if (archive->zip_ == nullptr) {
    why = "its ZIP archive cannot be read";
    return nullptr;
  }
  unzFile zip = archive->zip_;
  for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
    if (status != UNZ_OK) {
      why = "the directory of its ZIP archive is damaged";
      return nullptr;
    }
    unz_file_info64 info{};
    char name[kLongestName + 1];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename > kLongestName) {
      why = "the directory of its ZIP archive is damaged";
      return nullptr;
    }
    archive->names_.emplace_back(name, info.size_filename);
    unz64_file_pos place{};
    if (unzGetFilePos64(zip, &place) != UNZ_OK) {
      why = "the directory of its ZIP archive is damaged";
      return nullptr;
    }
    // The first of two entries of one name is the one read, as a search would find it.
    archive->places_.emplace(archive->names_.back(), Place{place.pos_in_zip_directory, place.num_of_file});
  }
  return archive;
}

ZipArchive::~ZipArchive() {
  if (zip_ != nullptr) unzClose(zip_);
}

bool ZipArchive::Read(const std::string& name, std::vector<unsigned char>& out, std::string& why) {
  unzFile zip = zip_;
  // Case-sensitive, as the archive's own names are.
  const auto place = places_.find(name);
  if (place == places_.end()) {
    why = "its ZIP archive has no " + name;
    return false;
  }
  const unz64_file_pos position{place->second.directoryOffset, place->second.index};
  if (unzGoToFilePos64(zip, &position) != UNZ_OK) {
    why = "the directory entry of " + name + " is damaged";
    return false;
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    why = "the directory entry of " + name + " is damaged";
    return false;
  }
  if (info.compressed_size > memory_->bytes.size() || info.uncompressed_size > std::numeric_limits<unsigned>::max()) {
    why = name + " is larger than a model's part can be";
    return false;
  }
  // Deflate makes at most about 1032 bytes of each byte it reads, and a stored entry is its own
  // size: a directory that says more lies, and is refused before its size is allocated.
  constexpr std::uint64_t kMostDeflateRatio = 1032;
  constexpr int kStored = 0;
  constexpr int kDeflated = 8;
  const bool possible = info.compression_method == kStored
                            ? info.uncompressed_size == info.compressed_size
                            : info.compression_method == kDeflated &&
                                  info.uncompressed_size <= info.compressed_size * kMostDeflateRatio + 1024;
  if (!possible) {
    why = name + " in its ZIP archive is damaged";
    return false;
  }
  // What the budget allows in all (a gigabyte where there is none, as for a file of no size).
  const talvorin::BudgetLimit budget = talvorin::ThisThreadsBudget();
  const std::uint64_t most = budget.bytes != 0 ? budget.bytes : talvorin::MemoryBudgetFor(0);
  if (info.uncompressed_size > most - std::min(most, inflated_)) {
    why = "its ZIP archive's entries inflate to more than the memory budget of " + talvorin::DescribeBudget(most) +
          " in all";
    return false;
  }
  inflated_ += info.uncompressed_size;
  // Allocated before inflating: the budget refuses a size it cannot hold here.
  out.assign(static_cast<std::size_t>(info.uncompressed_size), 0);
  // minizip checks the entry's local header against its directory entry and says where its bytes
  // start; libdeflate inflates them in one call, some five times as fast as zlib's stream (a
  // SketchUp file's model.dat is most of its reading), into exactly the size the directory gives.
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    why = name + " cannot be inflated";
    return false;
  }
  const std::uint64_t start = unzGetCurrentFileZStreamPos64(zip);
  const int closed = unzCloseCurrentFile(zip);
  const Bytes& all = memory_->bytes;
  if (closed != UNZ_OK || start > all.size() || info.compressed_size > all.size() - start ||
      !Inflate(all.subspan(start, info.compressed_size), info.compression_method == kStored, out) ||
      libdeflate_crc32(0, out.data(), out.size()) != info.crc) {
    why = name + " in its ZIP archive is damaged";
    return false;
  }
  return true;
}

}  // namespace substitute
