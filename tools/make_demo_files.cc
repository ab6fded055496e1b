// emblemix-make-demo: writes a valid demo firmware and demo pictures, so
// that Emblemix can be tried without a scale's own firmware file.
//
//   emblemix-make-demo [FOLDER]   writes FOLDER/demo.dat (logos in slots 1,
//                                 2, 5 and 9, the others empty),
//                                 FOLDER/logo.bmp (a logo to insert) and
//                                 FOLDER/logo.png (colour artwork with
//                                 transparency, for the converter), making
//                                 FOLDER (and its parents) if needed
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/demo_png.h"
#include "tools/sample_files.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: emblemix-make-demo [FOLDER]\n");
    return 64;
  }
  const std::string folder = argc == 2 ? argv[1] : ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "emblemix-make-demo: cannot make the folder %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return 1;
  }
  try {
    const std::string firmware = folder + "/demo.dat";
    const std::string picture = folder + "/logo.bmp";
    const std::string artwork = folder + "/logo.png";
    emblemix::WriteFileBytes(firmware, emblemix::MakeDemoFirmware());
    emblemix::WriteFileBytes(picture, emblemix::MakeDemoLogo());
    emblemix::WriteFileBytes(artwork, emblemix::MakeDemoPng());
    std::printf("%s\n%s\n%s\n", firmware.c_str(), picture.c_str(), artwork.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "emblemix-make-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
