/*
 * Turns the command line into a ConsoleOptions and builds the usage text. Arguments are read from
 * left to right; an option with a value takes the next argument too, and what is not an option
 * becomes an operand. A problem is left in the error field, which ends the reading, so callers
 * must look there before using the rest.
 */
#include "app/console/console_options.h"

#include <charconv>
#include <string_view>

#include "sdk/extensions/model_files.h"

namespace talvorin {

namespace {

const char kUsage[] =
    "usage: talvorin-import [OPTIONS] [--] MODEL|FOLDER...\n"
    "  converts each MODEL, and every model file inside each FOLDER (recursively, in sorted order);\n"
    "  writes MODEL's name with .talt beside it, and its textures into images/ there\n"
    "  -o, --output DIR  write the model files and their images/ into DIR instead (a folder's\n"
    "                    subfolders are mirrored below DIR; textures are still found beside the input)\n"
    "  -j, --jobs N      convert N models at once (default: one per core when there are several)\n"
    "  -q, --quiet       print only problems\n"
    "  --report FILE     write a JSON report, one entry per model\n"
    "  --shard I/N       convert only the I-th of N parts of the models (1 <= I <= N), the same part\n"
    "                    on every machine: N runs with I from 1 to N convert every model once\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "  --                ends the options (for a model whose name starts with -)\n"
    "  exit status: 0 when every model converted without a message, 1 when any had a message or\n"
    "  failed, 2 for a usage error\n";

}  // namespace

// kUsage ends with a newline, so the extensions start a line of their own.
std::string ConsoleUsage() {
  std::string usage = std::string(kUsage) + "  model files this build reads:";
  for (const std::string_view extension : ModelFileExtensions()) usage += " " + std::string(extension);
  return usage + "\n";
}

ConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
  ConsoleOptions o;
  bool options = true;
  for (int i = 1; i < argc && o.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // An option that takes a value: the next argument, which must be there.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        o.error = std::string(arg) + " needs a value";
        return;
      }
      // This moves the loop's own index, so the value is not read again as an argument. It is
      // taken whatever it looks like: "-o -q" names a folder "-q".
      into = argv[++i];
      // Empty is refused because an empty outputFolder or reportFile means the option was not
      // given.
      if (into.empty()) o.error = std::string(arg) + " needs a value";
    };
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      o.help = true;
    } else if (options && arg == "--version") {
      o.version = true;
    } else if (options && (arg == "-q" || arg == "--quiet")) {
      o.quiet = true;
    } else if (options && (arg == "-o" || arg == "--output")) {
      value(o.outputFolder);
    } else if (options && arg == "--report") {
      value(o.reportFile);
    } else if (options && (arg == "-j" || arg == "--jobs")) {
      std::string jobs;
      value(jobs);
      // Parsing stops at the first character that is no digit, so the end is compared too: "8x" is
      // refused, not read as 8. After a missing value the earlier error is kept.
      const auto [end, ec] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), o.jobs);
      if (o.error.empty() && (ec != std::errc() || end != jobs.data() + jobs.size() || o.jobs < 1 || o.jobs > 256)) {
        o.error = "--jobs takes a number from 1 to 256, not " + jobs;
      }
    } else if (options && arg == "--shard") {
      std::string shard;
      value(shard);
      const std::size_t slash = shard.find('/');
      const auto number = [&](std::string_view text, int& into) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), into);
        return ec == std::errc() && end == text.data() + text.size();
      };
      // "3/8" gives shard 3 and shards 8; "0/8" and "9/8" are out of range, and "1/2/3" fails
      // because "2/3" is not wholly a number.
      if (o.error.empty() &&
          (slash == std::string::npos || !number(std::string_view(shard).substr(0, slash), o.shard) ||
           !number(std::string_view(shard).substr(slash + 1), o.shards) || o.shards < 1 || o.shards > 1000000 ||
           o.shard < 1 || o.shard > o.shards)) {
        o.error = "--shard takes I/N, a part I from 1 to N of N parts, not " + shard;
      }
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to come here and becomes an operand, as does whatever follows
      // "--".
      o.error = "unknown option " + std::string(arg);
    } else {
      o.operands.emplace_back(arg);
    }
  }
  return o;
}

}  // namespace talvorin
