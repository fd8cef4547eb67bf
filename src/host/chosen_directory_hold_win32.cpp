#include "host/chosen_directory_hold.hpp"

namespace quorvel {

// A volume gives a new directory a new file index, so nothing needs holding; a handle kept on a
// unit would keep it, and the start directory above it, from being removed or moved.
std::unique_ptr<HeldDirectory> hold_chosen_directory(const std::string&) {
    return nullptr;
}

}  // namespace quorvel
