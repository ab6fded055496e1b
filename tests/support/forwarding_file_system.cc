/*
 * Wraps each watched operation of the inner file system between two virtual calls: Before, which
 * can stop it by throwing, and After, which is reached only on success. Most methods do this
 * through Pass. CreateTemp, Close and Replace spell the steps out, because the first learns its
 * file name only from the call itself and the other two must let a handle go even when Before
 * throws. Results and errors of the inner file system reach the caller unchanged.
 */
#include "tests/support/forwarding_file_system.h"

#include <type_traits>

namespace emblemix::testing {

namespace {

// Operation holds references, so an absent second name still needs a string to refer to; this one
// lives as long as the program.
const std::string kNone;

}  // namespace

// These words begin the log entries that FaultFileSystem compares with its plans, so changing one
// changes which plans match. "?" is reached only by a value that is none of the enumerators.
const char* ForwardingFileSystem::NameOf(Op op) {
  switch (op) {
    case Op::Open:
      return "Open";
    case Op::CreateTemp:
      return "CreateTemp";
    case Op::Length:
      return "Length";
    case Op::Read:
      return "Read";
    case Op::Write:
      return "Write";
    case Op::Flush:
      return "Flush";
    case Op::Rewind:
      return "Rewind";
    case Op::Close:
      return "Close";
    case Op::Remove:
      return "Remove";
    case Op::Rename:
      return "Rename";
    case Op::SetPermissions:
      return "SetPermissions";
    case Op::HardLink:
      return "HardLink";
    case Op::Identity:
      return "Identity";
    case Op::Replace:
      return "Replace";
  }
  return "?";
}

const char* ForwardingFileSystem::NameOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return "Read";
    case OpenMode::ReadShared:
      return "ReadShared";
    case OpenMode::ReadUnlocked:
      return "ReadUnlocked";
    case OpenMode::WriteExisting:
      return "WriteExisting";
    case OpenMode::ReadWrite:
      return "ReadWrite";
  }
  return "?";
}

// A void result cannot be kept in a variable, hence the two branches. In both, an exception from
// run() skips After, and After is called before the caller gets the result.
template <class Run>
decltype(auto) ForwardingFileSystem::Pass(const Operation& op, Run&& run) {
  Before(op);
  if constexpr (std::is_void_v<std::invoke_result_t<Run>>) {
    run();
    After(op);
  } else {
    auto result = run();
    After(op);
    return result;
  }
}

FileHandle ForwardingFileSystem::Open(const std::string& name, OpenMode mode) {
  // The one operation that hands over a mode; the others leave it at its default.
  return Pass({Op::Open, name, kNone, mode}, [&] { return inner_.Open(name, mode); });
}

FileHandle ForwardingFileSystem::CreateTemp(const std::string& folder, std::string& name) {
  // The name is still unknown here, so the second name is empty; After gets a second Operation
  // with the name that the inner call has filled in.
  Before({Op::CreateTemp, folder, kNone});
  const FileHandle h = inner_.CreateTemp(folder, name);
  After({Op::CreateTemp, folder, name});
  return h;
}

std::uint64_t ForwardingFileSystem::Length(FileHandle h, const std::string& name) {
  return Pass({Op::Length, name, kNone}, [&] { return inner_.Length(h, name); });
}

std::size_t ForwardingFileSystem::Read(FileHandle h, void* data, std::size_t size,
                                       const std::string& name) {
  return Pass({Op::Read, name, kNone}, [&] { return inner_.Read(h, data, size, name); });
}

std::size_t ForwardingFileSystem::Write(FileHandle h, const void* data, std::size_t size,
                                        const std::string& name) {
  return Pass({Op::Write, name, kNone}, [&] { return inner_.Write(h, data, size, name); });
}

void ForwardingFileSystem::Flush(FileHandle h, const std::string& name) {
  Pass({Op::Flush, name, kNone}, [&] { inner_.Flush(h, name); });
}

void ForwardingFileSystem::Rewind(FileHandle h, const std::string& name) {
  Pass({Op::Rewind, name, kNone}, [&] { inner_.Rewind(h, name); });
}

void ForwardingFileSystem::Close(FileHandle h, const std::string& name) {
  const Operation op{Op::Close, name, kNone};
  try {
    Before(op);
  } catch (...) {
    // Without this a planned failure would leave the file open and locked for the rest of the
    // test.
    inner_.Close(h, name);
    throw;
  }
  // Outside the try block, so that an error from this close does not lead to a second close of the
  // same handle.
  inner_.Close(h, name);
  After(op);
}

void ForwardingFileSystem::Remove(const std::string& path) {
  Pass({Op::Remove, path, kNone}, [&] { inner_.Remove(path); });
}

void ForwardingFileSystem::Rename(const std::string& from, const std::string& to) {
  Pass({Op::Rename, from, to}, [&] { inner_.Rename(from, to); });
}

std::string ForwardingFileSystem::Identity(FileHandle h, const std::string& name) {
  return Pass({Op::Identity, name, kNone}, [&] { return inner_.Identity(h, name); });
}

void ForwardingFileSystem::Replace(const std::string& from, const std::string& to, FileHandle held,
                                   const std::string& heldName) {
  // Names the two paths only; the held handle is not shown to Before and After.
  const Operation op{Op::Replace, from, to};
  try {
    Before(op);
  } catch (...) {
    inner_.Close(held, heldName);  // Replace closes the held file in every case
    throw;
  }
  // Outside the try block because the inner Replace closes the held file itself even when it
  // fails; closing it here again would use a dead handle.
  inner_.Replace(from, to, held, heldName);
  After(op);
}

void ForwardingFileSystem::SetPermissions(const std::string& path, const std::string& like) {
  Pass({Op::SetPermissions, path, like}, [&] { inner_.SetPermissions(path, like); });
}

void ForwardingFileSystem::HardLink(const std::string& existing, const std::string& newPath) {
  Pass({Op::HardLink, existing, newPath}, [&] { inner_.HardLink(existing, newPath); });
}

}  // namespace emblemix::testing
