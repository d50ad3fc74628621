# Doxygen reads only its own comment markers; the headers are written with plain comments. This filter
# hands Doxygen the headers' own words: a comment on lines of its own documents what follows it, and a
# comment after a declaration on the same line documents that declaration. The comment at the top of a
# header (before its first #include or declaration) describes the file, or, when it opens with the
# name of a class the header defines ("ZBaseModel: one loaded scene..."), that class.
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
    # A ruler heading ("/* ---- Text ----") names a group of declarations, not the first of them.
    if (s ~ /^[ \t]*\/[\/*][ \t]*---+.*---+[ \t]*$/) {
      if (s ~ /^[ \t]*\/\*/) { print "/**"; block = 1 } else print s
      continue
    }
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
    # A declaration with its comment on the same line (a member, an enumerator, a parameter).
    if (s ~ /[;,][ \t]*\/\/[^\/]/ && s !~ /"/ && s !~ /^[ \t]*}/) sub(/[ \t]*\/\/[ \t]?/, "  ///< ", s)
    print s
  }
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
