// Fakes of an animation's windows, shared by the animation frames tests with and without widgets:
// frame jobs get a recording window and a fake scene, window-drawn frames a flat colour.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "render/animation_frames.h"
#include "tests/render/render_fixture.h"

namespace quarvel::test {

// A window that draws its frame number as a flat colour.
class FlatFrameWindow : public IFrameWindow
{
public:
    explicit FlatFrameWindow(std::vector<int>& paints) : m_paints(paints) {}
    void SetFrameNumber(int frameNumber) override { m_frame = frameNumber; }
    void DropPlot() override {}
    void Paint() override { m_paints.push_back(m_frame); }
    int Capture(RgbImage& image) override
    {
        image.width = 8;
        image.height = 6;
        image.pixels.assign(48, ColourOf(m_frame));
        return 1;
    }
    static std::uint32_t ColourOf(int frame) { return frame == 1 ? 0xFF0000u : 0x0000FFu; }

private:
    std::vector<int>& m_paints;
    int m_frame = 0;
};

class FakeWindows : public IAnimationWindows
{
public:
    void AttachJobView(CPolygonizedModelJob& job) override
    {
        logs.push_back(std::make_unique<RenderLog>());
        auto scene = std::make_unique<FakeScene>(*logs.back());
        if (logs.size() == 1 && afterFirstStep) {
            scene->afterStep = [this](long long step) {
                if (step == 1) {
                    afterFirstStep();
                }
            };
        }
        job.AttachView(std::make_unique<RecordingWindow>(*logs.back()), std::move(scene));
    }
    std::unique_ptr<IFrameWindow> CreateFrameWindow(int) override
    {
        ++windowsMade;
        return std::make_unique<FlatFrameWindow>(paints);
    }
    std::vector<std::unique_ptr<RenderLog>> logs;
    std::vector<int> paints;
    int windowsMade = 0;
    std::function<void()> afterFirstStep;  // on the worker, in the first job's first step
};

}  // namespace quarvel::test
