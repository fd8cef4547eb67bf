#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a folder above its own layer (see
# docs/architecture.md), or a folder that is not in the list. The layers, lowest first:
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

if [[ $status -ne 0 ]]; then
    echo "layer check failed: move the code down, or pass what it needs from above"
fi
exit $status
