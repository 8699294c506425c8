#include "engine/piece_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

PieceBuffer::PieceBuffer(PieceBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_mapped(std::exchange(other.m_mapped, 0))
{}

PieceBuffer& PieceBuffer::operator=(PieceBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

PieceBuffer::~PieceBuffer()
{
    Release();
}

void PieceBuffer::Release() noexcept
{
#if defined(__linux__)
    if (m_mapped != 0) {
        ::munmap(m_data, m_mapped);
        m_data = nullptr;
        m_mapped = 0;
        return;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
}

PieceBuffer NewPieceBuffer(std::size_t size)
{
    PieceBuffer buffer;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size >= kHugePage / 2) {
        // Mapped with a huge page's worth to spare, then cut to whole huge pages on their
        // boundary; what is cut goes back at once.
        const std::size_t wanted = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* mapped = ::mmap(nullptr, wanted + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (const std::uintptr_t end = start + wanted + kHugePage; end > aligned + wanted)
            ::munmap(reinterpret_cast<void*>(aligned + wanted), end - (aligned + wanted));
        // Advice the system does not take changes nothing.
        ::madvise(reinterpret_cast<void*>(aligned), wanted, MADV_HUGEPAGE);
        buffer.m_data = reinterpret_cast<char*>(aligned);
        buffer.m_mapped = wanted;
        return buffer;
    }
#endif
    buffer.m_data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (buffer.m_data == nullptr)
        throw std::bad_alloc();
    return buffer;
}

} // namespace engine
