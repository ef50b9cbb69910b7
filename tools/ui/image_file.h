// Image files the drawing commands (render, plot) write: PNG through Qt's encoder, or a Windows
// bitmap (.bmp) as a 24-bit packed DIB through output's writer. The format follows the file name's
// extension, compared without regard to case.
#pragma once

#include <string>

#include <QImage>

namespace quarvel::cli {

enum class ImageFileKind { kUnknown, kPng, kBmp };

ImageFileKind ImageFileKindOf(const std::string& path);

// Checks, before a long drawing, that an image file can be created at path: a temporary file is
// made beside it and dropped again, the target left alone. Prints
// "quarvel-cli: COMMAND: PATH: MESSAGE (REASON)" on standard error and returns kExitOutput when
// it cannot; otherwise kExitOk.
int ProbeImageFile(const char* command, const std::string& path);

// Writes image to path in the format of its extension (which must be known); the target is
// replaced only by a complete file. Returns kExitOk, kExitOutput (message as ProbeImageFile) when
// the file cannot be written, or kExitFailed when the image cannot be encoded.
int SaveImageFile(const char* command, const QImage& image, const std::string& path);

}  // namespace quarvel::cli
