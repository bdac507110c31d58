#include "testing/test_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmark {

bool Xvfb::Installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

Xvfb::Xvfb() {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  // Xvfb picks a free display and writes its number to ready[1] once it
  // takes connections. Without -noreset it starts afresh whenever its last
  // client leaves, and refuses the next one meanwhile: a program that asks
  // whether the display answers is such a client.
  pid_ = StartProcess({"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-noreset",
                       "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                      {}, "/dev/null");
  close(ready[1]);
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  char c;
  while (poll(&fd, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

pid_t StartProcess(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, const std::string& output) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace quillmark
