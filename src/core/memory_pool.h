// Chunked fixed-size pools. MemoryPool hands out raw elements, ObjectPool
// constructed objects, pool_allocator is a standard-container allocator that
// takes single elements from one process-wide MemoryPool per element type.
// Released elements go on a free list (last released, first reused); memory
// returns to the system only when the pool is destroyed.
// large_block_allocator is a standard-container allocator for the large
// tables probed at random (term maps, the term bank's buckets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace qorv {

namespace detail {
[[noreturn]] void pool_out_of_memory();

// Blocks of LARGE_BLOCK bytes and more are whole huge pages (2 MB aligned,
// rounded up to 2 MB) advised onto transparent huge pages where the system
// has them: a fresh table touched at random across its length then takes a
// page fault per 2 MB instead of one per 4 KB (a fault is dear on a virtual
// machine), and the fault count of a growing table no longer grows with
// the table. Smaller blocks come from malloc. Out of memory throws std::bad_alloc,
// as the standard allocator does (the API turns it into its error value).
constexpr size_t LARGE_BLOCK = size_t(2) << 20;
void* large_block_allocate(size_t bytes);
void large_block_release(void* p) noexcept;
}  // namespace detail

template <size_t N, bool B = false>
class MemoryPool {
    static_assert(N >= sizeof(void*), "a pool element must hold a pointer");
    // Elements are N bytes apart; round up so every element is pointer-aligned.
    static constexpr size_t STRIDE = (N + alignof(void*) - 1) / alignof(void*) * alignof(void*);

    struct Chunk {
        uint32_t capacity;
        uint32_t used;
        Chunk* next;
        unsigned char* storage;
    };

public:
    explicit MemoryPool(uint32_t elements_per_chunk) : chunk_size(elements_per_chunk) {
        first_chunk = current_chunk = new_chunk();
    }
    ~MemoryPool() {
        for (Chunk* c = first_chunk; c;) {
            Chunk* next = c->next;
            ::operator delete(c->storage);
            delete c;
            c = next;
        }
    }
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* allocate() {
        if (free_list) {
            void* p = free_list;
            free_list = *static_cast<void**>(p);
            return p;
        }
        if (current_chunk->used >= current_chunk->capacity) {
            Chunk* c = new_chunk();
            current_chunk->next = c;
            current_chunk = c;
        }
        return current_chunk->storage + STRIDE * current_chunk->used++;
    }

    void free(void* p) {
        *static_cast<void**>(p) = free_list;
        free_list = p;
    }

    // Observers for statistics and tests.
    uint32_t get_chunk_size() const { return chunk_size; }
    size_t num_chunks() const {
        size_t n = 0;
        for (const Chunk* c = first_chunk; c; c = c->next) ++n;
        return n;
    }
    size_t bytes_reserved() const { return num_chunks() * size_t(chunk_size) * STRIDE; }

private:
    Chunk* new_chunk() {
        const size_t cap = chunk_size ? chunk_size : 1;
        auto* storage = static_cast<unsigned char*>(::operator new(cap * STRIDE, std::nothrow));
        if (!storage) detail::pool_out_of_memory();
        return new Chunk{static_cast<uint32_t>(cap), 0, nullptr, storage};
    }

    uint32_t chunk_size;
    void* free_list = nullptr;
    Chunk* first_chunk = nullptr;
    Chunk* current_chunk = nullptr;
};

// Pool of constructed objects of type T. B only tells how the elements sit
// in a chunk; here it changes nothing.
template <class T, bool B = false>
class ObjectPool {
    static constexpr size_t SLOT =
        sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T);
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned pool element");

public:
    explicit ObjectPool(uint32_t elements_per_chunk) : memory(elements_per_chunk) {}

    template <class... Args>
    T* alloc(Args&&... args) {
        return new (memory.allocate()) T(std::forward<Args>(args)...);
    }
    void free(T* p) {
        p->~T();
        memory.free(p);
    }

    size_t num_chunks() const { return memory.num_chunks(); }
    size_t bytes_reserved() const { return memory.bytes_reserved(); }

private:
    // Element stride is a multiple of alignof(void*); round the slot to T's alignment too.
    static constexpr size_t ALIGNED_SLOT = (SLOT + alignof(T) - 1) / alignof(T) * alignof(T);
    MemoryPool<ALIGNED_SLOT, B> memory;
};

// Standard-container allocator: single elements come from a process-wide
// pool per element type (16376 per chunk), arrays from malloc. The pool is
// built on first use and never destroyed, so containers that outlive other
// static objects can still release into it at exit.
template <class T>
class pool_allocator {
public:
    using value_type = T;
    static constexpr uint32_t CHUNK_ELEMENTS = 16376;
    using pool_type = MemoryPool<(sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T)), false>;

    pool_allocator() noexcept = default;
    template <class U>
    pool_allocator(const pool_allocator<U>&) noexcept {}

    static pool_type& pool() {
        static pool_type* p = new pool_type(CHUNK_ELEMENTS);
        return *p;
    }

    T* allocate(size_t n) {
        if (n == 1) return static_cast<T*>(pool().allocate());
        void* p = std::malloc(n * sizeof(T));
        if (!p) detail::pool_out_of_memory();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1)
            pool().free(p);
        else
            std::free(p);
    }

    template <class U>
    bool operator==(const pool_allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const pool_allocator<U>&) const noexcept { return false; }
};

template <class T>
class large_block_allocator {
public:
    using value_type = T;

    large_block_allocator() noexcept = default;
    template <class U>
    large_block_allocator(const large_block_allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(detail::large_block_allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { detail::large_block_release(p); }

    template <class U>
    bool operator==(const large_block_allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const large_block_allocator<U>&) const noexcept { return false; }
};

}  // namespace qorv
