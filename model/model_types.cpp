/*
 * Implements the checked access to the small value types: a refused value or position leaves the
 * stored data as it was. Get, Set and Text of a transform all go through Component, so they agree
 * on which positions exist.
 */
#include "model/model_types.h"

#include <cstdio>

namespace quarvel {

void CSpaceBox::SetSymmetric(float a)
{
    xmin = ymin = zmin = -a;
    xmax = ymax = zmax = a;
}

int CRgbColor::Set(int r, int g, int b)
{
    // All three components are tested before the first is stored, so a refusal never leaves a
    // half-changed colour.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
        return 0;
    }
    red = r;
    green = g;
    blue = b;
    return 1;
}

namespace {

// The component at a 1-based position, or nullptr outside 1..9.
template <typename T, typename F>
F* Component(T& t, int position)
{
    // Position 5, for example, skips this range and becomes rotate[1].
    if (position >= 1 && position <= 3) {
        return &t.translate[position - 1];
    }
    if (position >= 4 && position <= 6) {
        return &t.rotate[position - 4];
    }
    if (position >= 7 && position <= 9) {
        return &t.scale[position - 7];
    }
    return nullptr;
}

}  // namespace

float CTransform::Get(int position) const
{
    const float* c = Component<const CTransform, const float>(*this, position);
    return c != nullptr ? *c : 0.0f;
}

int CTransform::Set(int position, float value)
{
    float* c = Component<CTransform, float>(*this, position);
    if (c == nullptr) {
        return 0;
    }
    *c = value;
    return 1;
}

std::string CTransform::Text(int position) const
{
    // Get answers 0 for a bad position, which would read "0.000", hence the separate test.
    if (Component<const CTransform, const float>(*this, position) == nullptr) {
        return std::string();
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(Get(position)));
    return buf;
}

}  // namespace quarvel
