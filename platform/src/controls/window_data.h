// State the device keeps beside windows it does not own (scroll bars of any window, the bars'
// and dialogs' records), dropped when the window goes.
#pragma once

#include "device/user.h"
#include "internal/window_internal.h"

#include <memory>
#include <unordered_map>

namespace device {

template <typename T>
class PerWindow {
public:
    T* Find(HWND window) {
        Attach();
        auto it = map_.find(window);
        return it == map_.end() ? nullptr : it->second.get();
    }
    T& Get(HWND window) {
        Attach();
        auto& slot = map_[window];
        if (!slot) slot = std::make_unique<T>();
        return *slot;
    }
    void Erase(HWND window) { map_.erase(window); }
    template <typename F>
    void ForEach(F f) {
        for (auto& entry : map_) f(entry.first, *entry.second);
    }

private:
    void Attach() {
        if (attached_) return;
        attached_ = true;
        AddWindowGoneHandler([](HWND window, void* self) { static_cast<PerWindow*>(self)->map_.erase(window); }, this);
    }
    bool attached_ = false;
    std::unordered_map<HWND, std::unique_ptr<T>> map_;
};

}  // namespace device
