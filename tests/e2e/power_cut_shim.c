/* A power cut's view of one folder, for the end-to-end tests that pull the
 * plug on a real DVService (crash_power_cut_e2e.py).
 *
 * Loaded into the service with LD_PRELOAD. A name's change in a folder (a
 * rename over a file, an unlink) survives a power cut only once the folder
 * itself was flushed; a killed process keeps it at once. This shim watches
 * one folder (DV_POWER_CUT_DIR): on every successful fsync or fdatasync of
 * that folder it copies the folder's files, as they are at that moment, to
 * DV_POWER_CUT_SNAPS/<n> (n counting from 0, the folder as the process found
 * it at load). After a kill -9 the test puts back the highest complete <n>:
 * what the disk holds after a power cut at the kill. File contents are taken
 * as they are (the service flushes a crash file's bytes before its rename).
 *
 * Renames and removals in the folder take the same lock as a copy, so a copy
 * never sees a name half moved. Every such operation and every copy is
 * listed in DV_POWER_CUT_SNAPS/ops.log ("unlink NAME", "rename A B",
 * "flush n"), so a test can say which removal a cut would undo.
 *
 * Without DV_POWER_CUT_DIR every call passes straight through.
 *
 * Build: cc -shared -fPIC -O1 -o power_cut_shim.so power_cut_shim.c -ldl -lpthread
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int watching;
static dev_t dir_dev;
static ino_t dir_ino;
static char dir_path[PATH_MAX];
static char snaps_path[PATH_MAX];
static unsigned next_snap;

static int (*real_rename)(const char *, const char *);
static int (*real_renameat)(int, const char *, int, const char *);
static int (*real_renameat2)(int, const char *, int, const char *, unsigned);
static int (*real_unlink)(const char *);
static int (*real_unlinkat)(int, const char *, int);
static int (*real_remove)(const char *);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);

static void resolve(void) {
  if (real_fsync) return;
  real_rename = dlsym(RTLD_NEXT, "rename");
  real_renameat = dlsym(RTLD_NEXT, "renameat");
  real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
  real_unlink = dlsym(RTLD_NEXT, "unlink");
  real_unlinkat = dlsym(RTLD_NEXT, "unlinkat");
  real_remove = dlsym(RTLD_NEXT, "remove");
  real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
  real_fsync = dlsym(RTLD_NEXT, "fsync");
}

static void note(const char *fmt, ...) {
  char line[2 * PATH_MAX + 64];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > (int)sizeof line - 2) n = sizeof line - 2;
  line[n++] = '\n';
  char path[PATH_MAX + 16];
  snprintf(path, sizeof path, "%s/ops.log", snaps_path);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t w = write(fd, line, n);
  (void)w;
  close(fd);
}

static int copy_file(const char *from, const char *to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? 0 : -1;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return -1;
  }
  char buf[65536];
  ssize_t n;
  int rc = 0;
  while ((n = read(in, buf, sizeof buf)) > 0)
    if (write(out, buf, n) != n) {
      rc = -1;
      break;
    }
  if (n < 0) rc = -1;
  close(in);
  close(out);
  return rc;
}

/* Copies the watched folder to snaps/<next_snap> (through "<n>.part", so a
 * kill mid-copy leaves no half copy under a number). Called under lock. */
static void snapshot(void) {
  char part[PATH_MAX + 32], done[PATH_MAX + 32];
  snprintf(part, sizeof part, "%s/%u.part", snaps_path, next_snap);
  snprintf(done, sizeof done, "%s/%u", snaps_path, next_snap);
  if (mkdir(part, 0700) != 0) return;
  DIR *d = opendir(dir_path);
  if (!d) return;
  struct dirent *e;
  int ok = 1;
  while ((e = readdir(d)) != NULL) {
    if (e->d_type == DT_DIR) continue;
    char from[2 * PATH_MAX], to[2 * PATH_MAX];
    snprintf(from, sizeof from, "%s/%s", dir_path, e->d_name);
    snprintf(to, sizeof to, "%s/%s", part, e->d_name);
    if (copy_file(from, to) != 0) ok = 0;
  }
  closedir(d);
  if (ok && real_rename(part, done) == 0) {
    note("flush %u", next_snap);
    ++next_snap;
  }
}

