# Doxygen reads only its own comment markers; the headers are written with plain comments. This filter
# hands Doxygen the headers' own words: a comment on lines of its own documents what follows it, and a
# comment after a declaration on the same line documents that declaration. The comment at the top of a
# header (before its first #include or declaration) describes the file, or, when it opens with the
# name of a class the header defines ("ZBaseModel: one loaded scene..."), that class. A section banner
# ("/* ---- colour ---- */") titles the declarations below it as a member group. A using-declaration
# of a base's member functions is left out: the base's page lists them.
{ lines[++n] = $0 }

function is_comment(s) { return s ~ /^[ \t]*\/[\/*]/ }
function is_doc(s) { return s ~ /^[ \t]*\/\/\// || s ~ /^[ \t]*\/\*[*!]/ }

# The line's opening comment marker made a Doxygen one.
function doc(s) {
  if (s ~ /^[ \t]*\/\//) sub(/\/\//, "///", s)
  else sub(/\/\*/, "/**", s)
  return s
}

# A class or struct definition (not a forward declaration) of the given name.
function defines(s, name) {
  return s ~ ("^[ \t]*(class|struct)[ \t]+([A-Z_]+_API[ \t]+)?" name "([ \t:{]|$)") && s !~ /;[ \t]*$/
}

# A using-declaration that brings a base's member functions into a class ("using Base::Read;"), not
# its constructors.
function member_using(s,   names, k) {
  if (s !~ /^[ \t]*using[ \t]+[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)+[ \t]*;/) return 0
  sub(/^[ \t]*using[ \t]+/, "", s)
  sub(/[ \t]*;.*/, "", s)
  k = split(s, names, "::")
  return names[k] != names[k - 1]
}

# The braces a line opens, less those it closes.
function braces(s,   c, k, m) {
  c = code(s); m = 0
  for (k = 1; k <= length(c); k++) {
    if (substr(c, k, 1) == "{") m++
    else if (substr(c, k, 1) == "}") m--
  }
  return m
}

# Whether the line closes the scope the open group is in.
function below(s,   c, k, d) {
  c = code(s); d = depth
  for (k = 1; k <= length(c); k++) {
    if (substr(c, k, 1) == "{") d++
    else if (substr(c, k, 1) == "}" && --d < group_depth) return 1
  }
  return 0
}

# A line in the group's own scope that ends it: an access specifier, or a class or namespace (which a
# member group cannot hold).
function ends_group(s) {
  return s ~ /^[ \t]*(public|protected|private)[ \t]*:/ ||
         (s ~ /^[ \t]*(class|struct|union|namespace)([ \t]|$)/ && s !~ /;[ \t]*$/)
}

# A banner line's words, without the comment markers and the rulers (the leading one on its first line).
function banner_words(s, first) {
  sub(/\*\/[ \t]*$/, "", s)
  sub(/^[ \t]*(\/\/|\/\*+|\*)/, "", s)
  if (first) sub(/^[ \t]*-+/, "", s)
  sub(/[ \t]*--+[ \t]*$/, "", s)
  sub(/^[ \t]+/, "", s)
  sub(/[ \t]+$/, "", s)
  return s
}

# Where a banner's title ends: at its first ':', ';' or full stop outside brackets and quotes; 0 for none.
function title_end(s,   k, c, nest, quoted) {
  nest = 0; quoted = 0
  for (k = 1; k <= length(s); k++) {
    c = substr(s, k, 1)
    if (c == "\"") quoted = !quoted
    else if (quoted) continue
    else if (c == "(") nest++
    else if (c == ")") nest--
    else if (nest == 0 && (c == ":" || c == ";" || (c == "." && (k == length(s) || substr(s, k + 1, 1) == " "))))
      return k
  }
  return 0
}

