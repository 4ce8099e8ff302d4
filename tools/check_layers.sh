#!/usr/bin/env bash
# Fails when engine code includes a header of a layer above its own, with one line per include:
#   render/foo.cpp:12: render includes shell header shell/platform.h
# Layers, lowest first: core, schema (model3d/schema), render (with model3d beside it), script
# (ui/lua), media, ui, game, shell. Tests, tools, benchmarks and the program may include anything.
set -euo pipefail
. "$(dirname "$0")/support/script_arguments.sh"
take_arguments "Usage: check_layers.sh
Names every include of engine code that reaches a header of a higher layer (\"file:line: render
includes shell header shell/platform.h\"), and fails if there is one." "none" -- "$@"
cd "$(dirname "$0")/.."

folders=()
for folder in core render model3d media ui game shell; do
  [ -d "$folder" ] && folders+=("$folder")
done

find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -exec awk '
    function layer(path) {
      if (path ~ /^ui\/lua\//) return "script"
      if (path ~ /^model3d\/schema\//) return "schema"
      if (path ~ /^(core|render|model3d|media|ui|game|shell)\//) { split(path, parts, "/"); return parts[1] }
      return ""
    }
    BEGIN {
      # What each layer may include besides itself.
      below["core"] = ""
      below["schema"] = "core"
      below["render"] = "core schema"
      below["model3d"] = "core schema render"
      below["script"] = "core schema render"
      below["media"] = "core schema render script"
      below["ui"] = "core schema render script media"
      below["game"] = "core schema render script media ui model3d"
      below["shell"] = "core schema render script media ui model3d game"
      for (name in below) {
        allowed[name, name] = 1
        count = split(below[name], lower, " ")
        for (i = 1; i <= count; ++i) allowed[name, lower[i]] = 1
      }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      match($0, /"[^"]*"/)
      header = substr($0, RSTART + 1, RLENGTH - 2)
      from = layer(FILENAME)
      to = layer(header)
      if (to != "" && !((from, to) in allowed)) {
        printf "%s:%d: %s includes %s header %s\n", FILENAME, FNR, from, to, header
        failed = 1
      }
    }
    END { exit failed }' {} +
