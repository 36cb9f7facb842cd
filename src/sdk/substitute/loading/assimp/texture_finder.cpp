#include "sdk/substitute/loading/assimp/texture_finder.h"

#include <algorithm>
#include <vector>

#include "base/limits.h"
#include "base/text/text.h"

namespace substitute {
namespace {

// A search below a parent folder must not crawl a whole home or disk.
constexpr int kMaxDepth = talvorin::limits::kTextureSearchDepth;
constexpr std::size_t kMaxFiles = talvorin::limits::kTextureSearchEntries;
constexpr std::size_t kShortestStem = 3;
constexpr std::size_t kDosStem = 8;
constexpr std::size_t kThreeDsName = 12;

// The project's own conversion: path::u8string() throws on Windows for a name with an unpaired
// surrogate, which a folder listing can hand us.
std::string Utf8Name(const std::filesystem::path& p) { return talvorin::Utf8FromPath(p.filename()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like, as URIs in COLLADA files write them.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto hex = HexDigit;
    // Both digits must exist and be hex, otherwise the percent sign is copied as it stands. For
    // "a%20b" the digits give 2 * 16 + 0 = 32, a space, and i skips past them.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The name after its last separator, in either style.
std::string FileNameOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The name without its last extension.
std::string StemOf(const std::string& fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  // A name whose only dot comes first, such as ".png", is kept whole, so its stem is never empty.
  return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool IsReadImageName(const std::string& lowerName) {
  const std::size_t dot = lowerName.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(lowerName).substr(dot);
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".tga" ||
         extension == ".bmp";
}

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

const std::multimap<std::string, std::filesystem::path>& TextureFinder::Index(const std::filesystem::path& folder) {
  // The entry is made before the walk, so a folder that cannot be read keeps an empty index and is
  // not tried again. Map nodes stay put, so the returned reference survives the indexing of other
  // folders.
  auto [it, added] = indexes_.try_emplace(folder);
  if (!added) return it->second;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
  for (; !ec && walk != std::filesystem::recursive_directory_iterator() && files.size() < kMaxFiles;
       walk.increment(ec)) {
    // Entries directly in the folder have depth 0. Files at depth kMaxDepth are still collected,
    // but folders there are not entered.
    if (walk.depth() >= kMaxDepth) walk.disable_recursion_pending();
    if (walk->is_regular_file(ec)) files.push_back(walk->path());
  }
  // The multimap keeps equal keys in insertion order, so sorting first makes that order
  // independent of how the system lists folders.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) it->second.emplace(talvorin::LowerAscii(Utf8Name(file)), file);
  return it->second;
}

std::optional<std::filesystem::path> TextureFinder::Find(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // A backslash or a drive prefix like "C:" skips the direct tries: only the file name of such a
  // path is used.
  const bool windowsStyle = name.find('\\') != std::string::npos || (name.size() >= 2 && name[1] == ':');
  const std::filesystem::path given = talvorin::PathFromUtf8(name);
  if (!windowsStyle) {
    const std::filesystem::path candidate = given.is_absolute() ? given : modelFolder_ / given;
    if (IsFile(candidate)) return candidate;
    // Tried second, so that a file whose real name contains "%20" wins over the decoded one.
    const std::filesystem::path decoded = modelFolder_ / talvorin::PathFromUtf8(PercentDecoded(name));
    if (!given.is_absolute() && IsFile(decoded)) return decoded;
  }
  const std::string fileName = FileNameOf(name);
  // The undecoded name is sought in both folders before the decoded one is sought in either.
  for (const std::string& wanted : {talvorin::LowerAscii(fileName), talvorin::LowerAscii(PercentDecoded(fileName))}) {
    for (const auto& folder : {modelFolder_, modelFolder_.parent_path()}) {
      const auto& index = Index(folder);
      const auto hit = index.find(wanted);
      if (hit != index.end()) return hit->second;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> TextureFinder::FindByStem(const std::string& name) {
  const std::string fileName = PercentDecoded(FileNameOf(name));
  const std::string stem = talvorin::LowerAscii(StemOf(fileName));
  // A stand-in must be unmistakable: a stem of one or two letters matches too much to be meant.
  if (stem.size() < kShortestStem) return std::nullopt;
  // A longer name is meant only where the given one was cut: to DOS's eight letters, or to the
  // twelve characters a 3DS file keeps for a whole name.
  const bool looksCut = stem.size() == kDosStem || fileName.size() == kThreeDsName;
  // Only below the model's own folder: a folder beside it may be any of its owner's, and the
  // image taken is copied next to the model.
  const auto& index = Index(modelFolder_);
  std::vector<const std::filesystem::path*> equal;
  std::vector<const std::filesystem::path*> longer;
  // The index is sorted by lower-case name, so the names that start with the stem are together.
  for (auto it = index.lower_bound(stem); it != index.end() && it->first.starts_with(stem); ++it) {
    if (!IsReadImageName(it->first)) continue;
    (StemOf(it->first) == stem ? equal : longer).push_back(&it->second);
  }
  if (equal.size() == 1) return *equal[0];
  if (equal.empty() && looksCut && longer.size() == 1) return *longer[0];
  return std::nullopt;  // none, or several that would do: none is taken
}

}  // namespace substitute