# Prints the banner that starts at line i, line for line, as a member group's title and description
# that opens the group (closing the one before); returns the banner's last line. The banner runs to the
# end of its /* */ comment, or, for // comments, to its closing ruler or the end of the comment lines.
function banner(i,   j, k, first, closed, title, rest, cut, indent, s) {
  j = i
  first = lines[i]
  sub(/\*\/[ \t]*$/, "", first)
  closed = first ~ /--+[ \t]*$/
  if (lines[i] ~ /^[ \t]*\/\*/) {
    while (lines[j] !~ /\*\// && j < n) j++
  } else if (!closed) {
    while (j < n && lines[j + 1] ~ /^[ \t]*\/\/([^\/]|$)/ && lines[j + 1] !~ /^[ \t]*\/\/[ \t]*---/) j++
  }
  # Member groups do not nest: a banner in a scope inside an open group stays a plain comment.
  if (group && depth != group_depth) {
    for (k = i; k <= j; k++) print lines[k]
    return j
  }
  title = banner_words(lines[i], 1); rest = ""
  if (j > i && !closed && (cut = title_end(title))) {
    rest = substr(title, cut + 1); sub(/^[ \t]+/, "", rest)
    title = substr(title, 1, cut - 1)
  }
  indent = lines[i]; sub(/[^ \t].*/, "", indent)
  s = indent (group ? "/** @} */ " : "") "/** @name " title
  group = 1; group_depth = depth
  if (j == i) { print s " */ /** @{ */"; return i }
  print s
  for (k = i + 1; k <= j; k++) {
    s = banner_words(lines[k], 0)
    if (k == i + 1 && rest != "") s = rest " " s
    print indent " * " s (k == j ? " */ /** @{ */" : "")
  }
  return j
}

END {
  # The top comment: lines top_from..top_to, if any.
  top_from = 0; top_to = 0
  for (i = 1; i <= n; i++) {
    s = lines[i]
    if (is_doc(s)) break
    if (s ~ /^[ \t]*(#[ \t]*(ifndef|define|pragma).*)?$/) { if (top_from) break; continue }
    if (!is_comment(s)) break
    if (!top_from) top_from = i
    top_to = i
    if (s ~ /^[ \t]*\/\*/) {  # a block comment runs to its end
      while (lines[top_to] !~ /\*\// && top_to < n) top_to++
      break
    }
  }
  owner = 0
  if (top_from && match(lines[top_from], /^[ \t]*\/[\/*]+[ \t]*[A-Za-z_][A-Za-z0-9_]*:/)) {
    name = lines[top_from]
    sub(/^[ \t]*\/[\/*]+[ \t]*/, "", name)
    sub(/:.*/, "", name)
    for (i = top_to + 1; i <= n; i++)
      if (defines(lines[i], name)) { owner = i; break }
  }

  # Every line stays where it is, so that the warnings' line numbers are the header's own; the top
  # comment is left plain there and repeated at the end under the file or the class it describes.
  block = 0
  for (i = 1; i <= n; i++) {
    s = lines[i]
    if (i >= top_from && i <= top_to) { print s; continue }
    if (block) {  # inside a /* */ comment
      print s
      if (s ~ /\*\//) block = 0
      continue
    }
    # A section banner ("// ---- Title ----", "/* ---- Title: what the calls below share. */") heads
    # the declarations down to the next banner or the end of the scope, not the first of them: it
    # becomes a member group with that title.
    if (s ~ /^[ \t]*\/[\/*][ \t]*---/) { i = banner(i); continue }
    if (is_doc(s)) {
      print s
      if (s ~ /^[ \t]*\/\*/ && s !~ /\*\//) block = 1
      continue
    }
    if (s ~ /^[ \t]*\/\//) { print doc(s); continue }
    if (s ~ /^[ \t]*\/\*/) {
      print doc(s)
      if (s !~ /\*\//) block = 1
      continue
    }
    # Doxygen would list every overload a using-declaration names once more, with the comment above
    # it, beside the override that follows; they are on the base's page already.
    if (depth > 0 && member_using(s)) { print ""; continue }
    # A declaration with its comment on the same line (a member, an enumerator, a parameter).
    if (s ~ /[;,][ \t]*\/\/[^\/]/ && s !~ /"/ && s !~ /^[ \t]*}/) sub(/[ \t]*\/\/[ \t]?/, "  ///< ", s)
    # The group ends with its scope, at an access specifier, or where a class begins.
    if (s ~ /^[ \t]*#/ || continued) {  # the preprocessor's braces are not the scopes'
      continued = s ~ /\\$/
    } else {
      if (group && (below(s) || (depth == group_depth && ends_group(s)))) {
        s = "/** @} */ " s; group = 0
      }
      depth += braces(s)
    }
    print s
  }
  if (group) print "/** @} */"
  # Every file is documented, so that its free functions and enumerations are listed.
  if (!top_from || owner) print "/** \\file */"
  if (!top_from) exit
  print (owner ? "/** \\class " name : "/** \\file")
  for (j = top_from; j <= top_to; j++) {
    s = lines[j]
    sub(/^[ \t]*(\/\/|\/\*+|\*\/?)/, "", s)
    sub(/\*\/[ \t]*$/, "", s)
    print " *" s
  }
  print " */"
}
