// A FileSystem that passes every operation on to another one, and tells a
// subclass about each: the base of the test file systems that watch, count
// or break operations (FaultFileSystem, the stress tests' CrashFileSystem).
#pragma once

#include <cstdint>
#include <string>

#include "engine/file.h"

namespace emblemix::testing {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  // One operation, as Before and After see it. `path` is the file it works
  // on (CreateTemp: the folder; Rename, Replace: the source; HardLink: the
  // existing file); `other` the second name (Rename, Replace, HardLink: the
  // target; SetPermissions: the file to copy them from, maybe ""; CreateTemp,
  // in After only: the file made).
  enum class Op {
    Open,
    CreateTemp,
    Length,
    Read,
    Write,
    Flush,
    Rewind,
    Close,
    Remove,
    Rename,
    SetPermissions,
    HardLink,
    Identity,
    Replace
  };
  struct Operation {
    Op op;
    const std::string& path;
    const std::string& other;
    OpenMode mode = OpenMode::Read;  // Open only
  };
  static const char* NameOf(Op op);
  static const char* NameOf(OpenMode mode);

  // Path resolution is no operation on a file: passed on unwatched.
  std::string ResolvePath(const std::string& path) override { return inner_.ResolvePath(path); }
  std::string FinalPath(const std::string& name) override { return inner_.FinalPath(name); }
  PathFacts Inspect(const std::string& name) override { return inner_.Inspect(name); }
  FileHandle Open(const std::string& name, OpenMode mode) override;
  FileHandle CreateTemp(const std::string& folder, std::string& name) override;
  std::uint64_t Length(FileHandle h, const std::string& name) override;
  std::size_t Read(FileHandle h, void* data, std::size_t size, const std::string& name) override;
  std::size_t Write(FileHandle h, const void* data, std::size_t size,
                    const std::string& name) override;
  void Flush(FileHandle h, const std::string& name) override;
  void Rewind(FileHandle h, const std::string& name) override;
  // When Before raises, the handle is closed all the same (a failed close
  // still lets the handle and its lock go), and the error goes on.
  void Close(FileHandle h, const std::string& name) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  std::string Identity(FileHandle h, const std::string& name) override;
  // When Before raises, the held file is closed all the same, as Replace
  // closes it in every case.
  void Replace(const std::string& from, const std::string& to, FileHandle held,
               const std::string& heldName) override;
  void SetPermissions(const std::string& path, const std::string& like) override;
  void HardLink(const std::string& existing, const std::string& newPath) override;

 protected:
  // Runs before the operation is passed on; raising stops it there.
  virtual void Before(const Operation&) {}
  // Runs after the operation has been passed on and succeeded.
  virtual void After(const Operation&) {}

  FileSystem& inner_;

 private:
  // Before(op), run(), After(op); gives back what run() gives.
  template <class Run>
  decltype(auto) Pass(const Operation& op, Run&& run);
};

}  // namespace emblemix::testing
