// The Windows program's only window: fixed size, titled "Importing", one marquee progress bar.
// Half a second after it is made, a one-shot timer starts the worker thread "thread1", which
// runs the import job; the job's exit request closes the window. Given several models (files
// dropped on the program together, or a folder), it converts them one after another, with a line
// under the bar that says which one and how many are left.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace talvorin {

// The program's command line, split by the Windows rules: argument 0 is the program, the rest
// are the models (files or folders) to convert.
[[nodiscard]] std::vector<std::u16string> CommandLineArguments();

class ProgressForm {
 public:
  // `arguments`: as CommandLineArguments gives them, or with the models the user chose.
  ProgressForm(HINSTANCE instance, std::vector<std::u16string> arguments);
  ~ProgressForm();
  ProgressForm(const ProgressForm&) = delete;
  ProgressForm& operator=(const ProgressForm&) = delete;

  // Shows the window and runs the message loop until the window closes; then waits for the
  // worker, so the model file is always written. Returns the job's exit status, or 1 (after a
  // message box) when the window could not be made.
  int Run();

  // The worker's body: the whole import.
  void Import();
  // The import of several models, or of a folder's: each in turn, each with its own messages.
  int ImportEach();

  // Asks the window's thread to close the window; callable from any thread.
  void RequestClose();

 protected:
  // Releases the window and its icons.
  void Dispose();

 private:
  void InitializeComponent();
  void OnTick();
  // Shows `text` on the line under the bar, making that line the first time; from any thread.
  void ShowProgress(const std::wstring& text);
  void OnProgress(const std::wstring& text);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  std::vector<std::u16string> arguments_;
  std::atomic<HWND> window_{nullptr};  // cleared by the window thread, read by the worker
  HWND pBar = nullptr;
  HWND label_ = nullptr;  // the line under the bar; made only for several models
  int dpi_ = 96;
  UINT_PTR startTime = 0;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::thread worker_;
  std::atomic<int> status_{0};
  DWORD createError_ = 0;  // why the window could not be made; 0 when it was
};

}  // namespace talvorin
