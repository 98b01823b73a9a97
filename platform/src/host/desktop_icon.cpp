#include "host/desktop_icon.h"

#include "internal/module.h"
#include "internal/window_internal.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace device {

std::vector<unsigned long> MainWindowIconProperty() {
    std::vector<unsigned long> property;
    HICON icon = MainWindowIcon();
    if (!icon) return property;
    std::vector<const IconPixels*> images;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const IconPixels* image = IconImage(icon, size);
        if (image && image->width > 0 && image->height > 0 &&
            image->argb.size() == static_cast<size_t>(image->width) * static_cast<size_t>(image->height) &&
            std::find(images.begin(), images.end(), image) == images.end())
            images.push_back(image);
    }
    for (const IconPixels* image : images) {
        property.push_back(static_cast<unsigned long>(image->width));
        property.push_back(static_cast<unsigned long>(image->height));
        property.insert(property.end(), image->argb.begin(), image->argb.end());
    }
    return property;
}

void SetDesktopWindowIcon(SDL_Window* window, const std::vector<unsigned long>& property) {
    if (property.empty()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    // Items of format 32 are passed as longs, whatever their size on this machine.
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                    static_cast<int>(property.size()));
    XFlush(display);
}

}  // namespace device
