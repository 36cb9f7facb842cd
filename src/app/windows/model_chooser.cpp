#include "app/windows/model_chooser.h"

#include <commdlg.h>

#include "sdk/extensions/model_files.h"

namespace talvorin {
namespace {

constexpr wchar_t kTitle[] = L"Choose the models to convert";
// Room for a few hundred names chosen at once; the dialog says when a choice does not fit.
constexpr DWORD kChoiceChars = 1u << 16;

std::wstring Widened(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// "Name\0*.a;*.b\0" pairs, ended by one more zero: SketchUp's files, every model read, every file.
std::wstring Filter() {
  std::wstring every;
  for (const std::string_view extension : ModelFileExtensions()) {
    every += (every.empty() ? L"*" : L";*") + Widened(extension);
  }
  std::wstring filter;
  filter += L"SketchUp models (*.skp)";
  filter += L'\0';
  filter += L"*.skp";
  filter += L'\0';
  filter += L"Every model read (" + every + L")";
  filter += L'\0';
  filter += every;
  filter += L'\0';
  filter += L"All files (*.*)";
  filter += L'\0';
  filter += L"*.*";
  filter += L'\0';
  return filter;
}

// One name chosen: the buffer holds its path. Several: the folder, then each name, each ended by a
// zero, the list by a second.
std::vector<std::u16string> Paths(const std::wstring& buffer) {
  std::vector<std::wstring> parts;
  for (std::size_t at = 0; at < buffer.size() && buffer[at] != L'\0';) {
    const std::size_t end = buffer.find(L'\0', at);
    parts.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::u16string> paths;
  if (parts.size() == 1) {
    paths.emplace_back(parts[0].begin(), parts[0].end());
    return paths;
  }
  std::wstring folder = parts.empty() ? std::wstring() : parts[0];
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::wstring path = folder + parts[i];
    paths.emplace_back(path.begin(), path.end());
  }
  return paths;
}

}  // namespace

ChosenModels ChooseModels() {
  const std::wstring filter = Filter();
  std::wstring buffer(kChoiceChars, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = kChoiceChars;
  dialog.lpstrTitle = kTitle;
  dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  ChosenModels chosen;
  if (GetOpenFileNameW(&dialog)) {
    chosen.paths = Paths(buffer);
  } else {
    chosen.error = CommDlgExtendedError();
  }
  return chosen;
}

}  // namespace talvorin
