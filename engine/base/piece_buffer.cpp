#include "engine/base/piece_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Buffers of one huge page kept when freed, for the next scan in this process: a fresh page
// costs a fault and the system's clearing of 2 MB, as much as scanning a fifth of it. At most a
// scan's own four (two read ahead, two copied out) are kept, so a batch of files holds no more
// than one scan held.
class Shelf
{
  public:
    static constexpr std::size_t kMost = 4;

    char* Take()
    {
        const std::lock_guard lock(m_mutex);
        return m_count == 0 ? nullptr : m_kept[--m_count];
    }

    bool Put(char* data)
    {
        const std::lock_guard lock(m_mutex);
        if (m_count == kMost)
            return false;
        m_kept[m_count++] = data;
        return true;
    }

    // Gives every kept buffer back to the system.
    void Empty()
    {
        const std::lock_guard lock(m_mutex);
        for (; m_count > 0; --m_count)
            ::munmap(m_kept[m_count - 1], kHugePage);
    }

    std::size_t Count()
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

  private:
    std::mutex m_mutex;
    char* m_kept[kMost] = {};
    std::size_t m_count = 0;
};

// Never destroyed: a buffer may be freed while the program ends.
Shelf& TheShelf()
{
    static Shelf* const shelf = new Shelf;
    return *shelf;
}
#endif

} // namespace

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
#if defined(MADV_HUGEPAGE)
        if (m_mapped != kHugePage || !TheShelf().Put(m_data))
            ::munmap(m_data, m_mapped);
#else
        ::munmap(m_data, m_mapped);
#endif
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
    if (size >= kHugePage / 2) {
        const std::size_t wanted = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (wanted == kHugePage) {
            if (char* kept = TheShelf().Take()) {
                buffer.m_data = kept;
                buffer.m_mapped = wanted;
                return buffer;
            }
        }
        // Mapped with a huge page's worth to spare, then cut to whole huge pages on their
        // boundary; what is cut goes back at once.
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

void ReleaseKeptPieceBuffers()
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    TheShelf().Empty();
#endif
}

std::size_t KeptPieceBuffers()
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return TheShelf().Count();
#else
    return 0;
#endif
}

std::size_t PieceBufferSize(std::uint64_t expected, std::size_t largest)
{
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t size = (expected + kPage) / kPage * kPage;
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, largest));
}

} // namespace engine
