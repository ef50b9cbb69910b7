// The subcommands of quarvel-cli. Each takes the arguments after its name and returns the exit
// code; each file also provides its paragraph of the --help text.
#pragma once

namespace quarvel::cli {

int RunCheck(int argc, char** argv);
int RunEval(int argc, char** argv);
int RunPolygonize(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunPlot(int argc, char** argv);
int RunRaytrace(int argc, char** argv);

extern const char kCheckHelp[];
extern const char kEvalHelp[];
extern const char kPolygonizeHelp[];
extern const char kRenderHelp[];
extern const char kPlotHelp[];
extern const char kRaytraceHelp[];

}  // namespace quarvel::cli
