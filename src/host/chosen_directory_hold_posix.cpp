#include "host/chosen_directory_hold.hpp"

namespace quorvel {

// An inode freed by a removed directory is soon given to the next one made there (rm -r b;
// mkdir b): the chosen one is kept open so that its inode stays its own.
std::unique_ptr<HeldDirectory> hold_chosen_directory(const std::string& directory) {
    if (auto held = HeldDirectory::open(directory)) {
        return std::make_unique<HeldDirectory>(std::move(*held));
    }
    return nullptr;
}

}  // namespace quorvel
