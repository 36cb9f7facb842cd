#include "app/windows/progress_form.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/job/box_text.h"
#include "app/job/import_job.h"
#include "app/job/message_repeats.h"
#include "app/job/model_list.h"
#include "base/text/text.h"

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
// The line under the bar, for several models: its height and the gap above it, at 96 DPI.
constexpr int kLabelHeight = 16, kLabelGap = 6;
constexpr int kLabelId = 101;
constexpr UINT kShowProgress = WM_APP + 1;  // lParam: a std::wstring the window takes over

// Shows a message box with no owner and waits until it is dismissed.
void ShowBox(const Message& message) {
  const std::u16string text = BoxText(message);
  const std::wstring wideText(text.begin(), text.end());
  const std::wstring wideCaption(message.caption.begin(), message.caption.end());
  MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), message.style);
}

// A box the front end says itself, about the models it was given.
void ShowBox(const std::string& utf8) {
  Message message;
  message.text = Utf16FromUtf8(utf8);
  message.caption = u"TALVORIN Import";
  ShowBox(message);
}

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The job's view of Windows: the model's arguments, message boxes with no owner, the close request.
class Win32Platform final : public Platform {
 public:
  // `model` empty: the run's one model, whose end closes the window. Else the path of one of
  // several models: it heads each box, since the user dropped more than one, and the window
  // closes after the last.
  Win32Platform(ProgressForm& form, std::vector<std::u16string> arguments, std::u16string model = {})
      : form_(form), arguments_(std::move(arguments)), model_(std::move(model)) {}

  std::vector<std::u16string> Arguments() override { return arguments_; }

  // The box shows the text and its list below it, fitted to the screen; the details are for the
  // console. A message that came before is not shown again, only counted (a model can bring the
  // polygon limit's message millions of times).
  void ShowMessage(const Message& message) override {
    if (repeats_.FirstTime(message)) Show(message);
  }

  void RequestExit() override {
    if (model_.empty()) form_.RequestClose();
  }

  // After the job: each message that came more than once, once more with how many times.
  void SayRepeats() {
    for (std::size_t k = 0; k < repeats_.Messages().size(); ++k) {
      if (repeats_.Counts()[k] < 2) continue;
      Message repeated = repeats_.Messages()[k];
      repeated.text = MessageRepeats::Repeated(repeated, repeats_.Counts()[k]);
      repeated.boxList.clear();
      Show(repeated);
    }
  }

 private:
  void Show(Message message) const {
    if (!model_.empty()) message.text = model_ + u"\n\n" + message.text;
    ShowBox(message);
  }

  ProgressForm& form_;
  std::vector<std::u16string> arguments_;
  std::u16string model_;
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

std::vector<std::u16string> CommandLineArguments() {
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

ProgressForm::ProgressForm(HINSTANCE instance, std::vector<std::u16string> arguments)
    : instance_(instance), arguments_(std::move(arguments)) {
  InitializeComponent();
  if (window_ != nullptr) startTime = SetTimer(window_, kStartTimerId, kStartDelayMs, nullptr);
}

ProgressForm::~ProgressForm() {
  if (worker_.joinable()) worker_.join();
  Dispose();
}

void ProgressForm::InitializeComponent() {
  const int dpi = dpi_ = SystemDpi();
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
  // One model file, started with its path: the job as it has always run. A folder, or several
  // models dropped together, are each converted in turn.
  std::error_code ec;
  if (arguments_.size() == 2 && !std::filesystem::is_directory(NativePath(arguments_[1]), ec)) {
    Win32Platform platform(*this, arguments_);
    status_ = RunImport(platform);
    platform.SayRepeats();
    return;
  }
  status_ = ImportEach();
  RequestClose();
}

int ProgressForm::ImportEach() {
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < arguments_.size(); ++i) operands.push_back(Utf8FromUtf16(arguments_[i]));
  const ModelList list = ListModels(operands, {});
  int status = 0;
  // What cannot be converted at all (a device named as a model) is said, and the rest converted.
  if (!list.error.empty()) {
    ShowBox("Not converted: " + list.error + ".");
    status = 1;
  }
  for (const std::string& folder : list.emptyFolders) {
    ShowBox("There is no model file in the folder " + folder + ".");
    status = 1;
  }
  for (const std::string& unread : list.unreadFolders) {
    ShowBox("A folder could not be searched for models, so some may not be converted:\n" + unread);
    status = 1;
  }
  WrittenTextures written;
  for (std::size_t i = 0; i < list.jobs.size(); ++i) {
    const ModelJob& job = list.jobs[i];
    const std::u16string input = Utf16FromUtf8(job.input);
    const std::u16string name = NativePath(input).filename().u16string();
    const std::size_t left = list.jobs.size() - i - 1;
    ShowProgress(Wide(name) + L": model " + std::to_wstring(i + 1) + L" of " + std::to_wstring(list.jobs.size()) +
                 (left == 0 ? std::wstring(L", the last") : L", " + std::to_wstring(left) + L" left after it"));
    if (!job.skipped.empty()) {
      ShowBox(job.input + ": " + job.skipped + ".");
      status = 1;
      continue;
    }
    // Several models have no application waiting for each file: one that cannot be opened gets
    // none, and an earlier model file stays as it was.
    Win32Platform platform(*this, {arguments_[0], input}, input);
    const ImportSummary summary =
        talvorin::Import(platform, {}, {}, written.TakenFor(job), AfterFailedOpen::WriteNothing);
    platform.SayRepeats();
    written.Remember(job, summary.textureFiles);
    status = std::max(status, summary.status);
  }
  return status;
}

void ProgressForm::ShowProgress(const std::wstring& text) {
  auto* posted = new std::wstring(text);
  // The window takes the text over; where it is gone already, nobody does.
  if (!PostMessageW(window_, kShowProgress, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void ProgressForm::OnProgress(const std::wstring& text) {
  if (label_ == nullptr) {
    // The window grows by the line, downwards and up alike, so that it stays centred.
    const auto scale = [this](int v) { return MulDiv(v, dpi_, 96); };
    RECT bar{};
    GetWindowRect(pBar, &bar);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&bar), 2);
    const int grow = scale(kLabelGap + kLabelHeight);
    RECT frame{};
    GetWindowRect(window_, &frame);
    SetWindowPos(window_, nullptr, frame.left, frame.top - grow / 2, frame.right - frame.left,
                 frame.bottom - frame.top + grow, SWP_NOZORDER | SWP_NOACTIVATE);
    label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX,
                             bar.left, bar.bottom + scale(kLabelGap), bar.right - bar.left, scale(kLabelHeight),
                             window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), instance_, nullptr);
    SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  }
  SetWindowTextW(label_, text.c_str());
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
    case kShowProgress: {
      const std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
      if (form != nullptr) form->OnProgress(*text);
      return 0;
    }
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
