// The cost of turning captures into film frames and files, for a 1280 x 1024 capture: BitmapToDib
// at 24 bits (the capture depth), at 32 bits and at 8 bits (nearest colour of the film palette
// for every pixel, what CFilmWriter pays per frame), SaveDibFile of the 24-bit DIB, and
// CompileFilm of 30 such frames to a file in the temporary folder. Prints milliseconds per call
// (best of a few runs) and each figure as a ratio to the 24-bit conversion.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "output/dib.h"
#include "output/film.h"

namespace {

using namespace quarvel;

double BestMs(int runs, const std::function<void()>& body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main()
{
    RgbImage image;
    image.width = 1280;
    image.height = 1024;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // A shaded, many-coloured picture, like a lit mesh.
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                0xFF000000u | static_cast<std::uint32_t>(x * 255 / 1279) << 16 |
                static_cast<std::uint32_t>(y * 255 / 1023) << 8 |
                static_cast<std::uint32_t>((x ^ y) & 0xFF);
        }
    }
    PackedDib dib;
    const double rgb24 = BestMs(10, [&] { BitmapToDib(image, 24, dib); });
    const double rgb32 = BestMs(10, [&] { BitmapToDib(image, 32, dib); });
    const double pal8 = BestMs(10, [&] { BitmapToDib(image, 8, dib); });
    BitmapToDib(image, 24, dib);
    const std::string folder = UserTempFolder();
    const std::string bmp = folder + "/quarvel_film_bench.bmp";
    const double save = BestMs(5, [&] { SaveDibFile(bmp, dib); });
    std::remove(bmp.c_str());
    const std::string avi = folder + "/quarvel_film_bench.avi";
    std::vector<const PackedDib*> frames(30, &dib);
    const double film = BestMs(3, [&] {
        FrameListSource source(frames);
        CompileFilm(avi, source);
    });
    std::remove(avi.c_str());
    std::printf("%-34s %10s %8s\n", "1280 x 1024 capture", "ms", "ratio");
    const struct
    {
        const char* name;
        double ms;
    } rows[] = {{"BitmapToDib, 24 bits", rgb24},
                {"BitmapToDib, 32 bits", rgb32},
                {"BitmapToDib, 8 bits (film palette)", pal8},
                {"SaveDibFile, 24 bits", save},
                {"CompileFilm, 30 frames of 24 bits", film}};
    for (const auto& r : rows) {
        std::printf("%-34s %10.2f %8.2f\n", r.name, r.ms, r.ms / rgb24);
    }
    return 0;
}
