#include "services/local_memory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace device::services {
namespace {

struct Block {
    void* data = nullptr;
    size_t size = 0;
    int locks = 0;
    bool moveable = false;
    bool clipboardOwned = false;
};

struct Heap {
    std::mutex lock;
    std::unordered_map<HLOCAL, Block> blocks;
};

Heap& H() {
    static Heap* heap = new Heap;  // outlives every static that may still free blocks at exit
    return *heap;
}

}  // namespace

bool IsLocalBlock(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    return h.blocks.count(block) != 0;
}

bool IsClipboardOwned(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    return it != h.blocks.end() && it->second.clipboardOwned;
}

void SetClipboardOwned(HLOCAL block, bool owned) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it != h.blocks.end()) it->second.clipboardOwned = owned;
}

void FreeLocalBlock(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it == h.blocks.end()) return;
    std::free(it->second.data);
    if (it->second.moveable) ::operator delete(block);
    h.blocks.erase(it);
}

void* LocalBlockData(HLOCAL block, size_t* size) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it == h.blocks.end()) return nullptr;
    if (size) *size = it->second.size;
    return it->second.data;
}

}  // namespace device::services

using namespace device::services;

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    // Always zeroed: it costs little and a program reading a block it did not fill sees zeros.
    void* data = std::calloc(bytes ? bytes : 1, 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Block block;
    block.data = data;
    block.size = bytes;
    block.moveable = (flags & LMEM_MOVEABLE) != 0;
    HLOCAL handle = data;
    if (block.moveable) {
        // A handle of its own, never the data's address, so a program that forgets LocalLock
        // fails visibly instead of writing through the handle.
        handle = ::operator new(1, std::nothrow);
        if (!handle) {
            std::free(data);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    h.blocks[handle] = block;
    return handle;
}

LPVOID LocalLock(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it == h.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second.moveable) ++it->second.locks;
    return it->second.data;
}

BOOL LocalUnlock(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it == h.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!it->second.moveable || it->second.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--it->second.locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

HLOCAL LocalFree(HLOCAL block) {
    if (!block) return nullptr;
    Heap& h = H();
    {
        std::lock_guard<std::mutex> hold(h.lock);
        auto it = h.blocks.find(block);
        if (it == h.blocks.end() || it->second.clipboardOwned) {
            SetLastError(ERROR_INVALID_HANDLE);
            return block;
        }
    }
    FreeLocalBlock(block);
    return nullptr;
}

size_t LocalSize(HLOCAL block) {
    Heap& h = H();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.blocks.find(block);
    if (it == h.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}
