#include "app/ui/module/module.h"

namespace quarvel {

IModule::~IModule() = default;

}  // namespace quarvel
