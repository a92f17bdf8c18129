/*
 * Runs an Xvfb server as a child process and holds what its clients need to reach it. Start writes
 * a cookie file into a private folder, forks the server with that file and one end of a pipe, and
 * reads the display number the server picks from the other end. ClientEnvironment then hands out
 * that number and the path of the same cookie file. Stop, which the destructor and the failure
 * path of Start share, ends and reaps the server before it lets go of the folder.
 */
#include "browser_process/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace browser_process {
namespace {

constexpr int kCookieBytes = 16;
// How long the server may take to end when asked before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(2);

std::string Describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// High byte first, whatever the host's byte order: 18 becomes 0x00 0x12. Only the low 16 bits are
// kept, so a value must not exceed 65535.
void AppendBigEndian16(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

void AppendCounted(std::string& out, std::string_view bytes) {
  AppendBigEndian16(out, bytes.size());
  out.append(bytes);
}

// One authority entry that fits any address and display number (the family "wild", an empty
// number), so the file can be written before the server has picked its number: the server
// takes its cookies from it, and the clients find theirs there.
std::string AuthorityFile(const std::string& cookie) {
  // With a 16-byte cookie the entry takes 44 bytes: 2 for the family, 2 for each of the two empty
  // fields, 2 + 18 for the protocol name and 2 + 16 for the cookie.
  constexpr std::size_t kFamilyWild = 0xffff;
  std::string entry;
  AppendBigEndian16(entry, kFamilyWild);
  AppendCounted(entry, "");
  AppendCounted(entry, "");
  AppendCounted(entry, "MIT-MAGIC-COOKIE-1");
  AppendCounted(entry, cookie);
  return entry;
}

bool WriteNewFile(const std::string& path, const std::string& content) {
  // O_EXCL makes this fail when the path already exists, and the mode keeps the cookie readable by
  // its owner alone from the moment the file appears.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string_view left(content);
  while (!left.empty()) {
    const ssize_t written = write(fd, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(fd);
      return false;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  return close(fd) == 0;
}

std::string LastLines(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::string all = text.str();
  constexpr std::size_t kShown = 600;
  if (all.size() > kShown) all = "..." + all.substr(all.size() - kShown);
  while (!all.empty() && all.back() == '\n') all.pop_back();
  return all;
}

}  // namespace

// An early return destroys `display`, whose Stop skips the server while `pid_` is still -1 and
// just releases the folder.
std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(int timeoutMs, std::string* error) {
  std::unique_ptr<VirtualDisplay> display(new VirtualDisplay());
  display->folder_ = platform::PrivateFolder::Create("tessaly-xvfb", error);
  if (!display->folder_) {
    *error = "cannot make a directory for the X display's cookie: " + *error;
    return nullptr;
  }
  const std::string authority = display->folder_->path() + "/Xauthority";
  const std::string log = display->folder_->path() + "/Xvfb.log";

  std::string cookie(kCookieBytes, '\0');
  if (getrandom(cookie.data(), cookie.size(), 0) != kCookieBytes ||
      !WriteNewFile(authority, AuthorityFile(cookie))) {
    *error = Describe("cannot write the X display's cookie", errno);
    return nullptr;
  }

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *error = Describe("cannot start Xvfb", errno);
    return nullptr;
  }
  const std::string readyFd = std::to_string(ready[1]);
  std::vector<std::string> arguments{"Xvfb",  "-displayfd", readyFd,   "-nolisten", "tcp",
                                     "-auth", authority,    "-screen", "0",         "1280x1024x24"};
  // These pointers lead into the strings of `arguments`, which must stay unchanged until the exec.
  // Building them before the fork spares the child the allocation.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = Describe("cannot start Xvfb", errno);
    close(ready[0]);
    close(ready[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The server ends with the host, however the host ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the host died before prctl took effect, no signal would come; a changed parent shows that
    // case.
    if (getppid() != parent) _exit(127);
    // Clears close-on-exec in the child only, so the server keeps the pipe's write end while the
    // host's copy stays close-on-exec.
    fcntl(ready[1], F_SETFD, 0);
    const int devNull = open("/dev/null", O_RDONLY);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (logFd >= 0) {
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the host held a write end, the read below would never see end of file when the server
  // ends early.
  close(ready[1]);
  display->pid_ = pid;

  // The server writes its display number once it takes clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  while (number.find('\n') == std::string::npos && !ended) {
    // Rounded up, so that a remaining 0.4 ms polls for 1 ms instead of counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd wait{ready[0], POLLIN, 0};
    const int polled = poll(&wait, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[32];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ended = true;
    if (got > 0) number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    display->Stop();
    std::string why =
        ended ? "Xvfb ended before it reported its display"
              : "Xvfb did not report its display within " + std::to_string(timeoutMs) + " ms";
    const std::string said = LastLines(log);
    if (!said.empty()) why += "; it said:\n" + said;
    *error = why;
    return nullptr;
  }
  // A server that reports "99" and a newline gives ":99".
  display->display_ = ":" + number;
  return display;
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  // Makes a second call harmless, and keeps kill from getting -1, which would signal every process
  // the host may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      usleep(5000);
    }
    // Zero means still running after the grace period; SIGKILL cannot be ignored, so the wait that
    // follows may block.
    if (reaped == 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  folder_.reset();
}

std::vector<std::string> VirtualDisplay::ClientEnvironment() const {
  return {"DISPLAY=" + display_, "XAUTHORITY=" + folder_->path() + "/Xauthority",
          "GDK_BACKEND=x11"};
}

}  // namespace browser_process
