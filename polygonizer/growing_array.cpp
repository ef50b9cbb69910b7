#include "polygonizer/growing_array.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace quarvel {

namespace {

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

// The first mapping: 16 pages, so that the first few thousand items take one system call.
constexpr std::size_t kFirstPages = 16;

}  // namespace

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : m_data(other.m_data), m_capacity(other.m_capacity)
{
    other.m_data = nullptr;
    other.m_capacity = 0;
}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_capacity = 0;
    }
    return *this;
}

GrowingBytes::~GrowingBytes()
{
    Release();
}

void GrowingBytes::Reserve(std::size_t bytes)
{
    if (bytes <= m_capacity) {
        return;
    }
    const std::size_t page = PageSize();
    if (bytes > static_cast<std::size_t>(-1) - page) {
        throw std::bad_alloc();
    }
    std::size_t capacity = (bytes + page - 1) / page * page;
    if (capacity < kFirstPages * page) {
        capacity = kFirstPages * page;
    }
    void* data = m_data == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) {
        throw std::bad_alloc();  // the old mapping, if any, is untouched
    }
    m_data = static_cast<unsigned char*>(data);
    m_capacity = capacity;
}

void GrowingBytes::Release()
{
    if (m_data != nullptr) {
        ::munmap(m_data, m_capacity);
    }
    m_data = nullptr;
    m_capacity = 0;
}

}  // namespace quarvel
