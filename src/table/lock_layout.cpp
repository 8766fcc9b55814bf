// The lock layout of each scheme.
#include "table/lock_layout.hpp"

namespace jq {

// Schemes 1 and 2 share one layout. Scheme 3 takes its before-base layout when a production index
// is present. Any other scheme, 0 included, has none.
std::optional<LockLayout> lock_layout(std::uint8_t scheme, bool production_index) {
  switch (scheme) {
    case 1:
    case 2: return lock_schemes::kScheme1;
    case 3: return production_index ? lock_schemes::kScheme3Index : lock_schemes::kScheme3;
    case 4: return lock_schemes::kScheme4;
    case 5: return lock_schemes::kScheme5;
    default: return std::nullopt;
  }
}

}  // namespace jq
