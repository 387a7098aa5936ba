/* A small FUSE file system for the tests: the folder it is given, as it is,
   until the marker file exists (made once the test's files are in place).
   Then, by what the marker holds:
   - nothing: a write that reaches past byte 1000 of a file fails with an
     I/O error, as a failing disk does, after storing what came before
     that byte;
   - "one mode": it acts as a share that gives every file one mode, as
     some network and FAT mounts do: a new file is made 0644 whatever was
     asked, a change of mode is taken and does nothing, and extended
     attributes are read but never set (no access list can be given).
   Before that, extended attributes are read and set through.
   Usage: failing_disk BACKING MARKER MOUNTPOINT [FUSE options] */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

enum { kFailPast = 1000 };

static int backing = -1;
static const char* marker = NULL;

/* The path inside the backing folder: "." for the root. */
static const char* inside(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

enum Failure { kNoFailure, kFailingWrites, kOneMode };

/* What the marker asks for now. */
static enum Failure failure(void) {
  int fd = open(marker, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kNoFailure;
  char held[16];
  ssize_t length = read(fd, held, sizeof held);
  close(fd);
  return length >= 8 && memcmp(held, "one mode", 8) == 0 ? kOneMode : kFailingWrites;
}

static int result(int value) {
  return value < 0 ? -errno : value;
}

static int do_getattr(const char* path, struct stat* info, struct fuse_file_info* file) {
  if (file != NULL) return result(fstat((int)file->fh, info));
  return result(fstatat(backing, inside(path), info, AT_SYMLINK_NOFOLLOW));
}

static int do_readlink(const char* path, char* buffer, size_t size) {
  ssize_t length = readlinkat(backing, inside(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

static int do_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)offset, (void)file, (void)flags;
  int fd = openat(backing, inside(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* listing = fdopendir(fd);
  if (listing == NULL) {
    close(fd);
    return -errno;
  }
  struct dirent* entry;
  while ((entry = readdir(listing)) != NULL) fill(buffer, entry->d_name, NULL, 0, 0);
  closedir(listing);
  return 0;
}

static int do_mkdir(const char* path, mode_t mode) {
  return result(mkdirat(backing, inside(path), mode));
}
static int do_unlink(const char* path) {
  return result(unlinkat(backing, inside(path), 0));
}
static int do_rmdir(const char* path) {
  return result(unlinkat(backing, inside(path), AT_REMOVEDIR));
}
static int do_symlink(const char* to, const char* path) {
  return result(symlinkat(to, backing, inside(path)));
}
static int do_rename(const char* from, const char* to, unsigned int flags) {
  return result(renameat2(backing, inside(from), backing, inside(to), flags));
}
static int do_link(const char* from, const char* to) {
  return result(linkat(backing, inside(from), backing, inside(to), 0));
}
static int do_chmod(const char* path, mode_t mode, struct fuse_file_info* file) {
  if (failure() == kOneMode) return 0;
  if (file != NULL) return result(fchmod((int)file->fh, mode));
  return result(fchmodat(backing, inside(path), mode, 0));
}
static int do_chown(const char* path, uid_t owner, gid_t group, struct fuse_file_info* file) {
  if (file != NULL) return result(fchown((int)file->fh, owner, group));
  return result(fchownat(backing, inside(path), owner, group, AT_SYMLINK_NOFOLLOW));
}
static int do_truncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != NULL) return result(ftruncate((int)file->fh, size));
  int fd = openat(backing, inside(path), O_WRONLY);
  if (fd < 0) return -errno;
  int done = result(ftruncate(fd, size));
  close(fd);
  return done;
}
static int do_utimens(const char* path, const struct timespec times[2],
                      struct fuse_file_info* file) {
  if (file != NULL) return result(futimens((int)file->fh, times));
  return result(utimensat(backing, inside(path), times, AT_SYMLINK_NOFOLLOW));
}
static int do_open(const char* path, struct fuse_file_info* file) {
  int fd = openat(backing, inside(path), file->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}
static int do_create(const char* path, mode_t mode, struct fuse_file_info* file) {
  int oneMode = failure() == kOneMode;
  int fd = openat(backing, inside(path), file->flags | O_CREAT, oneMode ? 0644 : mode);
  if (fd < 0) return -errno;
  if (oneMode && fchmod(fd, 0644) != 0) {
    int error = errno;
    close(fd);
    return -error;
  }
  file->fh = (uint64_t)fd;
  return 0;
}
static int do_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* file) {
  (void)path;
  return result((int)pread((int)file->fh, buffer, size, offset));
}
static int do_write(const char* path, const char* buffer, size_t size, off_t offset,
                    struct fuse_file_info* file) {
  (void)path;
  if (offset + (off_t)size > kFailPast && failure() == kFailingWrites) {
    /* As a failing disk does: what comes before the bad place is stored,
       and the whole write fails all the same. */
    if (offset < kFailPast &&
        pwrite((int)file->fh, buffer, (size_t)(kFailPast - offset), offset) < 0)
      return -errno;
    return -EIO;
  }
  return result((int)pwrite((int)file->fh, buffer, size, offset));
}
static int do_statfs(const char* path, struct statvfs* info) {
  (void)path;
  return result(fstatvfs(backing, info));
}
static int do_release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}
static int do_fsync(const char* path, int data, struct fuse_file_info* file) {
  (void)path, (void)data;
  return result(fsync((int)file->fh));
}
static int do_access(const char* path, int mode) {
  return result(faccessat(backing, inside(path), mode, AT_EACCESS));
}

/* Extended attributes through a descriptor of the backing file's own, so
   that a link is never followed. */
static int attributeFd(const char* path) {
  return openat(backing, inside(path), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}
static int viaProc(int fd, char* where, size_t size) {
  return snprintf(where, size, "/proc/self/fd/%d", fd);
}
static int do_getxattr(const char* path, const char* name, char* value, size_t size) {
  int fd = attributeFd(path);
  if (fd < 0) return -errno;
  char where[64];
  viaProc(fd, where, sizeof where);
  int done = result((int)getxattr(where, name, value, size));
  close(fd);
  return done;
}
static int do_listxattr(const char* path, char* list, size_t size) {
  int fd = attributeFd(path);
  if (fd < 0) return -errno;
  char where[64];
  viaProc(fd, where, sizeof where);
  int done = result((int)listxattr(where, list, size));
  close(fd);
  return done;
}
static int do_setxattr(const char* path, const char* name, const char* value, size_t size,
                       int flags) {
  if (failure() == kOneMode) return -ENOTSUP;
  int fd = attributeFd(path);
  if (fd < 0) return -errno;
  char where[64];
  viaProc(fd, where, sizeof where);
  int done = result(setxattr(where, name, value, size, flags));
  close(fd);
  return done;
}
static int do_removexattr(const char* path, const char* name) {
  if (failure() == kOneMode) return -ENOTSUP;
  int fd = attributeFd(path);
  if (fd < 0) return -errno;
  char where[64];
  viaProc(fd, where, sizeof where);
  int done = result(removexattr(where, name));
  close(fd);
  return done;
}

/* The backing folder's own inode numbers: a file with two names is one
   file, as the program checks. */
static void* do_init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  config->use_ino = 1;
  config->kernel_cache = 0;
  return NULL;
}

static const struct fuse_operations operations = {
    .init = do_init,
    .getattr = do_getattr,
    .readlink = do_readlink,
    .mkdir = do_mkdir,
    .unlink = do_unlink,
    .rmdir = do_rmdir,
    .symlink = do_symlink,
    .rename = do_rename,
    .link = do_link,
    .chmod = do_chmod,
    .chown = do_chown,
    .truncate = do_truncate,
    .open = do_open,
    .read = do_read,
    .write = do_write,
    .statfs = do_statfs,
    .release = do_release,
    .fsync = do_fsync,
    .readdir = do_readdir,
    .access = do_access,
    .create = do_create,
    .utimens = do_utimens,
    .getxattr = do_getxattr,
    .listxattr = do_listxattr,
    .setxattr = do_setxattr,
    .removexattr = do_removexattr,
};

int main(int argc, char* argv[]) {
  if (argc < 4) {
    fprintf(stderr, "usage: failing_disk BACKING MARKER MOUNTPOINT [FUSE options]\n");
    return 2;
  }
  marker = argv[2];
  backing = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (backing < 0) {
    perror(argv[1]);
    return 1;
  }
  /* FUSE takes the mount point and its options; the first two are ours. */
  argv[2] = argv[0];
  return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
