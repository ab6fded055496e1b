// The OK command: validate, convert, write and verify the patched copy, put
// it in place.
#include "engine/logo_insertion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include "base/utf.h"
#include "engine/le_word.h"

namespace emblemix {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True when the sums of what was copied are those the validation found.
bool SameSums(const FirmwareCheck& a, const FirmwareCheck& b) {
  return a.nBytes == b.nBytes && a.wTotal == b.wTotal && a.wChecksum == b.wChecksum &&
         a.wSlotSum == b.wSlotSum && a.wSupportSum == b.wSupportSum;
}

// A 64-bit digest of a stream of bytes, whatever blocks it comes in: what
// was written, to be compared with what reads back. Four lanes take a
// 32-byte stripe at a time, a multiply and a rotation a word, so that the
// digest costs little beside the reading it checks. Words are taken in the
// machine's byte order: a digest is only compared within one run.
class StreamDigest {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    if (pending_ > 0) {
      const std::size_t take = std::min(bytes.size(), kStripe - pending_);
      std::memcpy(stripe_.data() + pending_, bytes.data(), take);
      pending_ += take;
      bytes = bytes.subspan(take);
      if (pending_ < kStripe) return;
      Stripe(lanes_, stripe_.data());
      pending_ = 0;
    }
    for (; bytes.size() >= kStripe; bytes = bytes.subspan(kStripe)) Stripe(lanes_, bytes.data());
    std::memcpy(stripe_.data(), bytes.data(), bytes.size());
    pending_ = bytes.size();
  }
  std::uint64_t value() const {
    // The bytes of a last, partial stripe padded with zeros; the length
    // tells them from a stream that ends in zeros.
    std::array<std::uint64_t, 4> lanes = lanes_;
    std::array<std::uint8_t, kStripe> last{};
    std::memcpy(last.data(), stripe_.data(), pending_);
    Stripe(lanes, last.data());
    std::uint64_t h = length_ * kPrime2;
    for (const std::uint64_t lane : lanes) h = Rotate(h ^ Round(0, lane), 27) * kPrime1 + kPrime2;
    // Every bit of the value depends on every bit of h.
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

 private:
  static constexpr std::size_t kStripe = 32;
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
    return Rotate(lane + word * kPrime2, 31) * kPrime1;
  }
  static void Stripe(std::array<std::uint64_t, 4>& lanes, const std::uint8_t* bytes) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 8 * i, 8);
      lanes[i] = Round(lanes[i], word);
    }
  }

  std::array<std::uint64_t, 4> lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  std::array<std::uint8_t, kStripe> stripe_{};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
};

struct CopyResult {
  FirmwareCheck source;         // the sums of the firmware as it was read
  std::uint64_t sourceDigest;   // StreamDigest of every byte read
  std::uint64_t writtenDigest;  // StreamDigest of every byte written
};

// Copies the open firmware file to the open output file with slot n replaced
// by `image` and the checksum word by wNewChecksum. Raises FileError when a
// read or write fails, or (endOfFile) when the firmware ends early.
CopyResult WritePatchedFirmware(File& firmware, File& output, int n, const LogoSlotImage& image,
                                std::uint16_t wNewChecksum) {
  std::array<std::uint8_t, 2> checksum;
  StoreWordLE(checksum.data(), wNewChecksum);
  const std::uint32_t slotStart = LogoSlotOffset(n);
  // Replaces the bytes of `block` (at file offset `offset`) that fall into
  // [start, start + replacement.size()).
  const auto patch = [](std::span<std::uint8_t> block, std::uint32_t offset, std::uint32_t start,
                        std::span<const std::uint8_t> replacement) {
    const std::uint32_t end = offset + static_cast<std::uint32_t>(block.size());
    const std::uint32_t lo = std::max(offset, start);
    const std::uint32_t hi =
        std::min<std::uint32_t>(end, start + static_cast<std::uint32_t>(replacement.size()));
    if (lo < hi) {
      std::copy(replacement.begin() + (lo - start), replacement.begin() + (hi - start),
                block.begin() + (lo - offset));
    }
  };

  FirmwareSums sums(n);
  StreamDigest read, digest;
  std::array<std::uint8_t, kBlockSize> buffer;
  for (std::uint32_t offset = 0; offset < FIRMWARE_SIZE;) {
    const std::span<std::uint8_t> block(
        buffer.data(), std::min<std::size_t>(buffer.size(), FIRMWARE_SIZE - offset));
    if (firmware.ReadFull(block) != block.size()) {
      // The source got shorter since it was validated.
      throw FileError(FileError::endOfFile, 0, firmware.name());
    }
    sums.Add(offset, block);
    read.Add(block);
    patch(block, offset, slotStart, image);
    patch(block, offset, CHECKSUM_OFFSET, checksum);
    output.Write(block);
    digest.Add(block);
    offset += static_cast<std::uint32_t>(block.size());
  }
  // A source that grew since it was validated shows as a wrong length.
  std::array<std::uint8_t, 1> more;
  return {sums.Finish(FIRMWARE_SIZE + static_cast<std::uint32_t>(firmware.Read(more))),
          read.value(), digest.value()};
}

