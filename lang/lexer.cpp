#include "lang/lexer.h"
