// Preloaded into the processes of a test, this stands in for a file system
// that cannot make unnamed files: open() and openat() with O_TMPFILE fail with
// EOPNOTSUPP, as they do there. Each refusal appends a line to the file that
// $NO_UNNAMED_FILES_LOG names, so the test sees that the case was reached.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*OpenAtFn)(int, const char*, int, ...);

static OpenAtFn RealOpenAt(void) {
  static OpenAtFn real;
  if (!real) real = (OpenAtFn)dlsym(RTLD_NEXT, "openat");
  return real;
}

static int Refused(void) {
  const char* log = getenv("NO_UNNAMED_FILES_LOG");
  if (log && *log) {
    const int fd = RealOpenAt()(AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      static const char kLine[] = "O_TMPFILE refused\n";
      (void)!write(fd, kLine, sizeof kLine - 1);
      close(fd);
    }
  }
  errno = EOPNOTSUPP;
  return -1;
}

static int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) return Refused();
  return RealOpenAt()(dir, path, flags, mode);
}

// The mode argument is there only when the flags ask for one.
#define MODE_ARGUMENT(flags, mode)                               \
  do {                                                           \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) { \
      va_list args;                                              \
      va_start(args, flags);                                     \
      mode = va_arg(args, mode_t);                               \
      va_end(args);                                              \
    }                                                            \
  } while (0)

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_ARGUMENT(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_ARGUMENT(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_ARGUMENT(flags, mode);
  return OpenAt(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_ARGUMENT(flags, mode);
  return OpenAt(dir, path, flags, mode);
}
