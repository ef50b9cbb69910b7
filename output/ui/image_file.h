// Exported pictures as files: a Windows bitmap (SaveDibFile, 24 bits per pixel) or, when the
// extension says "png" (in any case), a PNG image. Both are written atomically: a failure leaves
// what was at the path.
#pragma once

#include <string>

#include "output/dib.h"

namespace quarvel {

// Writes image to path in the format extension names (see IsPngExtension). Returns 0 for an empty
// image ("no image to save") or when the file cannot be encoded or written; message (may be null)
// then gets a fixed text and errorNumber (may be null) the system's error number or 0.
int SaveImageFile(const std::string& path, const std::string& extension, const RgbImage& image,
                  const char** message = nullptr, int* errorNumber = nullptr);

}  // namespace quarvel
