// Small value types of the model: a box of model space, a colour, an object's placement and the
// labelling of one 2D plot axis.
#pragma once

#include <string>

namespace quarvel {

// An axis-aligned box of model space.
struct CSpaceBox
{
    float xmin = -10.0f;
    float ymin = -10.0f;
    float zmin = -10.0f;
    float xmax = 10.0f;
    float ymax = 10.0f;
    float zmax = 10.0f;

    // Every minimum becomes -a and every maximum a.
    void SetSymmetric(float a);

    bool operator==(const CSpaceBox&) const = default;
};

// A colour with components 0 .. 255; renderers use component / 255 as a fraction.
struct CRgbColor
{
    int red = 0;
    int green = 0;
    int blue = 0;

    // Accepts the colour only when every component lies in 0 .. 255; otherwise returns 0 and
    // leaves the colour unchanged.
    int Set(int r, int g, int b);

    bool operator==(const CRgbColor&) const = default;
};

// Placement of an object's rendered geometry: translate, rotate (degrees) and scale per axis.
// It never changes the point at which the function is evaluated.
struct CTransform
{
    static constexpr int kComponents = 9;

    float translate[3] = {0.0f, 0.0f, 0.0f};
    float rotate[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};

    // Components by 1-based position: 1..3 translate X, Y, Z; 4..6 rotate; 7..9 scale.
    // Get returns 0 and Set does nothing (returns 0) for a position outside 1..9.
    float Get(int position) const;
    int Set(int position, float value);
    // The component formatted "%.3f" (empty for a position outside 1..9).
    std::string Text(int position) const;

    bool operator==(const CTransform&) const = default;
};

// Labelling of one axis of a 2D plot.
struct CPlotAxis
{
    std::string name;
    float longStep = 2.0f;
    float shortStep = 1.0f;
    std::string format = "%3.1f";  // printf format of the tick labels

    bool operator==(const CPlotAxis&) const = default;
};

// Width and height of an image in pixels.
struct CImageSize
{
    int width = 320;
    int height = 240;

    bool operator==(const CImageSize&) const = default;
};

}  // namespace quarvel
