# What the header filters share; given to awk before them ("awk -f code_text.awk -f doc_comments.awk").

# A line of code without its strings, characters and comments, for counting its braces.
function code(s) {
  gsub(/"([^"\\]|\\.)*"/, "", s)
  gsub(/'([^'\\]|\\.)*'/, "", s)
  gsub(/\/\*.*\*\//, "", s)
  sub(/\/\/.*/, "", s)
  return s
}
