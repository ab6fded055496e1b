// What both picture decoders share: the size rule and the error.
#include "engine/picture_decoder.h"

namespace emblemix {

PictureError::PictureError(PictureProblem problem, std::uint32_t width, std::uint32_t height)
    : std::runtime_error(problem == PictureProblem::TooLarge    ? "picture too large"
                         : problem == PictureProblem::Damaged ? "picture damaged"
                                                                : "not a picture"),
      problem_(problem),
      width_(width),
      height_(height) {}

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
         width * height <= MAX_PICTURE_PIXELS;
}

}  // namespace emblemix
