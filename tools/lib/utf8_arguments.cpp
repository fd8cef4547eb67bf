#include "utf8_arguments.hpp"

namespace quorvel::tools {

Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts_(argv, argv + argc) {
    for (std::string& text : texts_) {
        pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
}

// Terminals here take the bytes as they come.
void show_utf8_on_console() {}

}  // namespace quorvel::tools
