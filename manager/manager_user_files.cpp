#include "manager/manager_user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/shell/desktop_opener.h"

namespace fs = std::filesystem;

namespace {

// The write proper, of async-signal-safe calls only (it also runs in the
// forked child): a fresh file under Tmp, created exclusively and never
// through a link, then renamed over Name. Answers 0 or the errno.
int WriteAt(int Dir, const char* Tmp, const char* Name, const char* Data, size_t Size, mode_t Mode) {
  const int fd = ::openat(Dir, Tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
  if (fd < 0) return errno;
  int err = 0;
  for (size_t at = 0; at < Size && err == 0;) {
    const ssize_t n = ::write(fd, Data + at, Size - at);
    if (n > 0)
      at += static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR)
      err = n == 0 ? EIO : errno;
  }
  if (err == 0 && ::fchmod(fd, Mode) != 0) err = errno;  // not narrowed by the umask
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(Dir, Tmp, Dir, Name) != 0) err = errno;
  if (err != 0) ::unlinkat(Dir, Tmp, 0);
  return err;
}

// WriteAt in a child process that has become User (its uid, its gid and no
// other group) for the write.
int WriteAtAs(const TInvokingUser& User, int Dir, const char* Tmp, const char* Name, const char* Data, size_t Size,
              mode_t Mode) {
  const pid_t pid = ::fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    // Raw system calls: the C library's wrappers would signal threads the
    // child does not have.
    const gid_t gid = User.Gid;
    if (::syscall(SYS_setgroups, 1, &gid) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
        ::syscall(SYS_setresuid, User.Uid, User.Uid, User.Uid) != 0)
      ::_exit(EPERM);
    ::_exit(WriteAt(Dir, Tmp, Name, Data, Size, Mode));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return errno;
  return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

// A folder opened once: every check and the write go through its descriptor.
struct TFolder {
  explicit TFolder(const std::string& Path) : Path(Path.empty() ? "." : Path) {
    Fd = ::open(this->Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Error = Fd < 0 ? errno : 0;
  }
  ~TFolder() {
    if (Fd >= 0) ::close(Fd);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  uid_t Owner() const {
    struct stat st {};
    return ::fstat(Fd, &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  }
  // Where the descriptor really is, whatever links the path went through.
  fs::path RealPath() const {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(Fd), ec);
  }

  std::string Path;
  int Fd = -1;
  int Error = 0;
};

bool Within(const std::string& Inner, std::string Outer) {
  while (Outer.size() > 1 && Outer.back() == '/') Outer.pop_back();
  if (Inner.empty() || Outer.empty()) return false;
  return Outer == "/" || Inner == Outer || Inner.starts_with(Outer + "/");
}

std::string WriteIn(const TFolder& Folder, const TInvokingUser* User, const std::string& Path,
                    const std::string& Text, mode_t Mode) {
  if (Folder.Fd < 0) return "Cannot open the folder " + Folder.Path + ": " + std::strerror(Folder.Error);
  const std::string name = fs::path(Path).filename().string();
  // Beside the target under a name nobody can foresee.
  std::random_device random;
  const std::string tmp = name + "." + std::to_string(random()) + std::to_string(random());
  const int err = User ? WriteAtAs(*User, Folder.Fd, tmp.c_str(), name.c_str(), Text.data(), Text.size(), Mode)
                       : WriteAt(Folder.Fd, tmp.c_str(), name.c_str(), Text.data(), Text.size(), Mode);
  return err == 0 ? "" : "Cannot write " + Path + ": " + std::strerror(err);
}

// The user who started root through sudo or pkexec, when we are root.
bool RootFor(TInvokingUser& User) { return ::geteuid() == 0 && InvokingUser(User) && User.Uid != 0; }

}  // namespace

std::string WriteDesktopFile(const std::string& Path, const std::string& Text) {
  const TFolder folder(fs::path(Path).parent_path().string());
  TInvokingUser user;
  if (folder.Fd < 0 || !RootFor(user)) return WriteIn(folder, nullptr, Path, Text, 0644);
  std::error_code ec;
  const std::string home = fs::weakly_canonical(user.Home, ec).string();
  if (!Within(folder.RealPath().string(), home))
    return "The desktop folder " + folder.Path + " is not in the home folder of " + user.Name;
  if (folder.Owner() != user.Uid) return "The desktop folder " + folder.Path + " does not belong to " + user.Name;
  return WriteIn(folder, &user, Path, Text, 0644);
}

std::string WriteExportFile(const std::string& Path, const std::string& Text) {
  const TFolder folder(fs::path(Path).parent_path().string());
  TInvokingUser user;
  const bool users = folder.Fd >= 0 && RootFor(user) && folder.Owner() == user.Uid;
  return WriteIn(folder, users ? &user : nullptr, Path, Text, 0600);
}
