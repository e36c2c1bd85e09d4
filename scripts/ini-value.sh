# Sourced by the run command's scripts: ini_value SECTION KEY FILE prints the value of KEY in
# [SECTION] of the INI file, without surrounding double quotes; nothing when it is unset.
ini_value() {
  awk -v section="$1" -v key="$2" '
    /^[[:space:]]*\[/ { line = $0; gsub(/^[[:space:]]*\[|\][[:space:]]*$/, "", line); in_section = (line == section); next }
    in_section {
      line = $0; sub(/^[[:space:]]+/, "", line)
      if (index(line, key "=") == 1) {
        value = substr(line, length(key) + 2); sub(/[[:space:]]+$/, "", value)
        if (value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
        print value; exit
      }
    }' "$3"
}
