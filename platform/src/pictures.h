// The picture table's entry for already decoded pixels (LoadGraphic without the file).
#pragma once

#include "image_decode.h"

namespace platform {

// A new picture holding the image, with the colour key set now applied; -1 when the
// table is full.
int AddDecodedPicture(const DecodedImage& image);

}  // namespace platform
