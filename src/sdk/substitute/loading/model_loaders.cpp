#include "sdk/substitute/loading/model_loaders.h"

#include <exception>
#include <functional>
#include <optional>
#include <mutex>
#include <new>

#include "base/files/read_file.h"
#include "base/memory/allocator_settings.h"
#include "base/threads/large_stack.h"
#include "base/limits.h"
#include "base/memory/memory_budget.h"
#include "sdk/extensions/model_files.h"
#include "sdk/extensions/model_reader_process.h"
#include "sdk/extensions/open_failure.h"
#include "base/text/text.h"
#include "sdk/substitute/loading/open_codes.h"
#ifdef TALVORIN_WITH_ASSIMP
#include "sdk/substitute/loading/assimp/assimp_loader.h"
#include "sdk/substitute/loading/assimp/open_formats.h"
#endif
#include "sdk/substitute/loading/reader_process.h"
#ifdef TALVORIN_WITH_SKP
#include "sdk/substitute/loading/skp/skp_loader.h"
#endif
#include "sdk/substitute/loading/scene_json.h"
#include "sdk/substitute/textures/texture_image.h"

namespace substitute {
namespace {

// Not thread_local: in a statically linked mingw-w64 program, a thread's emulated TLS block is
// freed before the C++ destructors of its thread_local objects run, so a thread_local string is
// destroyed through freed memory when the worker thread ends (a crash once that memory is gone).
std::mutex lastFailureMutex;
std::string lastFailure;

}  // namespace

LoadResult LoadFailure(SUResult code, std::string why) {
  LoadResult result;
  result.code = code;
  result.why = std::move(why);
  return result;
}

namespace {

// Readers of nested formats recurse per level: this holds a few hundred thousand levels of the
// deepest of them, and costs only the pages that are used.
constexpr std::size_t kLoaderStack = talvorin::limits::kLoaderStackBytes;

// Runs `load` within `limit`: what it allocates past the budget ends it with a refusal that names
// the budget, and an exception leaves as a refusal too.
LoadResult Budgeted(const talvorin::BudgetLimit& limit, const std::function<LoadResult()>& load) {
  LoadResult result;
  bool overBudget = false;
  {
    talvorin::MemoryBudgetScope budget = limit.liveBytes == 0 ? talvorin::MemoryBudgetScope(limit.bytes)
                                                               : talvorin::MemoryBudgetScope(limit);
    try {
      result = load();
    } catch (const std::bad_alloc&) {
      overBudget = true;
    } catch (const std::exception& error) {
      // Uncaught on this thread, it would end the program: a refusal says what it was instead.
      result = LoadFailure(kNotAModel, std::string("reading it failed: ") + error.what());
    } catch (...) {
      result = LoadFailure(kNotAModel, "reading it failed");
    }
    // A reader may also catch the refusal itself and give up with its own words.
    overBudget = overBudget || budget.Exceeded();
  }
  // Said once the budget has ended: a reader that gave up may still hold its memory.
  if (overBudget && result.scene == nullptr) {
    result = LoadFailure(kNotAModel,
                         "reading it needs more memory than the budget of " + talvorin::DescribeBudget(limit.bytes));
  }
  return result;
}

#if defined(TALVORIN_WITH_ASSIMP) || defined(TALVORIN_WITH_SKP)
#define TALVORIN_WITH_READER_PROCESS
constexpr const char* kSketchUpExtension = ".skp";

// What a reader's process does: the file read into the sink, within the budget (which the
// child's own allocations count against, as the converter's would).
LoadResult ReadInReaderProcess(const ReaderJob& job, SceneSink& sink) {
  talvorin::BudgetLimit limit = talvorin::ThisThreadsBudget();
  if (limit.liveBytes == 0) limit = talvorin::BudgetLimit{0, job.budgetBytes};
#ifdef TALVORIN_WITH_SKP
  if (talvorin::LowerExtension(job.file) == kSketchUpExtension) return Budgeted(limit, [&] { return LoadSkp(job.file); });
#endif
#ifdef TALVORIN_WITH_ASSIMP
  return Budgeted(limit, [&] { return LoadWithAssimp(job.file, sink); });
#else
  (void)sink;
  return LoadFailure(kUnsupportedExtension, "files of this type cannot be read");
#endif
}

// The reader's process, with the limits of every reader's.
LoadResult ReadOutside(const std::string& readerName, const std::filesystem::path& file,
                       const talvorin::BudgetLimit& limit) {
  // The child's reading has the same budget; what it hands back is counted here again.
  const ReaderProcessLimits limits{talvorin::limits::kReaderCpuSeconds, talvorin::limits::kReaderWallSeconds,
                                   limit.bytes};
  return ReadInOwnProcess(readerName, limits, ReaderJob{file, limit.bytes}, ReadInReaderProcess);
}
#endif

LoadResult LoadByExtension(const std::filesystem::path& file, const talvorin::BudgetLimit& limit,
                           ReaderIsolation isolation) {
  // A name that is not there (a typo, a file moved away) or a folder: said in those words, with
  // the name, before any reader is asked.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return LoadFailure(kFileUnreadable, "there is no file " + talvorin::Utf8FromPath(file));
  }
  const std::string ext = talvorin::LowerExtension(file);
  if (status.type() == std::filesystem::file_type::directory) {
    // The code a file of its name would have: one of a model's type cannot be read, one of
    // another is not a type that is read.
    return LoadFailure(talvorin::IsModelFileExtension(ext) ? kFileUnreadable : kUnsupportedExtension,
                       talvorin::Utf8FromPath(file) + " is a folder, not a model file");
  }
  if (ext == ".json") return LoadSceneDescription(file);
#ifdef TALVORIN_WITH_SKP
  // The archive's ZIP and XML readers are not ours: they read in the reader's process too. The
  // object stream of older files is read by our code alone, here, as our scene descriptions are.
  if (ext == kSketchUpExtension) {
    const bool ours = isolation == ReaderIsolation::ThisProcess || ReadsWithOurCodeOnly(file);
    return ours ? LoadSkp(file) : ReadOutside("SketchUp", file, limit);
  }
#endif
#ifdef TALVORIN_WITH_ASSIMP
  if (const std::optional<OpenFormat> format = OpenFormatFor(ext)) {
    if (isolation == ReaderIsolation::ThisProcess) return LoadWithAssimp(file);
    return ReadOutside(FormatName(*format), file, limit);
  }
#endif
#ifndef TALVORIN_WITH_READER_PROCESS
  (void)limit;
  (void)isolation;
#endif
  return LoadFailure(kUnsupportedExtension, "files of type \"" + ext + "\" cannot be read");
}

}  // namespace

