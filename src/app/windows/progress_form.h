// The Windows program's only window: fixed size, titled "Importing", one marquee progress bar.
// Half a second after it is made, a one-shot timer starts the worker thread "thread1", which
// runs the import job; the job's exit request closes the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

namespace talvorin {

class ProgressForm {
 public:
  explicit ProgressForm(HINSTANCE instance);
  ~ProgressForm();
  ProgressForm(const ProgressForm&) = delete;
  ProgressForm& operator=(const ProgressForm&) = delete;

  // Shows the window and runs the message loop until the window closes; then waits for the
  // worker, so the model file is always written. Returns the job's exit status, or 1 (after a
  // message box) when the window could not be made.
  int Run();

  // The worker's body: the whole import.
  void Import();

  // Asks the window's thread to close the window; callable from any thread.
  void RequestClose();

 protected:
  // Releases the window and its icons.
  void Dispose();

 private:
  void InitializeComponent();
  void OnTick();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  std::atomic<HWND> window_{nullptr};  // cleared by the window thread, read by the worker
  HWND pBar = nullptr;
  UINT_PTR startTime = 0;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::thread worker_;
  std::atomic<int> status_{0};
  DWORD createError_ = 0;  // why the window could not be made; 0 when it was
};

}  // namespace talvorin
