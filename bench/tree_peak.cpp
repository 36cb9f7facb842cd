// tree_peak: runs a command and reports its wall time and the peak memory of its whole process
// tree: the converter and the reader's process it starts, together (/usr/bin/time reports the
// largest single process instead). Memory is the proportional set size, shared pages split
// between the processes that share them, so that a fork's pages count once; it is sampled every
// millisecond from /proc. The processor time is that of the whole tree too: the command's and
// that of every process of it that was waited for (the converter waits for its readers).
//   tree_peak -o FILE COMMAND ARGS...   runs it with its output as it is, then writes
//                                       "SECONDS PEAK_KIB CPU_SECONDS" into FILE; exits with its
//                                       status
//   tree_peak -w FILE COMMAND ARGS...   the same without sampling ("SECONDS 0 CPU_SECONDS"):
//                                       reading a large process's memory every millisecond takes
//                                       the kernel's time and locks from it, so wall times are
//                                       taken this way
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The process's children, from every one of its threads (the converter forks from its loader).
void AddChildren(pid_t pid, std::vector<pid_t>& tree) {
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child) tree.push_back(child);
  }
}

long PssKib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 4 ? argv[1] : "";
  if (mode != "-o" && mode != "-w") {
    std::fputs("usage: tree_peak -o|-w FILE COMMAND ARGS...\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  long peak = 0;
  int status = 0;
  if (mode == "-w") (void)waitpid(pid, &status, 0);
  while (mode == "-o" && waitpid(pid, &status, WNOHANG) == 0) {
    std::vector<pid_t> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i) AddChildren(tree[i], tree);
    long sum = 0;
    for (const pid_t p : tree) sum += PssKib(p);
    peak = std::max(peak, sum);
    usleep(1000);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage used{};
  (void)getrusage(RUSAGE_CHILDREN, &used);
  const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  if (FILE* out = std::fopen(argv[2], "w")) {
    std::fprintf(out, "%.3f %ld %.3f\n", seconds, peak, cpu);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
