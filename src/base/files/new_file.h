// Files are written as new files: whatever stands at the name (an earlier file, or a link that an
// extracted archive planted there) is removed, never opened, and the file is created exclusively,
// so the bytes can never land in a file that a link points to. Callers write under a temporary
// name and move the finished file over the final one, which replaces a link there too.
#pragma once

#include <filesystem>
#include <streambuf>

namespace talvorin {

// A stream buffer over a file created anew; `std::ostream out(&file)` writes to it unbuffered
// (the writers above it buffer).
class NewFile final : public std::streambuf {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() override;

  // Removes what stands at `path` (not a folder) and creates an empty file there; false when no
  // file could be created.
  [[nodiscard]] bool Create(const std::filesystem::path& path);
  // Closes the file; false when a write or the close failed.
  [[nodiscard]] bool Close();
  // Starts writing the bytes to the disk every few MiB as they come, and the rest at Close (Linux;
  // elsewhere nothing). For a file that will replace an earlier one: ext4 (and btrfs) write a
  // file's bytes out when it is moved over another, so that a crash cannot leave an empty file in
  // the earlier one's place. Begun as the bytes come, that work runs beside the writing; left to
  // the move, the program waited for all of it there (40 ms for a 66 MB model file).
  void HandOverAsWritten() { handOver_ = true; }
  // After a failed Create: the name is longer than the file system allows.
  bool NameTooLong() const { return nameTooLong_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int_type overflow(int_type c) override;

 private:
  bool WriteAll(const char* data, std::size_t size);
  void HandOver();

  static constexpr std::size_t kHandOverBytes = std::size_t{8} << 20;
  bool handOver_ = false;
  std::size_t written_ = 0;     // bytes written so far
  std::size_t handedOver_ = 0;  // of which the writing to disk has been started

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  bool failed_ = false;
  bool nameTooLong_ = false;
};

// The temporary file being written, if any, which the console program removes when SIGINT or
// SIGTERM ends it. Set while the file exists under its temporary name.
void SetPendingFile(const std::filesystem::path& path);
void ClearPendingFile();
// Temporary files that wait for another to be written (a model's textures wait for its model
// file): removed with the pending file. The first 64 are kept; past them, a signal leaves one
// behind at worst.
void AddPendingFile(const std::filesystem::path& path);
void ForgetPendingFile(const std::filesystem::path& path);
// Removes the pending file and those that wait. Safe to call from a signal handler.
void RemovePendingFile() noexcept;

}  // namespace talvorin
