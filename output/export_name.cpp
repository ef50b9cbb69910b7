/*
 * Splits an export name into base and extension and joins the parts again into a single path or a
 * numbered one, working on the text alone without touching the file system.
 */
#include "output/export_name.h"

#include <cctype>

namespace quarvel {

ExportName SplitExportName(const std::string& name)
{
    ExportName out;
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // Only the last dot counts: "film.v2.bmp" gives "film.v2" and "bmp".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        out.base = name.substr(0, dot);
        out.extension = name.substr(dot + 1);
    } else {
        out.base = name;
    }
    return out;
}

std::string ExportFilePath(const ExportName& name, const std::string& defaultExtension)
{
    return name.base + "." + (name.extension.empty() ? defaultExtension : name.extension);
}

std::string ExportFilePath(const std::string& name, const std::string& defaultExtension)
{
    return ExportFilePath(SplitExportName(name), defaultExtension);
}

bool ExportNameHasNoFileName(const ExportName& name)
{
    // The empty test must come first, since back() needs a character.
    return name.base.empty() || name.base.back() == '/';
}

int DecimalWidth(int count)
{
    int width = 1;
    // The limit is wider than int because a count of 2147483647 takes it to 10^10.
    for (long long limit = 10; count >= limit; limit *= 10) {
        ++width;
    }
    return width;
}

std::string FrameFilePath(const ExportName& name, const std::string& defaultExtension, int number,
                          int count)
{
    std::string digits = std::to_string(number);
    const int width = DecimalWidth(count);
    // The guard keeps the unsigned subtraction from wrapping when the number is the wider one; 7
    // of 120 becomes "007".
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return name.base + digits + "." + (name.extension.empty() ? defaultExtension : name.extension);
}

bool IsPngExtension(const std::string& extension)
{
    if (extension.size() != 3) {
        return false;
    }
    const char* png = "png";
    for (int i = 0; i < 3; ++i) {
        // The cast is needed because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(extension[i])) != png[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace quarvel
