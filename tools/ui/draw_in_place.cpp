// quarvel-cli-draw runs every command itself, the drawing ones included.
#include "tools/commands.h"

namespace quarvel::cli {

void HandOverDrawing(int, char**) {}

}  // namespace quarvel::cli
