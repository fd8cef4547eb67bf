// The page, its script and its style, embedded in the program (generated from apps/web/page).
#pragma once

#include <span>
#include <string_view>

namespace quorvel::web {

struct PageAsset {
    const char* path;  // "/", "/app.js", "/style.css"
    std::string_view content;
    const char* type;
};

std::span<const PageAsset> page_assets();

}  // namespace quorvel::web
