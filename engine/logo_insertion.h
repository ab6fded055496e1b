// Logo insertion: the OK command from end to end. InsertLogo validates the
// firmware, converts the picture, writes the patched firmware into a
// temporary file of its own beside the source, reads it back to verify it,
// advances the logo number and puts the new file in the source's place when
// the source is writable (else beside it as ...new.dat). It reports through
// IPatchHost and lets FileError pass to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_picture.h"

namespace emblemix {

// Why the OK command stopped without writing; each front end words it.
enum class Rejection {
  BadFirmware,     // the firmware's length or checksum is wrong
  NoLogoSupport,   // the firmware cannot print logos
  BadPicture,      // the picture is not a 128 x 128 1-bit BMP of 2,110 bytes
  NoOutputFile,    // no temporary file (or older ...new.dat) can be written
  WrittenFileBad,  // what was written did not read back right (a file error)
};

// Where the new firmware went.
enum class Destination {
  OverSource,    // it replaced the source
  BesideSource,  // the source cannot be written: it is ...new.dat beside it
};

// What the OK command tells its front end, as it happens, in this order:
// Started(n), then either Refused(why) or Written(where, next). (A file
// error leaves the command as FileError after Started.) Each front end
// shows these as it shows things: the dialog in its number edit, status
// line and message boxes, the CLI on its streams.
class IPatchHost {
 public:
  virtual ~IPatchHost() = default;
  // The command has begun for logo n.
  virtual void Started(int n) = 0;
  // The command stopped without writing anything; returns when the front
  // end has told the user why.
  virtual void Refused(Rejection why) = 0;
  // The new firmware is complete and in its place at `where`; `next` is the
  // logo number that follows n.
  virtual void Written(Destination where, int next) = 0;
};

// The logo number after n, as OK advances it (LOGO_SLOT_COUNT is followed
// by 1): what Written reports as `next`.
int NextLogoNumber(int n);

// The firmware path without its last four characters (not bytes), plus
// "new.dat". The cut stops at the last path separator ('/' or '\\'), so the
// output always lies in the firmware's own folder.
std::string MakeOutputPath(const std::string& firmwarePath);

// The checksum word that keeps the total at 0 when slot contents with word
// sum wSlotSum are replaced by contents with word sum wImageSum.
std::uint16_t NewChecksum(std::uint16_t wChecksum, std::uint16_t wSlotSum, std::uint16_t wImageSum);

struct InsertOptions {
  // Before the new firmware replaces the source, keep the source as
  // FIRMWARE.bak (nothing is kept when the new firmware goes beside it):
  // the very file that was copied, or nothing and a file error when another
  // program put a different file in its place meanwhile.
  bool keepBackup = false;
};

// The OK command. n is the logo number (1 to 12). Failures the command
// detects go to host.Refused; file failures raise FileError. Whatever
// fails, the source is untouched and the temporary file removed.
void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                IPatchHost& host, FileSystem& fs = NativeFileSystem());
void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                IPatchHost& host, FileSystem& fs, const InsertOptions& options);

// The OK command with the logo that `makeLogo` makes once the firmware has
// passed (so that a bad firmware is reported before a bad picture, as with
// a picture file). Whatever makeLogo raises leaves the command before
// anything is written.
void InsertLogoMadeBy(const std::string& firmwarePath, int n, IPatchHost& host, FileSystem& fs,
                      const InsertOptions& options, const std::function<LogoSlotImage()>& makeLogo);

}  // namespace emblemix
