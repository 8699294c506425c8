#include "engine/piece_buffer.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

PieceBuffer NewPieceBuffer(std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size >= kHugePage) {
        void* memory = nullptr;
        if (::posix_memalign(&memory, kHugePage, size) != 0)
            throw std::bad_alloc();
        // Only the whole huge pages: the rest of the last one is not made resident for a few
        // bytes beyond them. Advice the system does not take changes nothing.
        ::madvise(memory, size / kHugePage * kHugePage, MADV_HUGEPAGE);
        return PieceBuffer(static_cast<char*>(memory));
    }
#endif
    auto* memory = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (memory == nullptr)
        throw std::bad_alloc();
    return PieceBuffer(memory);
}

} // namespace engine
