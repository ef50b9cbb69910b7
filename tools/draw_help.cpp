// The --help paragraphs of quarvel-cli render, plot and raytrace. They live apart from the
// commands, in the part of the tool that loads no drawing library, since quarvel-cli prints them
// and quarvel-cli-draw runs the commands (draw_hand_over.cpp).
#include "tools/commands.h"

namespace quarvel::cli {

// Holds the help paragraphs as constants that PrintHelp in quarvel_cli.cpp prints through %s, so a
// percent sign in them would come out as it stands. Each ends in one newline and PrintHelp adds
// another, which leaves the blank line between commands. Including commands.h matters for linking:
// its extern declarations give these const arrays external linkage, which a const at namespace
// scope otherwise lacks. Ranges, defaults and result lines are typed out by hand, so a change in a
// command must be repeated here.
const char kRenderHelp[] =
    "  render FILE.qv -o IMAGE [--object NAME] [--size W,H] [--grid NX,NY,NZ] [--threads N]\n"
    "      Compile FILE.qv, make a model of the named object (default: the first) with its\n"
    "      default assignments and settings, polygonize it as Render Frame does (grid NX, NY,\n"
    "      NZ, each from 2 to 4096, default 25,25,25) and draw the lit mesh with the model's\n"
    "      camera into a W x H image (each from 1 to 8192, default 320,240), written as PNG\n"
    "      (IMAGE.png) or as a 24-bit Windows bitmap (IMAGE.bmp).\n"
    "      --threads N polygonizes on N threads (1 to 256; default: one per processor, fewer\n"
    "      for quick runs).\n"
    "      Needs no display: draws with OpenGL on EGL's surfaceless platform. Prints\n"
    "      'image W x H triangles T' and exits 0; a file that cannot be written exits 3.\n";

// ParseOptions in cmd_plot.cpp enforces these limits through constants such as kMaxGridCount and
// kMaxGroupValues, and the defaults are the initializers of its Options; the error texts there
// follow the constants, this text does not. In the last example '--x X,Y,2' parses to the X axis,
// the Y axis and the constant 2, which MakeModel accepts only when x[] has three elements. Exit
// code 1 for a graph without a range comes from DrawGraph, before an image is written.
const char kPlotHelp[] =
    "  plot FILE.qv -o IMAGE [--object NAME] [--size W,H] [--x B1,B2,...] [--a V1,V2,...]\n"
    "       [--value B] [--groups G1,G2,...] [--grid NX,NY,NZ]\n"
    "       [--box XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX]\n"
    "      Compile FILE.qv, make a model of the named object (default: the first) and draw it\n"
    "      as Render Frame does: an explicit 2D plot when one element of x[] is on an axis and\n"
    "      the value on another (such as y=f(x)); a 3D function graph when x[] is on two axes\n"
    "      and the value on the third (z=f(x,y)); otherwise an implicit 2D plot of the curve\n"
    "      where the value is the level (f(x,y)=0). A solid (x[] on all three axes) is\n"
    "      refused: draw it with 'render'.\n"
    "      --x binds x[], one item per element: X, Y or Z (that model axis; each at most\n"
    "      once), G (the group value) or a number (a constant); default X,Y,Z as far as x[]\n"
    "      goes. --a gives one number per element of a[] (default 0 each). --value binds the\n"
    "      value: X, Y or Z (drawn along that axis), G or a number (the level of an implicit\n"
    "      curve); default 0. --groups gives the group values, one curve each (1 to 1000);\n"
    "      it needs a G in --x or --value, and a G needs it. Examples: '--value Y' plots\n"
    "      y=f(x) of f(x[1]); '--value Z' draws the graph of f(x[2]); '--x X,Y,2' plots the\n"
    "      slice z=2 of f(x[3]) as an implicit curve.\n"
    "      --grid sets the sample counts of the X, Y and Z axes (each from 2 to 4096, default\n"
    "      25,25,25), --box the model space (default -10..10 on each axis), --size the\n"
    "      image (each side from 1 to 4096, default 320,240). IMAGE is written as PNG\n"
    "      (IMAGE.png) or as a 24-bit Windows bitmap (IMAGE.bmp). Needs no display. Prints\n"
    "      'image W x H plot TITLE' or 'image W x H graph TITLE quads Q' and exits 0. A\n"
    "      graph with no range to draw (a constant function, or one that fails everywhere)\n"
    "      prints the graph window's message and exits 1; a file that cannot be written\n"
    "      exits 3.\n";

// R and E are the counters DrawTraced prints from RayTraceStats once the image is saved. The last
// two literals join into one printed line, so the space after 'written' keeps it apart from
// 'exits'.
const char kRaytraceHelp[] =
    "  raytrace FILE.qv -o IMAGE [--object NAME] [--size W,H] [--threads N]\n"
    "      Compile FILE.qv, make a model of the named object (default: the first) with its\n"
    "      default assignments and settings, and ray trace its zero surface with the model's\n"
    "      camera and lights into a W x H image (each from 1 to 8192, default 320,240), written\n"
    "      as PNG (IMAGE.png) or as a 24-bit Windows bitmap (IMAGE.bmp). Rays step by the\n"
    "      object's value over its gradient bound, estimated over its box.\n"
    "      --threads N traces on N threads (1 to 256; default: one per processor).\n"
    "      Prints 'image W x H rays R evaluations E' and exits 0; a file that cannot be written "
    "exits 3.\n";

}  // namespace quarvel::cli
