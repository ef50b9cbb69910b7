// An array of trivially copyable items that grows at its end without moving them: its storage is an
// anonymous memory mapping that the kernel extends by moving page tables, never bytes. A
// std::vector growing one polygon at a time to tens of megabytes copies everything it holds at
// each doubling and touches the pages of both copies; on the one thread that receives a
// polygonizer's polygons that copying cost as much as the polygonization itself.
//
// Memory comes in whole pages (a few kilobytes at least, however few the items), so the type
// suits large arrays. Moving hands the mapping over; there is no copy. The largest mapping given
// back (up to 256 MB) is kept, its pages lazily returned to the system, for the next array that
// starts in the process, which then fills pages already mapped.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace quarvel {

class GrowingBytes
{
public:
    GrowingBytes() = default;
    GrowingBytes(GrowingBytes&& other) noexcept;
    GrowingBytes& operator=(GrowingBytes&& other) noexcept;
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;
    ~GrowingBytes();

    // Room for at least `bytes` bytes, the bytes held so far kept where they are in the mapping
    // (which itself may move). Throws std::bad_alloc when the system refuses the memory; the
    // bytes held are then unchanged.
    void Reserve(std::size_t bytes);
    void Release();  // gives the memory back
    unsigned char* Data() const { return m_data; }
    std::size_t Capacity() const { return m_capacity; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_capacity = 0;  // bytes mapped, a whole number of pages
};

template <typename T>
class GrowingArray
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved by the kernel, not copied");

public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept
        : m_bytes(static_cast<GrowingBytes&&>(other.m_bytes)), m_size(other.m_size)
    {
        other.m_size = 0;
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept
    {
        m_bytes = static_cast<GrowingBytes&&>(other.m_bytes);
        m_size = other.m_size;
        other.m_size = 0;
        return *this;
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return reinterpret_cast<T*>(m_bytes.Data()); }
    const T* data() const { return reinterpret_cast<const T*>(m_bytes.Data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }

    // n more items at the end, not initialised: the caller writes them. Throws std::bad_alloc
    // when the array cannot grow (size unchanged then).
    T* Extend(std::size_t n)
    {
        if (n > (m_bytes.Capacity() / sizeof(T)) - m_size) {
            Grow(n);
        }
        T* added = data() + m_size;
        m_size += n;
        return added;
    }
    void push_back(const T& value) { *Extend(1) = value; }
    // Empty, the memory given back.
    void clear()
    {
        m_bytes.Release();
        m_size = 0;
    }

private:
    void Grow(std::size_t n)
    {
        const std::size_t most = static_cast<std::size_t>(-1) / (2 * sizeof(T));
        if (n > most - m_size) {
            throw std::bad_alloc();
        }
        const std::size_t wanted = m_size + n;
        const std::size_t doubled = 2 * (m_bytes.Capacity() / sizeof(T));
        m_bytes.Reserve(sizeof(T) * (doubled > wanted ? doubled : wanted));
    }

    GrowingBytes m_bytes;
    std::size_t m_size = 0;
};

}  // namespace quarvel
