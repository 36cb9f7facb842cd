#include "app/windows/progress_form.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/job/box_text.h"
#include "app/job/import_job.h"
#include "app/job/message_repeats.h"

namespace talvorin {
namespace {

constexpr wchar_t kClassName[] = L"ProgressForm";
constexpr wchar_t kTitle[] = L"Importing";
constexpr UINT_PTR kStartTimerId = 1;
constexpr UINT kStartDelayMs = 500;
constexpr int kProgressBarId = 100;
constexpr int kIconId = 1;
// Layout at 96 DPI. The bar fills the client area but for its margin.
constexpr int kClientWidth = 782;
constexpr int kClientHeight = 49;
constexpr int kBarX = 12, kBarY = 12, kBarHeight = 23;
// The window keeps this far (at 96 DPI) inside the screen's work area when scaling would make it
// larger than the screen.
constexpr int kWorkAreaMargin = 16;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed border, close box only
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME;

// The job's view of Windows: the command line, message boxes with no owner, the close request.
class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(ProgressForm& form) : form_(form) {}

  std::vector<std::u16string> Arguments() override {
    std::vector<std::u16string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return arguments;
    for (int i = 0; i < count; ++i) {
      const std::wstring argument(argv[i]);
      arguments.emplace_back(argument.begin(), argument.end());
    }
    LocalFree(argv);
    return arguments;
  }

  // The box shows the text and its list below it, fitted to the screen; the details are for the
  // console. A message that came before is not shown again, only counted (a model can bring the
  // polygon limit's message millions of times).
  void ShowMessage(const Message& message) override {
    if (repeats_.FirstTime(message)) Show(message, BoxText(message));
  }

  void RequestExit() override { form_.RequestClose(); }

  // After the job: each message that came more than once, once more with how many times.
  void SayRepeats() {
    for (std::size_t k = 0; k < repeats_.Messages().size(); ++k) {
      if (repeats_.Counts()[k] < 2) continue;
      Message repeated = repeats_.Messages()[k];
      repeated.text = MessageRepeats::Repeated(repeated, repeats_.Counts()[k]);
      repeated.boxList.clear();
      Show(repeated, BoxText(repeated));
    }
  }

 private:
  static void Show(const Message& message, const std::u16string& text) {
    const std::wstring wideText(text.begin(), text.end());
    const std::wstring wideCaption(message.caption.begin(), message.caption.end());
    MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), message.style);
  }

  ProgressForm& form_;
  MessageRepeats repeats_;
};

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Names the thread where Windows can (SetThreadDescription appeared in Windows 10 1607).
void NameThread(HANDLE thread, const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set =
      reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(thread, name);
}

}  // namespace

ProgressForm::ProgressForm(HINSTANCE instance) : instance_(instance) {
  InitializeComponent();
  if (window_ != nullptr) startTime = SetTimer(window_, kStartTimerId, kStartDelayMs, nullptr);
}

ProgressForm::~ProgressForm() {
  if (worker_.joinable()) worker_.join();
  Dispose();
}

void ProgressForm::InitializeComponent() {
  const int dpi = SystemDpi();
  const auto scale = [dpi](int v) { return MulDiv(v, dpi, 96); };
  bigIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  windowClass.hIcon = bigIcon_;
  windowClass.hIconSm = smallIcon_;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    createError_ = GetLastError();
    return;
  }

  // Scaled with the screen's DPI, but never larger than the work area less a margin (at 144 DPI the
  // window would be wider than a 1024-pixel screen), and centred on it.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{0, 0, scale(kClientWidth), scale(kClientHeight)};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  const int frameWidth = frame.right - frame.left - scale(kClientWidth);
  const int frameHeight = frame.bottom - frame.top - scale(kClientHeight);
  const int width = (std::min)(frame.right - frame.left, work.right - work.left - 2 * scale(kWorkAreaMargin));
  const int height = (std::min)(frame.bottom - frame.top, work.bottom - work.top - 2 * scale(kWorkAreaMargin));
  const int clientWidth = width - frameWidth;
  const int clientHeight = height - frameHeight;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;

  window_ = CreateWindowExW(kWindowExStyle, kClassName, kTitle, kWindowStyle, x, y, width, height, nullptr, nullptr,
                            instance_, this);
  if (window_ == nullptr) {
    createError_ = GetLastError();
    return;
  }
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  // The bar is the first and only child, so it comes first in the tab order.
  const int barWidth = (std::max)(clientWidth - 2 * scale(kBarX), 1);
  const int barHeight = (std::max)((std::min)(scale(kBarHeight), clientHeight - 2 * scale(kBarY)), 1);
  pBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | PBS_MARQUEE, scale(kBarX),
                         scale(kBarY), barWidth, barHeight, window_,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBarId)), instance_, nullptr);
  SendMessageW(pBar, PBM_SETMARQUEE, TRUE, 100);
}

int ProgressForm::Run() {
  if (window_ == nullptr) {
    // Without its window the program has no message loop to end it: say so and stop.
    const std::wstring text = L"The progress window could not be created (Windows error " +
                              std::to_wstring(createError_) + L").";
    MessageBoxW(nullptr, text.c_str(), L"TALVORIN Import", MB_OK | MB_ICONERROR);
    return 1;
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (worker_.joinable()) worker_.join();  // the job always finishes writing its file
  return status_.load();
}

void ProgressForm::OnTick() {
  KillTimer(window_, startTime);  // once only
  startTime = 0;
  if (worker_.joinable()) return;
  worker_ = std::thread([this] {
    NameThread(GetCurrentThread(), L"thread1");  // named by itself: std::thread has no Windows handle
    Import();
  });
}

void ProgressForm::Import() {
  Win32Platform platform(*this);
  status_ = RunImport(platform);
  platform.SayRepeats();
}

void ProgressForm::RequestClose() {
  // Posting is safe from any thread; once the window is gone the post simply fails.
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

void ProgressForm::Dispose() {
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
  bigIcon_ = smallIcon_ = nullptr;
}

LRESULT CALLBACK ProgressForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<ProgressForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (form != nullptr && wParam == kStartTimerId) form->OnTick();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (form != nullptr) form->window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace talvorin
