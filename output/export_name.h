// The names of exported files. A typed or chosen name is split at its last '.' into a base and an
// extension, but only when that '.' lies in the last path component ('/' separates folders), so
// "dir.old/shot" has no extension. An empty extension (none, or a name ending in '.') is replaced
// by the source's default one. A numbered frame series puts the frame number, padded with '0' to
// the width of the frame count, between the base and the extension.
#pragma once

#include <string>

namespace quarvel {

struct ExportName
{
    std::string base;       // everything before the extension's '.'; the whole name without one
    std::string extension;  // without its '.'; empty when the name has none
};

// Splits name at its last '.' when that comes after its last '/'; otherwise the base is the
// whole name and the extension is empty. Never fails.
ExportName SplitExportName(const std::string& name);

// base + "." + extension, with defaultExtension when the name has no extension of its own.
std::string ExportFilePath(const ExportName& name, const std::string& defaultExtension);
std::string ExportFilePath(const std::string& name, const std::string& defaultExtension);

// Whether the last path component of name's base is empty, as in ".bmp", "out/.bmp" or "out/":
// such a name would write a hidden file named only by its extension, so the export refuses it.
bool ExportNameHasNoFileName(const ExportName& name);

// Characters of count written in decimal (count >= 0): 9 -> 1, 12 -> 2, 100 -> 3.
int DecimalWidth(int count);

// The file of frame number (1-based) in a series of count frames: base, number padded on the left
// with '0' to DecimalWidth(count), ".", extension (defaultExtension when empty). A number wider
// than the count's width is written in full.
std::string FrameFilePath(const ExportName& name, const std::string& defaultExtension, int number,
                          int count);

// Whether extension names a PNG file ("png" in any case); every other image is a Windows bitmap.
bool IsPngExtension(const std::string& extension);

}  // namespace quarvel
