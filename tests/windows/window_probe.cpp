// window_probe: looks at the running program's window from outside, as another process would.
//   window_probe          prints the window's properties, one "key=value" a line
//   window_probe close    asks the window to close, as its close box does
//   window_probe box CAPTION   prints the text of the message box with that caption
//   window_probe boxsize CAPTION   prints that box's size, and whether it is inside the work area
// Exits 1 when no window of the program (or no such box) is open.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char narrow[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

// A message box is a dialog whose text is its static control with id 0xFFFF.
int PrintBoxText(const char* caption) {
  wchar_t wideCaption[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, caption, -1, wideCaption, 256);
  HWND box = FindWindowW(L"#32770", wideCaption);
  if (box == nullptr) return 1;
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  std::printf("%s\n", Utf8(text).c_str());
  return 0;
}

// "size=WxH" and "inside_work_area=0|1" of the message box with that caption.
int PrintBoxSize(const char* caption) {
  wchar_t wideCaption[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, caption, -1, wideCaption, 256);
  HWND box = FindWindowW(L"#32770", wideCaption);
  if (box == nullptr) return 1;
  RECT rect{};
  GetWindowRect(box, &rect);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  std::printf("size=%ldx%ld\n", rect.right - rect.left, rect.bottom - rect.top);
  std::printf("inside_work_area=%d\n", rect.left >= work.left && rect.top >= work.top && rect.right <= work.right &&
                                           rect.bottom <= work.bottom);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "box") == 0) return PrintBoxText(argv[2]);
  if (argc > 2 && std::strcmp(argv[1], "boxsize") == 0) return PrintBoxSize(argv[2]);
  HWND window = FindWindowW(L"ProgressForm", nullptr);
  if (window == nullptr) {
    std::puts("window=none");
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "close") == 0) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT client{};
  GetClientRect(window, &client);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  std::printf("title=%s\n", Utf8(title).c_str());
  std::printf("client=%ldx%ld\n", client.right - client.left, client.bottom - client.top);
  std::printf("resizable=%d\n", (style & WS_THICKFRAME) != 0);
  std::printf("maximizebox=%d\n", (style & WS_MAXIMIZEBOX) != 0);
  std::printf("minimizebox=%d\n", (style & WS_MINIMIZEBOX) != 0);
  std::printf("closebox=%d\n", (style & WS_SYSMENU) != 0);

  RECT frame{};
  GetWindowRect(window, &frame);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const long dx = (frame.left + frame.right) / 2 - (work.left + work.right) / 2;
  const long dy = (frame.top + frame.bottom) / 2 - (work.top + work.bottom) / 2;
  std::printf("centred=%d\n", dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1);
  std::printf("inside_work_area=%d\n", frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
                                          frame.bottom <= work.bottom);
  std::printf("work_area=%ldx%ld\n", work.right - work.left, work.bottom - work.top);
  HDC screen = GetDC(nullptr);
  std::printf("dpi=%d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);

  HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
  std::printf("bar=%s\n", bar != nullptr ? "progress" : "none");
  if (bar != nullptr) {
    RECT r{};
    GetWindowRect(bar, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    std::printf("bar_rect=%ld,%ld,%ldx%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::printf("bar_marquee=%d\n", (GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0);
    std::printf("bar_first_in_tab_order=%d\n", GetWindow(window, GW_CHILD) == bar);
  }
  // The line under the bar that a run of several models shows.
  HWND label = FindWindowExW(window, nullptr, L"Static", nullptr);
  if (label == nullptr) {
    std::puts("label=none");
  } else {
    wchar_t text[1024] = {};
    GetWindowTextW(label, text, 1024);
    std::printf("label=%s\n", Utf8(text).c_str());
  }
  return 0;
}
