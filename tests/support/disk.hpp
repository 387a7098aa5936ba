// A file system of the tests' own for one test: tmpfs of a given size, a
// full ext4 or btrfs image, FAT through fusefat, or the tests' FUSE disk
// (support/failing_disk.c, named by CALLWRIGHT_FAILING_DISK) that fails
// writes or keeps one mode once told to. Mounting needs root; each says
// why it cannot be made.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/capability.hpp"
#include "support/temp_dir.hpp"

namespace callwright::testing {

// A file system of its own at `path` for one row, taken away afterwards.
class Disk {
 public:
  enum Kind { kNone, kSmallTmpfs, kTinyTmpfs, kFat, kFullExt4, kFullBtrfs, kFailing, kOneMode };

  // Why the disk cannot be made here; empty when it is mounted.
  std::string mount(Kind kind, const std::filesystem::path& path) {
    path_ = path;
    std::filesystem::create_directory(path);
    if (kind == kNone) return "";
    if (::geteuid() != 0) return "mounting a file system needs root";
    if (kind == kSmallTmpfs || kind == kTinyTmpfs) {
      // Pages of 4096 bytes: two hold the old script, one the new.
      const char* size = kind == kSmallTmpfs ? "size=8k,mode=0755" : "size=4k,mode=0755";
      if (::mount("tmpfs", path.c_str(), "tmpfs", 0, size) != 0) return "tmpfs: mount failed";
      mounted_ = "umount";
      return "";
    }
    image_ = path.string() + ".img";
    if (kind == kFullExt4 || kind == kFullBtrfs) {
      // ext4: 1 MiB in blocks of 1024 bytes, none kept back for root.
      // btrfs: the least it makes, sparse until filled. Copy-on-write, it
      // reserves nothing for a rewrite in place.
      std::string make = kind == kFullExt4
                             ? "dd if=/dev/zero of='" + image_ +
                                   "' bs=1k count=1024 2>/dev/null && " + kWithSystemTools +
                                   "mkfs.ext4 -q -F -m 0 -b 1024 -O ^has_journal '" + image_ + "'"
                             : "truncate -s 120M '" + image_ + "' && " + kWithSystemTools +
                                   "mkfs.btrfs -q -f '" + image_ + "' >/dev/null 2>&1";
      make += " && mount -o loop '" + image_ + "' '" + path.string() + "' 2>/dev/null";
      if (std::system(make.c_str()) != 0) return "a disk image could not be loop-mounted";
      mounted_ = "umount";
      full_ = true;
      return "";
    }
    if (kind == kFailing || kind == kOneMode) {
      // Through the tests' own FUSE file system, over a folder beside it.
      backing_ = path.string() + ".backing";
      std::filesystem::create_directory(backing_);
      std::string make = std::string(CALLWRIGHT_FAILING_DISK) + " '" + backing_ + "' '" + backing_ +
                         ".failing' '" + path.string() + "' -o default_permissions 2>/dev/null";
      if (std::system(make.c_str()) != 0) return "the failing FUSE disk could not be mounted";
      mounted_ = "fusermount -u";
      oneMode_ = kind == kOneMode;
      return "";
    }
    if (!std::filesystem::exists("/dev/fuse")) return "/dev/fuse is missing";
    std::string make = "dd if=/dev/zero of='" + image_ + "' bs=1k count=1024 2>/dev/null && " +
                       kWithSystemTools + "mkfs.fat '" + image_ +
                       "' >/dev/null && fusefat -o rw+ '" + image_ + "' '" + path.string() +
                       "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "fusefat could not mount a FAT image";
    mounted_ = "fusermount -u";
    return "";
  }
  // Once the row's files are there: takes the last free block of a disk
  // that is to be full, or turns on what the tests' FUSE disk does.
  void fail() {
    if (!backing_.empty()) writeFile(backing_ + ".failing", oneMode_ ? "one mode" : "");
    if (!full_) return;
    // One file, in blocks of every size, so that not one is left.
    std::string fill;
    for (const char* size : {"1M", "4k", "1k", "512"})
      fill += "dd if=/dev/zero of='" + (path_ / "FILL").string() + "' bs=" + size +
              " oflag=append conv=notrunc 2>/dev/null; ";
    fill += "sync '" + path_.string() + "'";
    [[maybe_unused]] int ignored = std::system(fill.c_str());
  }
  ~Disk() {
    if (!mounted_.empty()) [[maybe_unused]]
      int ignored = std::system((mounted_ + " '" + path_.string() + "' 2>/dev/null").c_str());
    if (!image_.empty()) std::filesystem::remove(image_);
    if (!backing_.empty()) {
      std::filesystem::remove_all(backing_);
      std::filesystem::remove(backing_ + ".failing");
    }
  }

 private:
  std::filesystem::path path_;
  std::string mounted_;
  std::string image_;
  std::string backing_;
  bool full_ = false;
  bool oneMode_ = false;
};

}  // namespace callwright::testing
