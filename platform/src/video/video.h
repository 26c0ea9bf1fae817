// Video and pictures: the back screen and the picture table, drawn into by the software
// renderer (raster.h) in 16-bit RGB565, and the frames handed on to be shown or captured.
#pragma once

#include <cstdint>
#include <string>

#include "image/decode.h"

namespace platform {

struct FrameView {
    const std::uint16_t* pixels;  // RGB565
    int width;
    int height;
    int stride;  // in pixels
};
void InitGraphics(int screenWidth, int screenHeight);  // creates BackScreen, frees old pictures
void ShutdownGraphics();
FrameView BackScreenView();
// What became of a frame written as a picture. A picture that fails is removed where this
// run created its file; one written into what stood at the name before is left there cut
// off (LeftIncomplete).
enum class PngCapture { Written, NotWritten, LeftIncomplete };
// Writes an RGB565 frame as a 24-bit PNG. `why` says what refused the file at its
// opening (a pipe at its name, say), and is null otherwise.
PngCapture WritePngRgb565(const std::string& path, const FrameView& frame, const char*& why);

// A new picture holding already decoded pixels (LoadGraphic without the file), with the
// colour key set now applied; -1 when the table is full.
int AddDecodedPicture(const DecodedImage& image);

}  // namespace platform
