// The subcommands of quarvel-cli. Each takes the arguments after its name and returns the exit
// code; each file also provides its paragraph of the --help text (draw_help.cpp those of the
// drawing commands, which quarvel-cli prints but quarvel-cli-draw runs).
#pragma once

namespace quarvel::cli {

int RunCheck(int argc, char** argv);
int RunEval(int argc, char** argv);
int RunPolygonize(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunPlot(int argc, char** argv);
int RunRaytrace(int argc, char** argv);

// Called first in main, before anything else is set up. In quarvel-cli a drawing command
// (render, plot, raytrace) goes to quarvel-cli-draw: this executable is replaced by that one, which
// loads the drawing libraries, and does not return; when it cannot be started the reason is
// printed and the process exits 2. In quarvel-cli-draw, and for every other command, it returns
// at once.
void HandOverDrawing(int argc, char** argv);

extern const char kCheckHelp[];
extern const char kEvalHelp[];
extern const char kPolygonizeHelp[];
extern const char kRenderHelp[];
extern const char kPlotHelp[];
extern const char kRaytraceHelp[];

}  // namespace quarvel::cli
