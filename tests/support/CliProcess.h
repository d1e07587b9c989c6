#pragma once
// tessary-cli as a child process, its standard output and error in files of a folder: for the
// benchmarks that time, stop or kill whole command-line runs.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessary::testing {

// Starts `program` with `args`, its output to FOLDER/stdout and FOLDER/stderr; not waited for.
inline pid_t startCli(const char* program, const std::vector<std::string>& args, const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open((folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((folder + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  return pid;
}

// Its exit status, or minus the signal that ended it.
inline int finishCli(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tessary::testing
