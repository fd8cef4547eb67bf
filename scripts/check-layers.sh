#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a folder above its own layer (see
# docs/architecture.md), or a folder that is not in the list; when a file of apps/ or tools/
# includes a header of the core that is not its public interface; or when a folder of src/,
# apps/ or tools/ is not named in docs/architecture.md. The layers of src/, lowest first:
#   protocol, text       (leaves: protocol facts; host paths and outside names as text)
#   host
#   exchange
#   boot disk services   (handler families: each uses the layers below, not one another)
#   server
# image stands beside the core and uses the leaves alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include besides itself.
declare -A allowed=(
    [protocol]=""
    [text]=""
    [host]="protocol text"
    [exchange]="protocol text host"
    [boot]="protocol text host exchange"
    [disk]="protocol text host exchange"
    [services]="protocol text host exchange"
    [server]="protocol text host exchange boot disk services"
    [image]="protocol text"
)

status=0
while IFS= read -r -d '' file; do
    folder=${file#src/}
    folder=${folder%%/*}
    if [[ -z ${allowed[$folder]+set} ]]; then
        echo "$file: folder src/$folder has no place in the layers of scripts/check-layers.sh"
        status=1
        continue
    fi
    while IFS= read -r included; do
        target=${included%%/*}
        if [[ $target == "$included" || $target == "$folder" ]]; then
            continue  # a header of the same folder
        fi
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "$file: includes \"$included\": src/$folder may not use src/$target"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src -name '*.cpp' -print0 -o -name '*.hpp' -print0)

# The core's public interface: what a program around the core may include of it.
public_interface="server/server_runtime.hpp server/front_end.hpp server/start_directory.hpp
                  server/network_observer.hpp server/browse.hpp host/host_path.hpp"
# What apps/ and tools/ may include besides their own headers (an include without a folder, or
# one of their own folders) and the public interface: whole folders of src/.
declare -A outside_allowed=(
    [apps]="protocol text host"
    [tools]="protocol text image host"
)

for top in apps tools; do
    while IFS= read -r -d '' file; do
        while IFS= read -r included; do
            target=${included%%/*}
            if [[ $target == "$included" || ! -e src/$included ]]; then
                continue  # a header of the programs' own folders, or a generated one
            fi
            if [[ " ${outside_allowed[$top]} " == *" $target "* ||
                  " ${public_interface//$'\n'/ } " == *" $included "* ]]; then
                continue
            fi
            echo "$file: includes \"$included\": $top/ may use only the core's public" \
                 "interface and src/{${outside_allowed[$top]// /,}}"
            status=1
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$top" \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0)
done

# Every folder is named in the architecture, so that the picture stays true to the tree.
while IFS= read -r folder; do
    if ! grep -q "\b$folder\b" docs/architecture.md; then
        echo "$folder: not named in docs/architecture.md"
        status=1
    fi
done < <(find src apps tools -mindepth 1 -maxdepth 1 -type d | sort)

if [[ $status -ne 0 ]]; then
    echo "layer check failed: move the code down, or pass what it needs from above"
fi
exit $status
