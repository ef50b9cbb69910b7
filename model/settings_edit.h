// The logic of the modal settings dialogs, without widgets: EPS and ALPHA, the image sizes, the
// default model space, the model options, the rendering quality, the background colours and the
// camera. Each form is made from the current values, holds the texts and states of its controls,
// checks them on OK (what to show, where the focus goes) and stores them. The Qt dialogs of
// model/ui bind their controls to these classes; tests drive them directly.
//
// Numbers are shown with FloatToText and read with TextToFloat/TextToInt (number_text.h) in one
// decimal separator, the current locale's unless a form is given another. A value that reads as
// infinite or not a number is refused with kMsgNotFinite wherever it would be stored, even where
// the dialog checks nothing else: the model never holds an infinity or a NaN.
#pragma once

#include <array>
#include <string>

#include "model/model.h"
#include "model/number_text.h"
#include "sources/messenger.h"

namespace quarvel {

inline constexpr char kMsgEpsRange[] = "Range error: EPS must be between (0.0 .. +1.0)";
inline constexpr char kMsgAlphaRange[] = "Range error: ALPHA must be in [-1.0 .. +1.0]";
inline constexpr char kMsgCameraCollinear[] =
    "The vectors camera direction and sky are not allowed to be collinear";
inline constexpr char kMsgNotFinite[] =
    "Please enter a number between -3.402823e+38 and 3.402823e+38.";

// Which rendering window's setting a dialog writes (the radio buttons "&Polygonization window",
// "&Raytracing window" and "&Both windows").
enum SettingsWindow { kWindowPolygonization = 0, kWindowRaytracing = 1, kWindowBoth = 2 };

// Reads a number field as the dialogs do: TextToFloat with separator (atof's value: 0 for letters
// or an empty text, the prefix before another separator). Returns 0, value untouched, when the
// result is infinite or not a number ("1e999", "nan", 300 digits).
int ReadSettingNumber(const std::string& text, char separator, float& value);

// "Quarvel Properties": the interpreter's EPS and ALPHA.
class CEpsAlphaForm
{
public:
    // The edits show the interpreter's current values.
    explicit CEpsAlphaForm(char separator = CurrentDecimalSeparator());

    // OK: reads both numbers, asks "Are the values below correct: ..." (Yes/No), then sets EPS and
    // ALPHA, each refusal shown with its range message. Returns 1 when the dialog closes; 0 when
    // it stays open, with focusField the edit to focus (0 EPS, 1 ALPHA, -1 none after No). An EPS
    // that passed stays set when ALPHA then fails.
    int Accept(Messenger& messenger, int& focusField);

    std::string epsText;
    std::string alphaText;
    char separator;
};

// The image size dialog, opened for one window's size.
class CImageSizeForm
{
public:
    static constexpr int kMinWidth = 20, kMaxWidth = 1600;
    static constexpr int kMinHeight = 15, kMaxHeight = 1200;

    // The edits start with opener's size (kWindowBoth is no opener: it reads as polygonization);
    // the window choice starts at opener.
    CImageSizeForm(const CModel& model, SettingsWindow opener);

    // "Polygonized image size" or "Raytraced image size".
    std::string Caption() const;

    // OK: reads width and height (atoi). Returns 0 with the range message ("Horizontal must be in
    // range 20 .. 1600.") and the field to focus (0 width, 1 height) when one is out of range,
    // the width checked first; 1 when the dialog closes.
    int Accept(std::string& message, int& focusField);
    // After a successful Accept: the size into the chosen window's or windows' image size.
    void Store(CModel& model) const;

    std::string widthText;
    std::string heightText;
    SettingsWindow window;
    SettingsWindow opener;
    CImageSize size;  // what Accept read
};

// "Model Space": the default object space, stored as typed (a minimum above its maximum too).
class CModelSpaceForm
{
public:
    // The edits in their order: xmin, xmax, ymin, ymax, zmin, zmax.
    explicit CModelSpaceForm(const CModel& model, char separator = CurrentDecimalSeparator());

    // OK: reads the six numbers. 0 with kMsgNotFinite and the field to focus when one is not a
    // finite number; 1 when the dialog closes.
    int Accept(std::string& message, int& focusField);
    void Store(CModel& model) const;

    std::array<std::string, 6> text;
    char separator;
    CSpaceBox box;  // what Accept read
};

// "Model Options": the two check boxes.
struct CModelOptionsForm
{
    static CModelOptionsForm From(const CModel& model);
    void Store(CModel& model) const;

    bool autoAddModel = true;
    bool autoEstimate2D = true;
};

// "Rendering quality".
struct CRenderQualityForm
{
    enum Surface { kNoSurface = -1, kPoints = 0, kWireframe = 1, kSolid = 2 };

    // surfaceKind 1 selects Wireframe, 2 Solid, any other value Points.
    static CRenderQualityForm From(const CModel& model);
    // The "Shading mode:" group and "&Flat" follow "&Lighting on"; "&Gouraud" is always disabled.
    bool ShadingEnabled() const { return lighting; }
    bool GouraudEnabled() const { return false; }
    // surfaceKind from the selected button (unchanged with none), flatShading 0 for Gouraud and 1
    // otherwise, the check boxes as they are.
    void Store(CModel& model) const;

    int surface = kSolid;
    bool gouraud = false;
    bool lighting = true;
    bool dithering = false;
    bool antialiasing = false;
};

// "Background color", opened for one window's background.
struct CBackgroundColorForm
{
    static CBackgroundColorForm From(const CModel& model, SettingsWindow opener);
    // The colour, through CRgbColor::Set, into the chosen window's or windows' background.
    // Returns 0 (nothing stored) for a component outside 0 .. 255.
    int Store(CModel& model) const;

    CRgbColor color;
    SettingsWindow window = kWindowPolygonization;
};

// "Camera properties".
class CCameraForm
{
public:
    static constexpr double kMinDistance = 1.0, kMaxDistance = 100.0;
    // Fields 0..2 the position X, Y, Z, 3..5 the point looked at, 6..8 the sky vector.
    static constexpr int kPositionX = 0, kSkyX = 6;

    explicit CCameraForm(const CModel& model, char separator = CurrentDecimalSeparator());

    // OK: reads the nine numbers. Refuses, with the message and the field to focus, a value that
    // is not a finite number (that field), a distance between position and look-at point outside
    // 1 .. 100 (the position's X) and a sky vector within 0.01 of collinear with the viewing
    // direction, or zero (the sky's X). 1 when the dialog closes.
    int Accept(std::string& message, int& focusField);
    void Store(CModel& model) const;

    // "Distance between Look At Point and Camera Position must be in range: 1.000 .. 100.000"
    // with the separator.
    std::string DistanceMessage() const;

    std::array<std::string, 9> text;
    char separator;
    std::array<float, 9> values{};  // what Accept read
};

}  // namespace quarvel
