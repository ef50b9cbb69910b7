/*
 * Moves settings from the model into editable forms and back. Where numbers are typed, Accept
 * parses them into locals and copies them to the form only after its checks pass, so a Store that
 * follows a refusal writes the last accepted values, or the initial ones. The EPS and ALPHA form
 * has no Store: its Accept sets the interpreter's values directly. A successful Accept leaves the
 * message and focus outputs unwritten, so callers should read them only after a 0.
 */
#include "model/settings_edit.h"

#include <cmath>
#include <cstdio>

#include "lang/evaluator.h"

namespace quarvel {

namespace {

std::string RangeMessage(const char* what, int low, int high)
{
    return std::string(what) + " must be in range " + std::to_string(low) + " .. " +
           std::to_string(high) + ".";
}

// "%.3f" with the given decimal separator, whatever the current locale.
std::string Fixed3(double v, char separator)
{
    // snprintf cuts longer results at 63 characters; the camera limits passed here need at most
    // seven, as in 100.000.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string text(buffer);
    for (char& c : text) {
        // The C locale decides which mark snprintf writes, so either one is replaced: 1.000
        // becomes 1,000 for a comma separator.
        if (c == '.' || c == ',') {
            c = separator;
        }
    }
    return text;
}

// Returns a reference into model, and any window other than raytracing gets the polygonization
// size.
const CImageSize& ImageSizeOf(const CModel& model, SettingsWindow window)
{
    return window == kWindowRaytracing ? model.raytraceImageSize : model.polygonizeImageSize;
}

}  // namespace

int ReadSettingNumber(const std::string& text, char separator, float& value)
{
    const float v = TextToFloat(text, separator);
    if (!std::isfinite(v)) {
        return 0;
    }
    value = v;
    return 1;
}

// --- Quarvel Properties ---

CEpsAlphaForm::CEpsAlphaForm(char separatorIn)
    : epsText(FloatToText(GetEps(), separatorIn)),
      alphaText(FloatToText(GetAlpha(), separatorIn)),
      separator(separatorIn)
{
}

int CEpsAlphaForm::Accept(Messenger& messenger, int& focusField)
{
    const float eps = TextToFloat(epsText, separator);
    const float alpha = TextToFloat(alphaText, separator);
    // The question shows the parsed numbers, not the typed texts, so letters that were read as 0
    // become visible before anything is set.
    const std::string question =
        "Are the values below correct:\nEPS = " + FloatToText(eps, separator) +
        ";\nALPHA = " + FloatToText(alpha, separator) + "?";
    // Asked before either setter runs, so answering No leaves both interpreter values as they
    // were.
    if (messenger.Ask(question, MsgIcon::kQuestion, MsgButtons::kYesNo) != kAnswerYes) {
        focusField = -1;
        return 0;
    }
    // Both setters refuse infinities and NaN: their ranges are written as what they accept.
    if (!SetEps(eps)) {
        messenger.Ask(kMsgEpsRange, MsgIcon::kError, MsgButtons::kOk);
        focusField = 0;
        return 0;
    }
    if (!SetAlpha(alpha)) {
        messenger.Ask(kMsgAlphaRange, MsgIcon::kError, MsgButtons::kOk);
        focusField = 1;
        return 0;
    }
    return 1;
}

// --- Image size ---

CImageSizeForm::CImageSizeForm(const CModel& model, SettingsWindow openerIn)
    : window(openerIn == kWindowBoth ? kWindowPolygonization : openerIn), opener(window)
{
    // opener was initialised from the member window, so kWindowBoth is already replaced here. This
    // relies on window being declared before opener in the class.
    size = ImageSizeOf(model, opener);
    widthText = IntToText(size.width);
    heightText = IntToText(size.height);
}

// Follows opener rather than window, so picking another target window in the dialog does not
// change the caption.
std::string CImageSizeForm::Caption() const
{
    return opener == kWindowRaytracing ? "Raytraced image size" : "Polygonized image size";
}

int CImageSizeForm::Accept(std::string& message, int& focusField)
{
    // TextToInt clamps what atoi would overflow, so 300 digits read as INT_MAX and are refused.
    const int width = TextToInt(widthText);
    const int height = TextToInt(heightText);
    // Both bounds are inclusive: 20 and 1600 pass, 19 and 1601 are refused.
    if (width < kMinWidth || width > kMaxWidth) {
        message = RangeMessage("Horizontal", kMinWidth, kMaxWidth);
        focusField = 0;
        return 0;
    }
    if (height < kMinHeight || height > kMaxHeight) {
        message = RangeMessage("Vertical", kMinHeight, kMaxHeight);
        focusField = 1;
        return 0;
    }
    // Assigned together after both checks, so a refused height cannot leave a new width beside the
    // old height.
    size.width = width;
    size.height = height;
    return 1;
}

void CImageSizeForm::Store(CModel& model) const
{
    if (window == kWindowPolygonization || window == kWindowBoth) {
        model.polygonizeImageSize = size;
    }
    if (window == kWindowRaytracing || window == kWindowBoth) {
        model.raytraceImageSize = size;
    }
}

// --- Model Space ---

CModelSpaceForm::CModelSpaceForm(const CModel& model, char separatorIn)
    : separator(separatorIn), box(model.defaultSpace)
{
    // Accept unpacks its values in this same order and reports the index as the field to focus, so
    // the three must change together.
    const float values[6] = {box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax};
    for (int i = 0; i < 6; ++i) {
        text[i] = FloatToText(values[i], separator);
    }
}

int CModelSpaceForm::Accept(std::string& message, int& focusField)
{
    float values[6];
    for (int i = 0; i < 6; ++i) {
        if (!ReadSettingNumber(text[i], separator, values[i])) {
            message = kMsgNotFinite;
            focusField = i;
            return 0;
        }
    }
    // Reached only when all six texts were finite, so box is not left half replaced.
    box.xmin = values[0];
    box.xmax = values[1];
    box.ymin = values[2];
    box.ymax = values[3];
    box.zmin = values[4];
    box.zmax = values[5];
    return 1;
}

void CModelSpaceForm::Store(CModel& model) const
{
    model.defaultSpace = box;
}

// --- Model Options ---

CModelOptionsForm CModelOptionsForm::From(const CModel& model)
{
    CModelOptionsForm form;
    // Any nonzero flag reads as checked, and Store writes it back as 1, so a 5 in the model would
    // become 1.
    form.autoAddModel = model.autoAddModel != 0;
    form.autoEstimate2D = model.autoEstimate2D != 0;
    return form;
}

void CModelOptionsForm::Store(CModel& model) const
{
    model.autoAddModel = autoAddModel ? 1 : 0;
    model.autoEstimate2D = autoEstimate2D ? 1 : 0;
}

// --- Rendering quality ---

CRenderQualityForm CRenderQualityForm::From(const CModel& model)
{
    CRenderQualityForm form;
    // An unlisted kind such as 7 is shown as Points, and storing the form then writes 0 over it.
    form.surface = model.surfaceKind == 1 ? kWireframe : model.surfaceKind == 2 ? kSolid : kPoints;
    // Only exactly 1 means flat; a flatShading of 2 reads as Gouraud and is stored back as 0.
    form.gouraud = model.flatShading != 1;
    form.lighting = model.lightingOn != 0;
    form.dithering = model.ditheringOn != 0;
    form.antialiasing = model.antialiasingOn != 0;
    return form;
}

void CRenderQualityForm::Store(CModel& model) const
{
    // surface is a plain int, so kNoSurface and other unlisted numbers are filtered out here
    // before they reach the model.
    if (surface == kPoints || surface == kWireframe || surface == kSolid) {
        model.surfaceKind = surface;
    }
    model.flatShading = gouraud ? 0 : 1;
    model.lightingOn = lighting ? 1 : 0;
    model.ditheringOn = dithering ? 1 : 0;
    model.antialiasingOn = antialiasing ? 1 : 0;
}

// --- Background color ---

CBackgroundColorForm CBackgroundColorForm::From(const CModel& model, SettingsWindow opener)
{
    CBackgroundColorForm form;
    // kWindowBoth falls back to polygonization, because the form can start from only one colour.
    form.window = opener == kWindowRaytracing ? kWindowRaytracing : kWindowPolygonization;
    form.color =
        form.window == kWindowRaytracing ? model.raytraceBackground : model.polygonizeBackground;
    return form;
}

int CBackgroundColorForm::Store(CModel& model) const
{
    // A trial on a scratch colour comes first, so with both windows chosen a bad component cannot
    // change one background and not the other. The later calls pass the same components.
    CRgbColor checked;
    if (!checked.Set(color.red, color.green, color.blue)) {
        return 0;
    }
    if (window == kWindowPolygonization || window == kWindowBoth) {
        model.polygonizeBackground.Set(color.red, color.green, color.blue);
    }
    if (window == kWindowRaytracing || window == kWindowBoth) {
        model.raytraceBackground.Set(color.red, color.green, color.blue);
    }
    return 1;
}

// --- Camera properties ---

CCameraForm::CCameraForm(const CModel& model, char separatorIn) : separator(separatorIn)
{
    // The floats are kept beside their texts, so a Store before any Accept returns the model's own
    // values rather than ones read back from text.
    for (int i = 0; i < 3; ++i) {
        values[i] = model.cameraPosition[i];
        values[3 + i] = model.lookAt[i];
        values[6 + i] = model.skyVector[i];
    }
    for (int i = 0; i < 9; ++i) {
        text[i] = FloatToText(values[i], separator);
    }
}

std::string CCameraForm::DistanceMessage() const
{
    return "Distance between Look At Point and Camera Position must be in range: " +
           Fixed3(kMinDistance, separator) + " .. " + Fixed3(kMaxDistance, separator);
}

int CCameraForm::Accept(std::string& message, int& focusField)
{
    // Separate from values, so a bad text in field 7 does not leave the first seven numbers
    // replaced.
    std::array<float, 9> read{};
    for (int i = 0; i < 9; ++i) {
        if (!ReadSettingNumber(text[i], separator, read[i])) {
            message = kMsgNotFinite;
            focusField = i;
            return 0;
        }
    }
    // In doubles: squares of floats up to 3.4e38 neither overflow nor lose the small ones.
    double d[3], sky[3];
    for (int i = 0; i < 3; ++i) {
        // Points from the look-at point to the camera, opposite to the viewing direction. The sign
        // does not matter, since the length squares it and the collinearity test takes the
        // absolute cosine.
        d[i] = static_cast<double>(read[i]) - static_cast<double>(read[3 + i]);
        sky[i] = read[6 + i];
    }
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Must precede the cosine: past this check distance is at least 1, so it cannot make the
    // divisor below zero.
    if (!(distance >= kMinDistance && distance <= kMaxDistance)) {
        message = DistanceMessage();
        focusField = kPositionX;
        return 0;
    }
    const double skyLength = std::sqrt(sky[0] * sky[0] + sky[1] * sky[1] + sky[2] * sky[2]);
    const double cosine =
        skyLength > 0.0 ? (d[0] * sky[0] + d[1] * sky[1] + d[2] * sky[2]) / (distance * skyLength)
                        : 1.0;  // a zero sky vector gives no direction: refused as collinear
    // Refuses a cosine of about 0.99 or more in magnitude, roughly 8 degrees from parallel or
    // antiparallel. For d = (0, 0, 5), sky (0, 1, 8) gives 0.992 and is refused, while (0, 1, 0)
    // gives 0 and passes.
    if (!(1.0 - std::fabs(cosine) > 0.01)) {
        message = kMsgCameraCollinear;
        focusField = kSkyX;
        return 0;
    }
    values = read;
    return 1;
}

// Unpacks the nine values with the same offsets 0, 3 and 6 that the constructor used to pack them.
void CCameraForm::Store(CModel& model) const
{
    for (int i = 0; i < 3; ++i) {
        model.cameraPosition[i] = values[i];
        model.lookAt[i] = values[3 + i];
        model.skyVector[i] = values[6 + i];
    }
}

}  // namespace quarvel
