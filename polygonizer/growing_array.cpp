#include "polygonizer/growing_array.h"

#include <mutex>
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

// One released mapping kept for the next array that starts. A fresh mapping costs a page fault
// per page as it fills (about 2 us each, on the one thread that fills it): 5 ms for the stream of
// a 256^3 torus, where the polygonization takes 6 ms. A process that builds one mesh after another
// (exports, the benches) would pay that every time. The kept pages are handed back lazily
// (MADV_FREE): the system takes them when it needs memory, and until then they are reused
// without a fault. Mappings larger than kMaxParked are unmapped at once.
constexpr std::size_t kMaxParked = std::size_t{256} << 20;

struct ParkedMapping
{
    std::mutex mutex;
    unsigned char* data = nullptr;  // guarded by mutex
    std::size_t capacity = 0;
};

ParkedMapping& Parked()
{
    static ParkedMapping parked;
    return parked;
}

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
    if (m_data == nullptr) {
        ParkedMapping& parked = Parked();
        std::lock_guard<std::mutex> lock(parked.mutex);
        m_data = parked.data;
        m_capacity = parked.capacity;
        parked.data = nullptr;
        parked.capacity = 0;
        if (m_capacity >= capacity) {
            return;
        }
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
        ParkedMapping& parked = Parked();
        std::unique_lock<std::mutex> lock(parked.mutex);
        // The larger of the two is kept: a stream gives back its small array of counts as well.
        unsigned char* unmap = m_data;
        std::size_t unmapBytes = m_capacity;
        if (m_capacity <= kMaxParked && m_capacity > parked.capacity) {
            ::madvise(m_data, m_capacity, MADV_FREE);  // a hint: the mapping stays either way
            unmap = parked.data;
            unmapBytes = parked.capacity;
            parked.data = m_data;
            parked.capacity = m_capacity;
        }
        lock.unlock();
        if (unmap != nullptr) {
            ::munmap(unmap, unmapBytes);
        }
    }
    m_data = nullptr;
    m_capacity = 0;
}

}  // namespace quarvel