// Reads the written firmware back from its start: true when it is exactly
// FIRMWARE_SIZE bytes, Valid for slot n, slot n holds `image` and every byte
// is what was written (its StreamDigest is writtenDigest). A failed read
// raises FileError.
bool VerifyWrittenFirmware(File& written, int n, const LogoSlotImage& image,
                           std::uint64_t writtenDigest) {
  written.Rewind();
  FirmwareSums sums(n);
  StreamDigest digest;
  const std::uint32_t slotStart = LogoSlotOffset(n);
  bool slotMatches = true;
  std::array<std::uint8_t, kBlockSize> buffer;
  std::uint32_t offset = 0;
  for (;;) {
    const std::size_t got = written.ReadFull(buffer);
    if (got == 0) break;
    if (offset + got > FIRMWARE_SIZE) return false;
    const std::span<const std::uint8_t> block(buffer.data(), got);
    sums.Add(offset, block);
    digest.Add(block);
    // The part of the slot that this block holds.
    const std::size_t lo = std::max<std::size_t>(offset, slotStart);
    const std::size_t hi = std::min<std::size_t>(offset + got, slotStart + LOGO_SLOT_SIZE);
    if (lo < hi &&
        std::memcmp(block.data() + (lo - offset), image.data() + (lo - slotStart), hi - lo) != 0) {
      slotMatches = false;
    }
    offset += static_cast<std::uint32_t>(got);
  }
  // The sums miss the first 128 bytes and any two errors that cancel; the
  // digest of every byte does not.
  return slotMatches && digest.value() == writtenDigest &&
         sums.Finish(offset).nVerdict == FirmwareVerdict::Valid;
}

// Removes the temporary file; its own failure must not hide the error being
// reported.
void Discard(File& temp, FileSystem& fs) {
  temp.Abort();
  try {
    fs.Remove(temp.name());
  } catch (const FileError&) {
    // Nothing more can be done; the name ends in .tmp, never .dat.
  }
}

// True when an older file at `path` may be replaced: there is none, or it
// can be opened for writing.
bool OutputReplaceable(const std::string& path, FileSystem& fs) {
  File older(fs);
  const std::optional<FileError> error = older.TryOpen(path, OpenMode::WriteExisting);
  return !error || error->cause() == FileError::fileNotFound;
}

}  // namespace

int NextLogoNumber(int n) { return n == LOGO_SLOT_COUNT ? 1 : n + 1; }

std::string MakeOutputPath(const std::string& firmwarePath) {
  const auto last = std::find_if(firmwarePath.rbegin(), firmwarePath.rend(), IsSeparator);
  const std::size_t nameStart = static_cast<std::size_t>(firmwarePath.rend() - last);
  const std::string name = firmwarePath.substr(nameStart);
  const std::size_t length = Utf8Length(name);
  const std::size_t kept = length > 4 ? length - 4 : 0;
  return firmwarePath.substr(0, nameStart) + name.substr(0, Utf8PrefixBytes(name, kept)) +
         "new.dat";
}

std::uint16_t NewChecksum(std::uint16_t wChecksum, std::uint16_t wSlotSum,
                          std::uint16_t wImageSum) {
  return static_cast<std::uint16_t>(wChecksum + wSlotSum - wImageSum);
}

void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                IPatchHost& host, FileSystem& fs) {
  InsertLogo(firmwarePath, picturePath, n, host, fs, InsertOptions{});
}

