// Command ids of the main frame. The numbers are the framework's standard ids for the framework
// commands and the modeller's own ids for the rest; menus, the toolbar, the accelerators and the
// update rules all refer to commands by these numbers.
#pragma once

namespace quarvel {

enum CommandId : int {
    // File
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileClose = 57602,
    kCmdFileSave = 57603,
    kCmdFileSaveAs = 57604,
    kCmdFilePrintSetup = 57606,
    kCmdFilePrint = 57607,
    kCmdFileMru1 = 57616,  // first recent file; the others follow (57617 .. 57619)
    kCmdAppExit = 57665,
    kCmdAppAbout = 57664,
    kCmdHelpContext = 57669,
    kCmdNextPane = 57680,
    kCmdPrevPane = 57681,
    // Edit
    kCmdEditClear = 57632,
    kCmdEditCopy = 57634,
    kCmdEditCut = 57635,
    kCmdEditFind = 57636,
    kCmdEditPaste = 57637,
    kCmdEditRepeat = 57640,  // Find Next
    kCmdEditReplace = 57641,
    kCmdEditSelectAll = 57642,
    kCmdEditUndo = 57643,
    // View
    kCmdViewToolbar = 59392,
    kCmdViewStatusBar = 59393,
    kCmdViewBuiltins = 32844,
    kCmdViewFrame = 32855,
    kCmdViewAnimation = 32827,
    // Model
    kCmdModelAddObject = 32769,
    kCmdModelObjects = 101,
    kCmdModelXAssign = 32773,
    kCmdModelFAssign = 32858,
    kCmdModelParameters = 32772,
    kCmdModelTransform = 32774,
    kCmdModelTimeVars = 32775,
    kCmdModelTimeCurve = 32836,
    kCmdModelGroupVars = 32861,
    kCmdModelSpace = 32776,
    // Run
    kCmdRunCompile = 32792,
    kCmdRunRenderFrame = 32849,
    kCmdRunRenderAnimation = 32850,
    kCmdRunFramesToAvi = 32829,
    kCmdRunExport = 32796,
    // Ends a running render at its next z slice (an id of our own, after the others).
    kCmdRunStopRendering = 32900,
    // Ray traces the solid model into the ray-tracing window (an id of our own).
    kCmdRunRenderRayTraced = 32901,
    // Rendering
    kCmdRenderPointOfView = 32777,
    kCmdRenderObjectProperties = 32778,
    kCmdPolyRenderQuality = 32826,
    kCmdPolyGrids = 32782,
    kCmdPolyAxesBox = 32783,
    kCmdPolyBackground = 32823,
    kCmdPolyObjectColor = 32784,
    kCmdPolyLightSources = 32785,
    kCmdPolyImageSize = 32786,
    kCmdRayMaxGradient = 32787,
    kCmdRayAccuracy = 32788,
    kCmdRayBackground = 32824,
    kCmdRayObjectColor = 32789,
    kCmdRayLightSources = 32791,
    kCmdRayImageSize = 32790,
    kCmdRenderAnimation = 32845,
    // Options
    kCmdOptionsLibrary = 32801,
    kCmdEditorFont = 32808,
    kCmdEditorTabWidth = 32807,
    kCmdSetEps = 32805,
    kCmdSetAlpha = 32820,
    kCmdOptionsColors = 32809,
    kCmdOptionsModel = 32863,
    // Window
    kCmdWindowCascade = 57650,
    kCmdWindowTile = 57651,
    kCmdWindowArrange = 57649,
    kCmdWindowFirstChild = 65280,  // MDI child list entries follow
    // Help
    kCmdHelpContents = 32811,
};

}  // namespace quarvel
