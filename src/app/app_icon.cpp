/*
 * Wraps the compiled-in pixel bytes in one icon, built on the first call and shared by later ones.
 */
#include "app_icon.h"

#include <cstdint>

namespace frostpad {
namespace {

constexpr uint8_t kPixels[] = {
#include "app_icon_pixels.inc"
};
constexpr uint32_t kSide = 128;
// 128 × 128 × 4 makes 65,536 bytes.
static_assert(sizeof(kPixels) == size_t{kSide} * kSide * 4, "the icon must be 128 x 128 RGBA");

}  // namespace

const shell::Icon& application_icon() {
    static const shell::Icon icon{std::vector<uint8_t>(std::begin(kPixels), std::end(kPixels)),
                                  kSide, kSide};
    return icon;
}

}  // namespace frostpad
