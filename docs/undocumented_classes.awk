# The classes the API reference would show without a description, found without running Doxygen: reads
# headers as docs/doc_comments.awk hands them over, any number in one run, and prints "FILE:LINE: NAME"
# for every class, struct or union outside the private part of a class that has no doc comment right
# above it (past its template line) and is not named by a \class comment. Doxygen's "Compound ... is
# not documented" warnings list the same classes. Run after code_text.awk, as the filter is.
function visible(   k) {
  for (k = 1; k <= n; k++) if (access[k] == "private") return 0
  return 1
}

# The file's classes without a description; known only at its end, where the \class comments are.
function report(   k) {
  for (k = 1; k <= m; k++) if (!(missing_name[k] in described)) print missing[k]
  m = 0
  split("", described)
}

FNR == 1 { report(); block = doc = depth = n = 0; pending_class = "" }
{
  s = $0
  if (block) {  # inside a /* */ comment
    if (s ~ /\*\//) block = 0
    if (s ~ /^[ \t]*\\class[ \t]/) { name = s; sub(/^[ \t]*\\class[ \t]+/, "", name); sub(/[ \t].*/, "", name); described[name] = 1 }
    next
  }
  if (s ~ /^[ \t]*\/\*\*[ \t]*\\class[ \t]/) { name = s; sub(/^.*\\class[ \t]+/, "", name); sub(/[ \t].*/, "", name); described[name] = 1 }
  # A doc comment of its own line(s); member-group markers document nothing.
  if (s ~ /^[ \t]*(\/\/\/[^<]|\/\/\/$|\/\*\*)/ && s !~ /@name|@\{|@\}|\\file/) {
    doc = 1
    if (s ~ /^[ \t]*\/\*/ && s !~ /\*\//) block = 1
    next
  }
  # A comment of its own; one that closes before code ("/** @} */ class ...") leaves the code.
  if (s ~ /^[ \t]*\/\*/ && s !~ /\*\//) { block = 1; next }
  if (s ~ /^[ \t]*\/\*/ && code(s) ~ /^[ \t]*$/) next
  if (s ~ /^[ \t]*(\/\/.*)?$/ || s ~ /^[ \t]*#/) next
  c = code(s)
  if (c ~ /^[ \t]*template[ \t]*</ && c !~ /[;{]/) next  # the declaration follows
  if (c ~ /^[ \t]*(typedef[ \t]+)?(class|struct|union)([ \t]+[A-Z_]+_API)?([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*(final[ \t]*)?(:[^;]*)?(\{.*)?$/ && c !~ /;[ \t]*$/) {
    name = c
    sub(/^[ \t]*(typedef[ \t]+)?(class|struct|union)([ \t]+[A-Z_]+_API)?[ \t]*/, "", name)
    sub(/[ \t:{].*/, "", name)
    if (name == "") name = "(unnamed)"
    if (!doc && visible()) { missing[++m] = FILENAME ":" FNR ": " name; missing_name[m] = name }
    pending_class = c ~ /^[ \t]*(typedef[ \t]+)?struct/ ? "public" : "private"
  } else if (c ~ /^[ \t]*(public|protected|private)[ \t]*:/ && n > 0 && depth == scope_depth[n]) {
    a = c; sub(/^[ \t]*/, "", a); sub(/[ \t]*:.*/, "", a); access[n] = a
  }
  doc = 0
  # Scopes: the braces of the line; a class scope opens with the class's first brace.
  for (k = 1; k <= length(c); k++) {
    ch = substr(c, k, 1)
    if (ch == "{") {
      depth++
      if (pending_class != "") { n++; scope_depth[n] = depth; access[n] = pending_class; pending_class = "" }
    } else if (ch == "}") {
      if (n > 0 && depth == scope_depth[n]) n--
      depth--
    }
  }
  if (c ~ /;[ \t]*$/) pending_class = ""
}
END { report() }