__attribute__((constructor)) static void start(void) {
  resolve();
  const char *dir = getenv("DV_POWER_CUT_DIR"), *snaps = getenv("DV_POWER_CUT_SNAPS");
  if (!dir || !snaps || !*dir || !*snaps) return;
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  snprintf(dir_path, sizeof dir_path, "%s", dir);
  snprintf(snaps_path, sizeof snaps_path, "%s", snaps);
  /* Only this process watches: a program it starts passes every call through. */
  unsetenv("DV_POWER_CUT_DIR");
  mkdir(snaps_path, 0700);
  dir_dev = st.st_dev;
  dir_ino = st.st_ino;
  watching = 1;
  pthread_mutex_lock(&lock);
  snapshot();  /* what the disk held when the process came */
  pthread_mutex_unlock(&lock);
}

/* Whether the folder holding Path (relative to DirFd) is the watched one. */
static int in_watched(int DirFd, const char *Path) {
  if (!watching || !Path) return 0;
  const char *slash = strrchr(Path, '/');
  struct stat st;
  int rc;
  if (!slash) {
    rc = DirFd == AT_FDCWD ? stat(".", &st) : fstat(DirFd, &st);
  } else {
    char parent[PATH_MAX];
    size_t n = slash == Path ? 1 : (size_t)(slash - Path);
    if (n >= sizeof parent) return 0;
    memcpy(parent, Path, n);
    parent[n] = 0;
    rc = fstatat(DirFd, parent, &st, 0);
  }
  return rc == 0 && st.st_dev == dir_dev && st.st_ino == dir_ino;
}

static const char *base(const char *Path) {
  const char *slash = strrchr(Path, '/');
  return slash ? slash + 1 : Path;
}

static int is_watched_fd(int fd) {
  struct stat st;
  return watching && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dir_dev && st.st_ino == dir_ino;
}

#define MOVE(call, from_fd, from, to_fd, to)                              \
  do {                                                                    \
    resolve();                                                            \
    if (!in_watched(from_fd, from) && !in_watched(to_fd, to)) return call; \
    pthread_mutex_lock(&lock);                                            \
    int rc_ = call, err_ = errno;                                         \
    if (rc_ == 0) note("rename %s %s", base(from), base(to));             \
    pthread_mutex_unlock(&lock);                                          \
    errno = err_;                                                         \
    return rc_;                                                           \
  } while (0)

#define DROP(call, dir_fd, path)                  \
  do {                                            \
    resolve();                                    \
    if (!in_watched(dir_fd, path)) return call;   \
    pthread_mutex_lock(&lock);                    \
    int rc_ = call, err_ = errno;                 \
    if (rc_ == 0) note("unlink %s", base(path));  \
    pthread_mutex_unlock(&lock);                  \
    errno = err_;                                 \
    return rc_;                                   \
  } while (0)

int rename(const char *a, const char *b) { MOVE(real_rename(a, b), AT_FDCWD, a, AT_FDCWD, b); }
int renameat(int fa, const char *a, int fb, const char *b) { MOVE(real_renameat(fa, a, fb, b), fa, a, fb, b); }
int renameat2(int fa, const char *a, int fb, const char *b, unsigned flags) {
  MOVE(real_renameat2(fa, a, fb, b, flags), fa, a, fb, b);
}
int unlink(const char *p) { DROP(real_unlink(p), AT_FDCWD, p); }
int unlinkat(int fd, const char *p, int flags) { DROP(real_unlinkat(fd, p, flags), fd, p); }
int remove(const char *p) { DROP(real_remove(p), AT_FDCWD, p); }

/* The flush and its copy under one lock: a rename or removal in the folder
 * comes before both (the flush keeps it) or after both (it may be lost). */
static int flush(int (*call)(int), int fd) {
  resolve();
  if (!is_watched_fd(fd)) return call(fd);
  pthread_mutex_lock(&lock);
  int rc = call(fd), err = errno;
  if (rc == 0) snapshot();
  pthread_mutex_unlock(&lock);
  errno = err;
  return rc;
}

int fsync(int fd) {
  resolve();
  return flush(real_fsync, fd);
}

int fdatasync(int fd) {
  resolve();
  return flush(real_fdatasync, fd);
}