LoadResult LoadModel(const std::filesystem::path& file, ReaderIsolation isolation) {
  // Loading works within the conversion's budget where there is one (the loader thread is not the
  // caller's), else within a budget of its own for this file.
  talvorin::BudgetLimit limit = talvorin::ThisThreadsBudget();
  if (limit.liveBytes == 0) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    const std::size_t bytes = talvorin::MemoryBudgetFor(ec ? 0 : size);
    limit = talvorin::BudgetLimit{0, bytes};
  }
  LoadResult result;
  talvorin::UseOneHeapForLoadingAndWalking();
  talvorin::RunOnLargeStack(kLoaderStack, [&] {
    result = Budgeted(limit, [&] {
      LoadResult loaded = LoadByExtension(file, limit, isolation);
      if (loaded.scene != nullptr) ShareTextureSources(*loaded.scene);
      return loaded;
    });
  });
  talvorin::GiveBackFreedMemory();
  return result;
}

}  // namespace substitute

namespace talvorin {

bool IsModelFileExtension(std::string_view extension) {
  if (extension == ".json") return true;
#ifdef TALVORIN_WITH_SKP
  if (extension == substitute::kSketchUpExtension) return true;
#endif
#ifdef TALVORIN_WITH_ASSIMP
  if (substitute::IsReadExtension(extension)) return true;
#endif
  return false;
}

bool IsModelFileFound(const std::filesystem::path& file) {
  const std::string extension = LowerExtension(file);
  if (!IsModelFileExtension(extension)) return false;
  if (extension != ".json") return true;
  // The first member is within the first few bytes of any scene description we or a user write.
  constexpr std::size_t kStartBytes = 4096;
  const std::optional<FileStart> start = ReadRegularFileStart(file, kStartBytes);
  return start && substitute::StartsAsSceneDescription(start->bytes);
}

std::vector<std::string_view> ModelFileExtensions() {
  std::vector<std::string_view> extensions{".json"};
#ifdef TALVORIN_WITH_SKP
  extensions.push_back(substitute::kSketchUpExtension);
#endif
#ifdef TALVORIN_WITH_ASSIMP
  for (const std::string_view extension : substitute::ReadExtensions()) extensions.push_back(extension);
#endif
  return extensions;
}

std::optional<int> RunAsModelReaderIfAsked() {
#ifdef TALVORIN_WITH_READER_PROCESS
  return substitute::ServeAsReaderChild(substitute::ReadInReaderProcess);
#else
  return std::nullopt;
#endif
}

std::string OpenFailureReason() {
  std::lock_guard lock(substitute::lastFailureMutex);
  return substitute::lastFailure;
}

}  // namespace talvorin

namespace substitute {

void RememberLoadFailure(const std::string& why) {
  std::lock_guard lock(lastFailureMutex);
  lastFailure = why;
}

}  // namespace substitute
