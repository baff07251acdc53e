#!/usr/bin/env bash
# Builds the project and shows the bundled demo recording (made by the recording writer).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
"$root/build/tools/zeva/zeva" info "$root/build/demo/demo.zev"
