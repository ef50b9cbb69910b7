/*
 * Implements the string pool and the copying, freeing and searching of compiled objects. Copies
 * recurse through the callees, so a copy shares no callee with its source, and running out of
 * memory becomes a null result.
 */
#include "lang/compiled_object.h"

#include <new>

namespace quarvel {

const char* StringPool::Get(int index) const
{
    if (index < 0 || index >= count) {
        return nullptr;
    }
    const char* p = text.data();
    // Skips one terminator per step: with "ab" and "c" stored, index 1 passes three characters and
    // returns the text at offset 3.
    for (int i = 0; i < index; ++i) {
        while (*p != '\0') {
            ++p;
        }
        ++p;
    }
    // Points into text, so a later Add may invalidate it.
    return p;
}

int StringPool::Add(const char* s, int length)
{
    // The literal must contain no NUL, because Get counts terminators and would misplace every
    // later index.
    text.insert(text.end(), s, s + length);
    text.push_back('\0');
    return count++;
}

namespace {

// Copies object with a deep copy of each of its callees (and theirs, recursively) and its execution
// plan; throws std::bad_alloc when memory runs out.
CompiledObjectPtr CopyRecursive(const CompiledObject& object)
{
    auto copy = std::make_unique<CompiledObject>();
    copy->name = object.name;
    copy->xDim = object.xDim;
    copy->aDim = object.aDim;
    copy->frameSize = object.frameSize;
    copy->code = object.code;
    copy->positions = object.positions;
    copy->constants = object.constants;
    copy->strings = object.strings;
    copy->calleeFrameNeed = object.calleeFrameNeed;
    copy->plan = object.plan;
    copy->callees.reserve(object.callees.size());
    for (const CompiledObjectPtr& callee : object.callees) {
        copy->callees.push_back(CopyRecursive(*callee));
    }
    return copy;
}

}  // namespace

CompiledObjectPtr CopyCompiledObject(const CompiledObject& object)
{
    // An allocation failure at any depth ends here; the unique pointers free the partial copies
    // during unwinding.
    try {
        return CopyRecursive(object);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FreeCompiledObject(CompiledObjectPtr& object)
{
    object.reset();
}

CompiledObject* FindCompiledObject(const CompiledObjectList& list, const std::string& name)
{
    for (const CompiledObjectPtr& object : list) {
        if (object->name == name) {
            return object.get();
        }
    }
    return nullptr;
}

int IndexOfCompiledObject(const CompiledObjectList& list, const CompiledObject* object)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == object) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace quarvel
