#include "app/console/console_spinner.h"

#include <chrono>
#include <utility>

namespace talvorin {
namespace {

constexpr char kFrames[] = {'|', '/', '-', '\\'};
constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

ConsoleSpinner::ConsoleSpinner(std::FILE* out, bool enabled, std::string label, Kind kind)
    : out_(out), enabled_(enabled), label_(std::move(label)), kind_(kind) {
  if (!enabled_) return;
  // The first frame is drawn at once: a run that ends before the thread gets going still showed
  // that it was working, and what it shows does not depend on how the threads are scheduled.
  Draw();
  if (kind_ == Kind::StillLine) return;
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) Draw();
  });
}

ConsoleSpinner::~ConsoleSpinner() { Stop(); }

void ConsoleSpinner::PrintLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (enabled_ && !stopping_) Clear();
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void ConsoleSpinner::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    if (enabled_) Clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConsoleSpinner::Draw() {
  std::fprintf(out_, "\r%c %s%sImporting", kFrames[frame_++ % 4], label_.c_str(), label_.empty() ? "" : ": ");
  if (kind_ == Kind::CountingFaces) std::fprintf(out_, ": %ld faces read", faces_.load(std::memory_order_relaxed));
  std::fflush(out_);
}

void ConsoleSpinner::Clear() {
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
}

}  // namespace talvorin
