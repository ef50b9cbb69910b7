// Inputs that fuzzing found to crash or misbehave, kept as they were found (only shortened), each
// with the behaviour that is right for it.
#include <gtest/gtest.h>

#include "tests/robustness/robustness_util.h"

namespace quarvel {
namespace {

}  // namespace
}  // namespace quarvel
