/*
 * Runs a test body in a forked child and turns its output and its end into a ChildResult. The
 * parent drains the pipe before it waits, since a child blocked on a full pipe would never end.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

const int kKilledStatus = SIGKILL;

void KillThisProcess() {
  raise(SIGKILL);
  _exit(kKilledStatus);
}

int OpenDescriptors() {
  int count = 0;
  // F_GETFD fails on a closed descriptor, so successes count the open ones below 1024.
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) ++count;
  }
  return count;
}

ChildResult RunInChildImpl(void (*call)(void*), void* context) {
  ChildResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // Output still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[1]);
    alarm(10);
    call(context);
    // Skips the exit handlers inherited from the test program, and stdio's flush with them.
    _exit(0);
  }
  // Unless the parent closes its own write end, read never reports end of file.
  close(pipeEnds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
  }
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}
