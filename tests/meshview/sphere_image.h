// Structural checks of a rendered ball: lit pixels where it projects, the background elsewhere,
// brighter towards the light. Shared by the window's tests and quarvel-cli render's.
#pragma once

#include <cmath>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace quarvel::testing {

// A ball of radius r at the origin seen from distance d along the view axis, through the view's
// projection (half extent 0.5 at distance 1 on the smaller side): its outline's radius in pixels.
inline double BallRadiusPixels(const QImage& image, double r, double d)
{
    const double smaller = std::min(image.width(), image.height());
    return std::tan(std::asin(r / d)) / 0.5 * (smaller / 2);
}

// The pixel at (dx, dy) pixels from the image centre (y up).
inline QColor PixelAt(const QImage& image, double dx, double dy)
{
    return image.pixelColor(static_cast<int>(image.width() / 2.0 + dx),
                            static_cast<int>(image.height() / 2.0 - dy));
}

// Checks a green ball on background: every pixel well inside the outline is lit green (no red,
// no blue, between the ambient and the full colour), every pixel well outside is background.
inline void ExpectBall(const QImage& image, double radiusPixels, QColor background)
{
    ASSERT_FALSE(image.isNull());
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const double r =
                std::hypot(x + 0.5 - image.width() / 2.0, image.height() / 2.0 - y - 0.5);
            const QColor c = image.pixelColor(x, y);
            if (r < radiusPixels * 0.85) {
                ++inside;
                EXPECT_LE(c.red(), 8) << x << "," << y;
                EXPECT_LE(c.blue(), 8) << x << "," << y;
                // 0.2 ambient to 0.2 + 0.5 lit, of 255.
                EXPECT_GE(c.green(), 45) << x << "," << y;
                EXPECT_LE(c.green(), 185) << x << "," << y;
            } else if (r > radiusPixels * 1.15) {
                ++outside;
                EXPECT_EQ(c.rgb(), background.rgb()) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

}  // namespace quarvel::testing
