// Placeholder; the scanner lands with the parser.
#pragma once