namespace {

// The same failure, naming `shown` (the file the user knows) when it named
// one of the work files that start with `work`.
FileError Naming(const FileError& e, const std::string& work, const std::string& shown) {
  if (e.fileName().rfind(work, 0) != 0) return e;
  return FileError(e.cause(), e.osError(), shown);
}

// Removes `path`; its own failure must not hide the error being reported.
void RemoveQuietly(const std::string& path, FileSystem& fs) {
  try {
    fs.Remove(path);
  } catch (const FileError&) {
    // Nothing more can be done; the name is a work file's.
  }
}

// Raises FileError naming `target` unless it still names the file whose
// identity is `identity`: fileNotFound when it names nothing, lockViolation
// when it names another file.
void RequireHeldAt(const std::string& target, const std::string& identity, FileSystem& fs) {
  const PathFacts facts = fs.Inspect(target);
  if (!facts.exists) throw FileError(FileError::fileNotFound, 0, target);
  if (facts.identity != identity) throw FileError(FileError::lockViolation, 0, target);
}

// Reads the held firmware again from its start: raises
// FileError(lockViolation) naming it unless it still holds exactly the
// FIRMWARE_SIZE bytes whose StreamDigest is `digest` (another program wrote
// into the very file since it was copied).
void RequireUnchanged(File& held, std::uint64_t digest) {
  held.Rewind();
  StreamDigest now;
  std::uint64_t length = 0;
  std::array<std::uint8_t, kBlockSize> buffer;
  for (std::size_t got; (got = held.ReadFull(buffer)) != 0;) {
    now.Add({buffer.data(), got});
    length += got;
  }
  if (length != FIRMWARE_SIZE || now.value() != digest) {
    throw FileError(FileError::lockViolation, 0, held.name());
  }
}

// Keeps the held firmware, which `target` names, as `backup`: a hard link
// of `target` checked to be the held file, else a flushed copy read from
// the held file, with its permissions; an older backup is replaced in one
// step. When `target` no longer names the held file (another program
// replaced it), raises FileError(lockViolation) naming `target`; an older
// backup that is no file to write (a FIFO, a device, a read-only file)
// raises FileError(accessDenied), and any other failure FileError, naming
// `backup`. Whatever fails, the older backup stays as it was and no work
// file is left.
void KeepBackup(File& held, const std::string& target, const std::string& backup, FileSystem& fs) {
  const std::string identity = held.Identity();
  // Like every other output, an older backup is replaced only where a file
  // may be written: never a FIFO, a device, a folder or a read-only file.
  if (const PathFacts older = fs.Inspect(backup); older.exists && older.identity != identity) {
    if (!older.regular || older.readOnly) throw FileError(FileError::accessDenied, 0, backup);
    File(fs).Open(backup, OpenMode::WriteExisting);  // what else stands in the way, closed at once
  }
  // The work file reserves a unique name beside the backup.
  File copy(fs);
  if (auto error = copy.TryCreateTemp(FolderOf(backup))) throw Naming(*error, "", backup);
  const std::string work = copy.name();
  const std::string link = work + ".link";
  try {
    bool linked = true;
    try {
      fs.HardLink(target, link);
    } catch (const FileError&) {
      linked = false;  // another file system, or one without links: copy
    }
    if (linked) {
      const PathFacts facts = fs.Inspect(link);
      if (facts.identity != identity) {
        RemoveQuietly(link, fs);
        throw FileError(FileError::lockViolation, 0, target);
      }
      // A backup that already is this very file stays; a rename onto it
      // would do nothing and leave the link.
      if (fs.Inspect(backup).identity == identity) {
        RemoveQuietly(link, fs);
      } else {
        try {
          fs.Rename(link, backup);
        } catch (const FileError&) {
          RemoveQuietly(link, fs);
          throw;
        }
      }
      Discard(copy, fs);
      return;
    }
    held.Rewind();
    std::array<std::uint8_t, kBlockSize> buffer;
    for (std::size_t got; (got = held.Read(buffer)) != 0;) copy.Write({buffer.data(), got});
    copy.Flush();
    RequireHeldAt(target, identity, fs);
    // Renamed while still held, so that no other run takes it for a killed
    // run's leftover in between.
    fs.SetPermissions(work, target);
    fs.Rename(work, backup);
    copy.Abort();  // flushed and in place: a failing close changes nothing
  } catch (const FileError& e) {
    Discard(copy, fs);
    throw Naming(e, work, backup);
  }
}

// The OK command around `getLogo`, which gives the converted picture (or
// nothing, once it has told the host why) after the firmware has passed.
void InsertWith(const std::string& firmwarePath, int n, IPatchHost& host, FileSystem& fs,
                const InsertOptions& options,
                const std::function<std::optional<ConvertedLogo>()>& getLogo) {
  if (n < 1 || n > LOGO_SLOT_COUNT) throw std::out_of_range("logo number out of range");
  host.Started(n);

  File firmware(fs);
  firmware.Open(firmwarePath, OpenMode::Read);
  const FirmwareCheck check = ValidateFirmware(firmware, n);
  // Closed at once: a firmware that is rejected, or whose picture is, is
  // never held longer than its reading takes.
  firmware.Close();
  if (check.nVerdict != FirmwareVerdict::Valid) {
    host.Refused(check.nVerdict == FirmwareVerdict::BadFormat ? Rejection::BadFirmware
                                                              : Rejection::NoLogoSupport);
    return;
  }

  const std::optional<ConvertedLogo> converted = getLogo();
  if (!converted) return;
  const ConvertedLogo& logo = *converted;
  const std::uint16_t wNewChecksum = NewChecksum(check.wChecksum, check.wSlotSum, logo.wSum);

  // Opened again and held to the end: the copy, the backup and the
  // replacement all work on this one file, so that none can meet another
  // file put in its place. Opening it for writing is the writability test
  // (it never creates a file); where it fails, the new firmware goes beside
  // it as ...new.dat.
  const bool overSource = !firmware.TryOpen(firmwarePath, OpenMode::ReadWrite);
  if (!overSource) firmware.Open(firmwarePath, OpenMode::Read);
  // A linked firmware: its target is replaced; ...new.dat goes beside the
  // link. The work file lies in the folder of the file it will become, so
  // that the final rename stays on one file system.
  const std::string target = fs.FinalPath(firmware.name());
  const std::string outputPath = fs.ResolvePath(MakeOutputPath(firmwarePath));
  const std::string destination = overSource ? target : outputPath;
  File temp(fs);
  if (auto error = temp.TryCreateTemp(FolderOf(destination))) {
    // A full disk is a file error like any other; otherwise the folder
    // cannot take a new file.
    if (error->cause() == FileError::diskFull) throw Naming(*error, "", destination);
    host.Refused(Rejection::NoOutputFile);
    return;
  }
  const std::string work = temp.name();
  CopyResult copied;
  try {
    copied = WritePatchedFirmware(firmware, temp, n, logo.image, wNewChecksum);
    if (!SameSums(copied.source, check)) {
      // Another program changed the firmware since it was validated.
      throw FileError(FileError::lockViolation, 0, firmware.name());
    }
    temp.Flush();
    if (!VerifyWrittenFirmware(temp, n, logo.image, copied.writtenDigest)) {
      Discard(temp, fs);
      host.Refused(Rejection::WrittenFileBad);
      return;
    }
  } catch (const FileError& e) {
    Discard(temp, fs);
    throw Naming(e, work, destination);
  }

  // The number advances once the new firmware is in its place.
  const int next = NextLogoNumber(n);
  std::string shown = destination;  // the file a failure concerns
  try {
    if (overSource) {
      // Nothing is kept of, or put over, a firmware that another program
      // wrote into since the copy (Replace also sees a change from here on).
      RequireUnchanged(firmware, copied.sourceDigest);
      // Kept before the source goes; a failed backup is a file error and
      // leaves the source as it was.
      if (options.keepBackup) KeepBackup(firmware, target, target + ".bak", fs);
      // The work file stays open (held) until it has its final name, so
      // that no other run ever takes it for a killed run's leftover.
      try {
        firmware.ReplacePathBy(target, work);
        temp.Abort();  // flushed and in place: a failing close changes nothing
        host.Written(Destination::OverSource, next);
        return;
      } catch (const FileError& e) {
        // In place, but not made durable: the failure is reported.
        if (fs.Inspect(target).identity == temp.Identity()) throw Naming(e, work, target);
        // Another program (or run) changed the firmware since the copy:
        // what was copied is no longer the firmware, so nothing is kept.
        // Nor where ...new.dat would lie on another file system.
        if (e.cause() == FileError::lockViolation || FolderOf(target) != FolderOf(outputPath)) {
          throw;
        }
        // Otherwise the verified firmware is kept beside the source.
      }
    }
    firmware.Close();
    shown = outputPath;
    if (!OutputReplaceable(outputPath, fs)) {
      Discard(temp, fs);
      host.Refused(Rejection::NoOutputFile);
      return;
    }
    // Renamed while still held (as above).
    fs.SetPermissions(work, "");  // a new file's, as the ...new.dat always had
    fs.Rename(work, outputPath);
    temp.Abort();  // flushed and in place: a failing close changes nothing
  } catch (const FileError& e) {
    Discard(temp, fs);
    throw Naming(e, work, shown);
  }
  host.Written(Destination::BesideSource, next);
}

}  // namespace

void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                IPatchHost& host, FileSystem& fs, const InsertOptions& options) {
  // The picture stays open (shared for reading) to the end of the command,
  // so that it cannot be replaced by another program while it is used.
  File picture(fs);
  InsertWith(firmwarePath, n, host, fs, options, [&]() -> std::optional<ConvertedLogo> {
    picture.Open(picturePath, OpenMode::ReadShared);
    const LogoPicture bmp = ReadLogoPicture(picture);
    if (!IsLogoPicture(bmp)) {
      host.Refused(Rejection::BadPicture);
      return std::nullopt;
    }
    return ConvertLogo(bmp);
  });
}

void InsertLogoMadeBy(const std::string& firmwarePath, int n, IPatchHost& host, FileSystem& fs,
                      const InsertOptions& options,
                      const std::function<LogoSlotImage()>& makeLogo) {
  InsertWith(firmwarePath, n, host, fs, options, [&] {
    ConvertedLogo logo;
    logo.image = makeLogo();
    logo.wSum = WordSum(logo.image, 0);
    return std::optional<ConvertedLogo>(logo);
  });
}

}  // namespace emblemix
